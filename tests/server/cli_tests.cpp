// lumora-server as a program: its options, its stop, what survives a restart,
// and the recovery mail going out by SMTP.
#include <gtest/gtest.h>

#include <thread>

#include "backend/database.h"
#include "tests/server/fake_smtp.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using nlohmann::json;

TEST(ServerProgram, BadOptionsAndFilesGiveOneLineAndExitCode2) {
  TempDir dir;
  writeFile(dir.file("broken.json"), "{\"titleId\": ");
  writeFile(dir.file("unknown.json"), R"({"tittleId": "x"})");
  writeFile(dir.file("typed.json"), R"({"sessionHours": "long"})");
  writeFile(dir.file("rules.json"), R"({"statistics": {"CoinsRanking": "sum"}})");
  writeFile(dir.file("not-a-db"), std::string(4096, 'z'));
  writeFile(dir.file("clock"), "yesterday");
  std::string db = dir.file("ok.db");
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--listen", "127.0.0.1:0"},  // no database
      {"--database", db, "--listen", "nonsense"},
      {"--database", db, "--listen", "127.0.0.1:99999"},
      {"--database", db, "--threads", "0"},
      {"--database", db, "--log-level", "loud"},
      {"--database", db, "--config", dir.file("missing.json")},
      {"--database", db, "--config", dir.file("broken.json")},
      {"--database", db, "--config", dir.file("unknown.json")},
      {"--database", db, "--config", dir.file("typed.json")},
      {"--database", db, "--config", dir.file("rules.json")},
      {"--database", dir.file("no/such/dir/x.db")},
      {"--database", dir.file("not-a-db")},
      {"--database", db, "--clock-file", dir.file("clock")},
      {"--database", db, "--clock-file", dir.file("no-clock")},
      {"--database", "postgresql://game:hunter2@127.0.0.1:1/none"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    ProgramRun run = runProgram(serverBinary(), args);
    EXPECT_EQ(run.exitCode, 2) << shown << run.err;
    EXPECT_TRUE(run.err.starts_with("lumora-server: ")) << shown << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
    EXPECT_TRUE(run.out.empty()) << shown;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
  }
}

TEST(ServerProgram, HelpListsTheOptions) {
  ProgramRun run = runProgram(serverBinary(), {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--listen", "--database", "--smtp", "--config", "--log-level"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST(ServerProgram, StopsOnSigtermAndEndedSessionsStayEndedAfterARestart) {
  TempDir dir;
  writeFile(dir.file("settings.json"), testSettings().dump());
  std::vector<std::string> args = {"--listen",       "127.0.0.1:0", "--database",
                                   dir.file("b.db"), "--config",    dir.file("settings.json")};
  std::string ended, kept;
  {
    ServerProcess server(args, dir.file("log"));
    Reply reg =
        httpCall(server.port(), "POST", "/v1/accounts/register",
                 R"({"email":"sam@example.com","password":"secret1","username":"sam"})", "");
    ASSERT_EQ(reg.status, 201);
    ended = reg.body["sessionToken"];
    kept = httpCall(server.port(), "POST", "/v1/accounts/login",
                    R"({"email":"sam@example.com","password":"secret1"})", "")
               .body["sessionToken"];
    ASSERT_EQ(httpCall(server.port(), "POST", "/v1/accounts/logout", "{}", ended).status, 200);
    EXPECT_EQ(server.stop(), 0);
  }
  std::string log = readFile(dir.file("log"));
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  // Nothing secret reaches the log.
  EXPECT_EQ(log.find("secret1"), std::string::npos);
  EXPECT_EQ(log.find(kept), std::string::npos);

  ServerProcess again(args, dir.file("log"));
  EXPECT_EQ(httpCall(again.port(), "GET", "/v1/me/statistics", "", ended).status, 401);
  EXPECT_EQ(httpCall(again.port(), "GET", "/v1/me/statistics", "", kept).status, 200);
}

TEST(ServerProgram, RecoveryMailGoesOutBySmtp) {
  TempDir dir;
  FakeSmtp smtp;
  writeFile(dir.file("settings.json"), testSettings().dump());
  ServerProcess server(
      {"--listen", "127.0.0.1:0", "--database", dir.file("b.db"), "--config",
       dir.file("settings.json"), "--smtp", "smtp://127.0.0.1:" + std::to_string(smtp.port())},
      dir.file("log"));
  ASSERT_EQ(httpCall(server.port(), "POST", "/v1/accounts/register",
                     R"({"email":"una@example.com","password":"secret1","username":"una"})", "")
                .status,
            201);
  ASSERT_EQ(httpCall(server.port(), "POST", "/v1/accounts/recovery",
                     R"({"email":"una@example.com","titleId":"lumora"})", "")
                .status,
            202);
  std::string mail;
  for (int i = 0; i < 100 && mail.find("\n.\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mail = smtp.received();
  }
  EXPECT_NE(mail.find("RCPT TO:<una@example.com>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Subject: Reset your Lumora password"), std::string::npos) << mail;
  std::size_t at = mail.find("code is:\n\n");
  ASSERT_NE(at, std::string::npos) << mail;
  std::string token = mail.substr(at + 10, 64);
  Reply done = httpCall(server.port(), "POST", "/v1/accounts/recovery/confirm",
                        json{{"token", token}, {"newPassword", "fresh-one"}}.dump(), "");
  EXPECT_EQ(done.status, 200) << done.raw;

  // Once delivered, the code no longer sits in the outbox.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto db = backend::openDatabase(dir.file("b.db"), 1);
  db->transact(backend::Access::Read, [&](backend::SqlSession& s) {
    backend::SqlRows rows = s.query("SELECT sent_at, body FROM mail_outbox");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(backend::sqlIsNull(rows[0][0]));
    EXPECT_EQ(backend::sqlText(rows[0][1]), "");
  });
}

}  // namespace
}  // namespace lumora::testing
