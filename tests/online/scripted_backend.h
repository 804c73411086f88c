/*
 * Stands in for the game's backend in tests. Requests pass through answer, which notes the call's
 * name, picks success or a scripted error at that moment and posts the handler to the main-thread
 * queue. Nothing reaches the caller until that queue is drained, so a test fills the public
 * tables, lets the game act, runs frames and then reads the records. The exceptions are
 * forgetAllCredentials, which has no handler, and getServerTime while holdTime is set. Posted
 * handlers reach back into this object, so it has to outlive them.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/main_thread_queue.h"
#include "platform/backend_client.h"

namespace lumora::testing {

// A backend client for tests: answers from its tables on the main thread at
// the next drain and records what it was asked. A call whose name is in
// `failing` fails with that error instead.
class ScriptedBackend final : public BackendClient {
 public:
  explicit ScriptedBackend(MainThreadQueue& queue) : queue_(queue) {}

  // In call order, whether the request goes on to succeed or fail. The entries are the short names
  // passed to answer, such as "register" or "rename", not always the method names; the same
  // strings are the keys of failing.
  std::vector<std::string> calls;
  std::map<std::string, BackendError> failing;
  std::optional<RegisterRequest> registered;
  std::vector<std::pair<std::string, std::string>> logins;  // e-mail, password
  // Filled when the call is made, so the values of a request that then fails are here too.
  std::vector<StatisticValue> submitted;
  std::map<std::string, std::vector<LeaderboardEntry>> boards;
  std::vector<StatisticValue> statistics;
  std::map<std::string, UserData> playerData;
  LoginResult loginResult{"P-ME", {"Mia", {{"DE"}}}};
  SystemTime serverTime{};
  bool loggedIn = false;
  // Time answers wait here until released, like a slow network.
  bool holdTime = false;
  std::vector<std::function<void()>> heldTime;
  // This only posts the answers; the handlers run at the following drain. holdTime stays as it is,
  // so later requests are still held until a test clears it.
  void releaseTime() {
    for (auto& answer : heldTime) queue_.post(answer);
    heldTime.clear();
  }

  int count(const std::string& name) const {
    int n = 0;
    for (const auto& c : calls) n += c == name;
    return n;
  }

  void registerAccount(const RegisterRequest& request, std::function<void(const LoginResult&)> done,
                       BackendFailure failed) override {
    // Kept before the outcome is decided, so a refused registration can be inspected too. loggedIn
    // turns true when the success answer runs, just before done, so done already sees the player
    // signed in.
    registered = request;
    answer("register", failed, [this, done] {
      loggedIn = true;
      done(loginResult);
    });
  }
  void login(const std::string& email, const std::string& password,
             std::function<void(const LoginResult&)> done, BackendFailure failed) override {
    logins.emplace_back(email, password);
    answer("login", failed, [this, done] {
      loggedIn = true;
      done(loginResult);
    });
  }
  void sendRecoveryEmail(const std::string&, BackendDone done, BackendFailure failed) override {
    answer("recovery", failed, done);
  }
  void confirmRecovery(const std::string&, const std::string&, BackendDone done,
                       BackendFailure failed) override {
    answer("confirmRecovery", failed, done);
  }
  void logout(BackendDone done, BackendFailure failed) override {
    // Signed out at the call, not at the answer, so even a logout scripted to fail leaves
    // isLoggedIn false.
    loggedIn = false;
    answer("logout", failed, done);
  }
  void forgetAllCredentials() override {
    calls.push_back("forget");
    loggedIn = false;
  }
  bool isLoggedIn() const override { return loggedIn; }
  std::string playerId() const override { return loggedIn ? loginResult.playerId : ""; }
  void updateDisplayName(const std::string& name, std::function<void(const std::string&)> done,
                         BackendFailure failed) override {
    answer("rename", failed, [done, name] { done(name); });
  }
  void updateStatistics(const std::vector<StatisticValue>& values, BackendDone done,
                        BackendFailure failed) override {
    for (const auto& v : values) submitted.push_back(v);
    answer("updateStatistics", failed, done);
  }
  void getStatistics(const std::vector<std::string>&,
                     std::function<void(const std::vector<StatisticValue>&)> done,
                     BackendFailure failed) override {
    answer("getStatistics", failed, [this, done] { done(statistics); });
  }
  void getLeaderboard(const LeaderboardRequest& request,
                      std::function<void(const std::vector<LeaderboardEntry>&)> done,
                      BackendFailure failed) override {
    answer("getLeaderboard", failed, [this, done, request] {
      // A copy, so cutting it leaves the table whole: with 5 entries and a limit of 3 the caller
      // gets the first 3. An unknown statistic yields an empty page.
      auto page = boards[request.statistic];
      if (static_cast<int>(page.size()) > request.maxEntries) page.resize(request.maxEntries);
      done(page);
    });
  }
  void getUserData(const std::vector<std::string>&, std::function<void(const UserData&)> done,
                   BackendFailure failed) override {
    answer("getUserData", failed, [done] { done({}); });
  }
  void getPlayerData(const std::string& id, const std::vector<std::string>& keys,
                     std::function<void(const UserData&)> done, BackendFailure failed) override {
    answer("getPlayerData", failed, [this, done, id, keys] {
      UserData out;
      // Keys the player lacks are left out of the reply instead of coming back empty.
      for (const auto& k : keys)
        if (playerData[id].count(k)) out[k] = playerData[id][k];
      done(out);
    });
  }
  void updateUserData(const std::map<std::string, std::string>&, DataPermission, BackendDone done,
                      BackendFailure failed) override {
    answer("updateUserData", failed, done);
  }
  void appendUserData(const AppendRequest&, std::function<void(bool)> done,
                      BackendFailure failed) override {
    answer("appendUserData", failed, [done] { done(true); });
  }
  void getServerTime(std::function<void(SystemTime)> done, BackendFailure failed) override {
    // This path does not look at failing, so a held request succeeds once released. The time is
    // copied now, whereas the normal path reads serverTime when the answer runs.
    if (holdTime) {
      calls.push_back("getServerTime");
      SystemTime t = serverTime;
      heldTime.push_back([done, t] { done(t); });
      return;
    }
    answer("getServerTime", failed, [this, done] { done(serverTime); });
  }

 private:
  void answer(const std::string& name, BackendFailure failed, std::function<void()> ok) {
    calls.push_back(name);
    auto it = failing.find(name);
    if (it != failing.end()) {
      // Copied now, so changing failing after the call no longer alters its outcome.
      BackendError e = it->second;
      queue_.post([failed, e] { failed(e); });
      return;
    }
    queue_.post([ok] { ok(); });
  }
  MainThreadQueue& queue_;
};

}  // namespace lumora::testing
