/*
 * Sends one push message from the command line, without going through a running server. The
 * options are parsed and checked first, then assembled into a JSON message, and only then is the
 * database opened and the message handed to PushInbox::sendMessage() as text. A bad command line
 * thus never touches the database. Refusals at any stage go through refuse(), which supplies the
 * exit code.
 */
#include "server/push_command.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "backend/database.h"
#include "backend/migrations.h"
#include "backend/push_inbox.h"
#include "engine/json_text.h"

namespace lumora::server {

namespace {

// Line breaks become spaces so that the reason stays on one stderr line. Returning the exit code
// lets callers write "return refuse(...)".
int refuse(const std::string& message) {
  std::string line = message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "lumora-server push: %s\n", line.c_str());
  return 2;
}

}  // namespace

int runPushCommand(int argc, char** argv) {
  CLI::App app{"Sends a push message to every device, to device tokens or to players.",
               "lumora-server push"};
  std::string database, title, body, data, ttl;
  bool all = false;
  std::vector<std::string> tokens, players;
  app.add_option("--database", database, "SQLite file, or postgresql://USER@HOST:PORT/NAME");
  app.add_flag("--all", all, "Send to every registered device");
  app.add_option("--token", tokens, "Send to this device token (repeatable)");
  app.add_option("--player", players, "Send to the devices of this player id (repeatable)");
  app.add_option("--title", title, "Title, up to 256 characters");
  app.add_option("--body", body, "Text, up to 256 characters");
  app.add_option("--data", data, "Data as a JSON object of strings, up to 4 KiB")
      ->type_name("JSON");
  app.add_option("--ttl", ttl, "Seconds the message waits for its devices (default 86400)")
      ->type_name("SECONDS");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }
  // Checked after parsing rather than marked as required, so that a mistyped option is reported
  // first.
  if (database.empty()) return refuse("--database FILE|URL is required");
  // Adds up the kinds of target, not the devices: two --token options count as 1 and pass, while
  // --all with --player gives 2 and no target gives 0, both refused.
  if (int targets = all + !tokens.empty() + !players.empty(); targets != 1)
    return refuse("name the devices once: --all, --token … or --player …");

  nlohmann::json message;
  if (all)
    message["to"] = "all";
  else if (!tokens.empty())
    message["to"] = {{"tokens", tokens}};
  else
    message["to"] = {{"players", players}};
  // Asking for the count tells an option given as empty text from one left out; only the latter
  // leaves the key out of the message.
  if (app.count("--title")) message["title"] = title;
  if (app.count("--body")) message["body"] = body;
  if (!data.empty()) {
    std::string error;
    auto parsed = parseJsonText(data, error);
    if (!parsed) return refuse("--data: " + error);
    message["data"] = *parsed;
  }
  if (!ttl.empty()) {
    try {
      std::size_t used = 0;
      // stoll stops at the first character that is no digit, so "90s" would pass as 90. Comparing
      // the used length, 2 of 3 here, catches that, and the throw shares the handler with stoll's
      // own errors for non-numbers and overflow.
      long long seconds = std::stoll(ttl, &used);
      if (used != ttl.size()) throw std::invalid_argument(ttl);
      message["ttlSeconds"] = seconds;
    } catch (const std::exception&) {
      return refuse(fmt::format("--ttl: '{}' is not a whole number of seconds", ttl));
    }
  }

  try {
    auto db = backend::openDatabase(database, 1);
    backend::migrate(*db);
    // Default settings: the server's JSON settings file is not read by this command.
    backend::ServiceSettings settings;
    // The inbox works on the database opened above, so it is declared later and destroyed first.
    // The callback supplies the current time in microseconds since the Unix epoch.
    backend::PushInbox inbox(*db, settings, [] {
      using namespace std::chrono;
      return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    });
    std::int64_t sent = inbox.sendMessage(message.dump());
    std::printf("sent to %lld devices\n", static_cast<long long>(sent));
    return 0;
  } catch (const backend::ApiError& e) {
    // An ApiError keeps its specific reason in details, so it has a handler of its own ahead of
    // the general one.
    return refuse(e.details);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}

}  // namespace lumora::server
