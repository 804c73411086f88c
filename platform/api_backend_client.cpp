/*
 * Talks to the game's backend through a transport that may block, without holding up the main
 * thread. Each public request becomes a job in one queue; a single worker thread sends the jobs in
 * order, reads the answer and posts the caller's callback to the main thread queue. The session
 * token and player id are shared by both threads under sessionMutex_, while jobsMutex_ guards the
 * queue. Since the worker stores the token before it takes the next job, calls queued behind a
 * login are sent with its session.
 */
#include "platform/api_backend_client.h"

#include <fmt/format.h>

#include "backend/time_text.h"
#include "engine/json_text.h"

namespace lumora {
namespace {

using backend::ApiRequest;
using nlohmann::json;

constexpr const char* kUnreadable = "The game server sent an answer the game could not read.";
constexpr const char* kUnreachable =
    "Could not reach the game server. Please check your connection and try again.";

// Makes text fit for one segment of a path by escaping each byte outside letters, digits and
// "-_.~": "a b/c" becomes "a%20b%2Fc", so a slash in an id cannot split the path. The loop takes
// bytes as unsigned char because std::isalnum is undefined for negative values, and so that a
// UTF-8 byte gives exactly two hex digits.
std::string encodeSegment(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Gives "a,b" for two items and an empty string for none; callers leave the query parameter out in
// that case.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ',';
    out += item;
  }
  return out;
}

ApiRequest call(std::string method, std::string path, json body = nullptr) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  // A null body leaves the request without one, while json::object() sends "{}". That is why
  // logout passes an empty object.
  if (!body.is_null()) request.body = body.dump();
  return request;
}

// Tolerates a missing profile or display name and gives empty values. A location without a
// countryCode throws, which perform() reports as a bad response.
PlayerProfile readProfile(const json& profile) {
  PlayerProfile out;
  if (!profile.is_object()) return out;
  out.displayName = profile.value("displayName", "");
  if (auto it = profile.find("locations"); it != profile.end() && it->is_array()) {
    for (const json& location : *it) {
      out.locations.push_back({location.at("countryCode").get<std::string>()});
    }
  }
  return out;
}

LoginResult readLogin(const json& body) {
  // The player id is required and at() throws without it; a missing profile becomes null and so an
  // empty PlayerProfile.
  return {body.at("playerId").get<std::string>(), readProfile(body.value("profile", json()))};
}

UserData readData(const json& body) {
  UserData data;
  for (const auto& [key, record] : body.at("data").items()) {
    // A record that names no permission counts as private.
    data[key] = {record.at("value").get<std::string>(),
                 record.value("permission", "private") == "public",
                 record.value("lastUpdated", "")};
  }
  return data;
}

std::vector<StatisticValue> readStatistics(const json& body) {
  std::vector<StatisticValue> values;
  for (const json& item : body.at("statistics")) {
    StatisticValue v{item.at("name").get<std::string>(), item.at("value").get<std::int32_t>(), {}};
    // The time is optional: if it is missing or not a string, reachedAt keeps its default.
    if (auto at = item.find("reachedAt"); at != item.end() && at->is_string())
      v.reachedAt = backend::parseIsoUtc(at->get<std::string>());
    values.push_back(std::move(v));
  }
  return values;
}

// Wraps the callback so that perform() can post it whether or not the caller gave one.
std::function<void()> doneCall(BackendDone done) {
  return [done = std::move(done)] {
    if (done) done();
  };
}

// Binds the value that was read to its callback. Both are held by the returned function, since it
// runs later on the main thread, when the parsed answer is gone.
template <class T>
std::function<void()> valueCall(std::function<void(const T&)> done, T value) {
  return [done = std::move(done), value = std::move(value)] {
    if (done) done(value);
  };
}

}  // namespace

ApiBackendClient::ApiBackendClient(std::unique_ptr<BackendTransport> transport,
                                   BackendSettings settings, MainThreadQueue& mainThread)
    : transport_(std::move(transport)), settings_(std::move(settings)), mainThread_(mainThread) {
  // Started in the body, when the members that run() uses have been constructed.
  worker_ = std::thread([this] { run(); });
}

ApiBackendClient::~ApiBackendClient() {
  {
    // The flag is set under the mutex, so the worker cannot check it, miss the change and then
    // sleep through the notification.
    std::lock_guard lock(jobsMutex_);
    stopping_ = true;
  }
  jobsReady_.notify_all();
  // Waits for the worker, which first sends the jobs still queued; with a slow transport this can
  // take a while.
  worker_.join();
}

void ApiBackendClient::run() {
  std::unique_lock lock(jobsMutex_);
  for (;;) {
    jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // An empty queue here means that the client is stopping. Jobs left at that point are still
    // run, one per round, before the thread ends.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked while the job runs, so that the main thread can queue further calls during a slow
    // request.
    lock.unlock();
    job();
    lock.lock();
  }
}

void ApiBackendClient::enqueue(ApiRequest request, Reader read, BackendFailure failed) {
  {
    std::lock_guard lock(jobsMutex_);
    // The job is mutable because perform() writes the authorization into its own copy of the
    // request.
    jobs_.push_back([this, request = std::move(request), read = std::move(read),
                     failed = std::move(failed)]() mutable { perform(request, read, failed); });
  }
  jobsReady_.notify_one();
}

// Passes a request on as it stands: no session token is added and the status is not examined, so
// an answer of 404 also goes to answered. Only an exception leads to unreachable. It shares the
// queue with the other calls and so keeps its place among them.
void ApiBackendClient::relay(backend::ApiRequest request,
                             std::function<void(const backend::ApiResponse&)> answered,
                             std::function<void(const std::string& error)> unreachable) {
  {
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back([this, request = std::move(request), answered = std::move(answered),
                     unreachable = std::move(unreachable)] {
      try {
        backend::ApiResponse response = transport_->send(request);
        // The callback is copied into the posted function, as the job that holds it ends before
        // the main thread gets to it.
        mainThread_.post([answered, response = std::move(response)] {
          if (answered) answered(response);
        });
      } catch (const std::exception& e) {
        std::string error =
            fmt::format("{} to {} failed: {}", request.path, transport_->describe(), e.what());
        mainThread_.post([unreachable, error = std::move(error)] {
          if (unreachable) unreachable(error);
        });
      }
    });
  }
  jobsReady_.notify_one();
}

// Runs on the worker and ends in one of three ways: the transport fails (status 0, "network"), the
// server answers with 400 or more, or read() turns the body into the function to deliver.
// Callbacks are not called here but posted to the main thread, so they may use game objects.
void ApiBackendClient::perform(ApiRequest& request, const Reader& read,
                               const BackendFailure& failed) {
  auto fail = [&](BackendError error) {
    if (failed) mainThread_.post([failed, error = std::move(error)] { failed(error); });
  };
  {
    // The token is taken when the call is sent, so a call made while a login
    // was still on its way goes out signed in.
    std::lock_guard lock(sessionMutex_);
    // Without a session the request goes out with no authorization, as a login or a registration
    // does at first.
    if (!token_.empty()) request.authorization = "Bearer " + token_;
  }
  std::string what = fmt::format("{} {}", request.method, request.path);
  backend::ApiResponse response;
  try {
    response = transport_->send(request);
  } catch (const TransportError& e) {
    fail({0, "network", kUnreachable,
          fmt::format("{} to {} failed: {}", what, transport_->describe(), e.what())});
    return;
  }
  std::string unparsed;  // why the body is not JSON: the reply's own text says enough
  // Text that cannot be parsed becomes a discarded value instead of an exception, so the status
  // can be examined first.
  json body = parseJsonText(response.body, unparsed).value_or(json(json::value_t::discarded));
  if (response.status >= 400) {
    const json* error = body.is_object() && body.contains("error") ? &body["error"] : nullptr;
    // The server's own message is shown only if it is there and not empty. Otherwise, for instance
    // when a proxy answers with an HTML page, the player sees the general text and the log gets
    // the first 300 bytes of the body.
    if (error && error->is_object() && error->value("message", "") != "") {
      fail({response.status, error->value("code", ""), error->value("message", ""),
            fmt::format("{} answered {} {}: {}", what, response.status, error->value("code", ""),
                        error->value("details", ""))});
    } else {
      fail({response.status, "bad_response", kUnreadable,
            fmt::format("{} answered {} with: {}", what, response.status,
                        response.body.substr(0, 300))});
    }
    return;
  }
  try {
    if (body.is_discarded()) throw std::runtime_error("the body is not JSON");
    // The reader runs on the worker, so what it changes, such as the token in signIn(), is in
    // place before the next job. A field that is missing or of the wrong type throws here and
    // becomes a "bad_response" failure, even though the status was a success.
    std::function<void()> deliver = read(body);
    mainThread_.post(std::move(deliver));
  } catch (const std::exception& e) {
    fail({response.status, "bad_response", kUnreadable,
          fmt::format("{} answered {} with an unexpected body ({}): {}", what, response.status,
                      e.what(), response.body.substr(0, 300))});
  }
}

// Stores the session on the worker thread. The token is read before the lock is taken, so a body
// without one throws and leaves the old session as it was.
void ApiBackendClient::signIn(const json& body) {
  std::string token = body.at("sessionToken").get<std::string>();
  std::lock_guard lock(sessionMutex_);
  token_ = std::move(token);
  playerId_ = body.at("playerId").get<std::string>();
}

// Can turn true shortly before the login's callback runs, because the worker stores the session
// and the callback waits for the main thread.
bool ApiBackendClient::isLoggedIn() const {
  std::lock_guard lock(sessionMutex_);
  return !token_.empty();
}

std::string ApiBackendClient::playerId() const {
  std::lock_guard lock(sessionMutex_);
  return playerId_;
}

void ApiBackendClient::registerAccount(const RegisterRequest& r,
                                       std::function<void(const LoginResult&)> done,
                                       BackendFailure failed) {
  json body = {{"email", r.email},
               {"password", r.password},
               {"username", r.username},
               {"displayName", r.displayName.empty() ? r.username : r.displayName},
               {"country", r.country}};
  enqueue(
      call("POST", "/v1/accounts/register", body),
      [this, done = std::move(done)](const json& answer) {
        // Read before signIn(), so that an answer without a player id fails before a token is
        // stored.
        LoginResult result = readLogin(answer);
        signIn(answer);
        return valueCall(done, result);
      },
      std::move(failed));
}

void ApiBackendClient::login(const std::string& email, const std::string& password,
                             std::function<void(const LoginResult&)> done, BackendFailure failed) {
  enqueue(
      call("POST", "/v1/accounts/login", {{"email", email}, {"password", password}}),
      [this, done = std::move(done)](const json& answer) {
        // As for a registration, the whole answer is checked first and the session is changed
        // afterwards.
        LoginResult result = readLogin(answer);
        signIn(answer);
        return valueCall(done, result);
      },
      std::move(failed));
}

void ApiBackendClient::sendRecoveryEmail(const std::string& email, BackendDone done,
                                         BackendFailure failed) {
  // The answer's content is ignored: a status below 400 with a JSON body counts as success.
  enqueue(
      call("POST", "/v1/accounts/recovery", {{"email", email}, {"titleId", settings_.titleId}}),
      [done = std::move(done)](const json&) { return doneCall(done); }, std::move(failed));
}

void ApiBackendClient::confirmRecovery(const std::string& token, const std::string& newPassword,
                                       BackendDone done, BackendFailure failed) {
  enqueue(
      call("POST", "/v1/accounts/recovery/confirm",
           {{"token", token}, {"newPassword", newPassword}}),
      [done = std::move(done)](const json&) { return doneCall(done); }, std::move(failed));
}

void ApiBackendClient::logout(BackendDone done, BackendFailure failed) {
  enqueue(
      call("POST", "/v1/accounts/logout", json::object()),
      [this, done = std::move(done)](const json&) {
        // The lock covers only the clearing and the wrapping of done. The callback itself runs
        // later on the main thread, so it can ask isLoggedIn() without a deadlock.
        std::lock_guard lock(sessionMutex_);
        token_.clear();
        playerId_.clear();
        return doneCall(done);
      },
      [this, failed = std::move(failed)](const BackendError& error) {
        // A session the server no longer knows is over here as well.
        if (error.status == 401) {
          std::lock_guard lock(sessionMutex_);
          token_.clear();
          playerId_.clear();
        }
        if (failed) failed(error);
      });
}

// Ends the session locally at once, whatever the network does, unlike logout(), which waits for
// the server's answer. Calls that are queued but not yet sent take their token when sent, so they
// no longer carry this one.
void ApiBackendClient::forgetAllCredentials() {
  std::string token;
  {
    std::lock_guard lock(sessionMutex_);
    token.swap(token_);
    playerId_.clear();
  }
  // Without a session there is nothing for the server to end.
  if (token.empty()) return;
  // The old session is ended on the server too, so a copied token stops working.
  {
    std::lock_guard lock(jobsMutex_);
    // Carries its own copy of the token and goes around perform(), which would use token_, by now
    // empty or already that of a newer login.
    jobs_.push_back([this, token] {
      ApiRequest request = call("POST", "/v1/accounts/logout", json::object());
      request.authorization = "Bearer " + token;
      try {
        transport_->send(request);
      } catch (const TransportError&) {
        // The session then simply runs out.
      }
    });
  }
  jobsReady_.notify_one();
}

void ApiBackendClient::updateDisplayName(const std::string& displayName,
                                         std::function<void(const std::string&)> done,
                                         BackendFailure failed) {
  enqueue(
      call("PUT", "/v1/me/display-name", {{"displayName", displayName}}),
      [done = std::move(done)](const json& answer) {
        // Delivers the name from the server's answer, which may differ from the one sent.
        return valueCall(done, answer.at("displayName").get<std::string>());
      },
      std::move(failed));
}

void ApiBackendClient::updateStatistics(const std::vector<StatisticValue>& statistics,
                                        BackendDone done, BackendFailure failed) {
  json list = json::array();
  // Only name and value are sent; reachedAt is left out.
  for (const StatisticValue& s : statistics) list.push_back({{"name", s.name}, {"value", s.value}});
  enqueue(
      call("POST", "/v1/me/statistics", {{"statistics", list}}),
      [done = std::move(done)](const json&) { return doneCall(done); }, std::move(failed));
}

void ApiBackendClient::getStatistics(const std::vector<std::string>& names,
                                     std::function<void(const std::vector<StatisticValue>&)> done,
                                     BackendFailure failed) {
  ApiRequest request = call("GET", "/v1/me/statistics");
  // With no names the parameter is left out and the server decides what to return.
  if (!names.empty()) request.query["names"] = joined(names);
  enqueue(
      std::move(request),
      [done = std::move(done)](const json& answer) {
        return valueCall(done, readStatistics(answer));
      },
      std::move(failed));
}

void ApiBackendClient::getLeaderboard(
    const LeaderboardRequest& r, std::function<void(const std::vector<LeaderboardEntry>&)> done,
    BackendFailure failed) {
  // The statistic's name is part of the path and has to be encoded; start and max go into the
  // query as plain numbers.
  ApiRequest request = call("GET", "/v1/leaderboards/" + encodeSegment(r.statistic));
  request.query["start"] = std::to_string(r.start);
  request.query["max"] = std::to_string(r.maxEntries);
  enqueue(
      std::move(request),
      [done = std::move(done)](const json& answer) {
        std::vector<LeaderboardEntry> entries;
        // One entry without a player id, position or value fails the whole call, while a missing
        // display name or profile only leaves that part empty.
        for (const json& e : answer.at("entries")) {
          entries.push_back({e.at("playerId").get<std::string>(), e.value("displayName", ""),
                             e.at("position").get<int>(), e.at("value").get<std::int32_t>(),
                             readProfile(e.value("profile", json()))});
        }
        return valueCall(done, std::move(entries));
      },
      std::move(failed));
}

void ApiBackendClient::getUserData(const std::vector<std::string>& keys,
                                   std::function<void(const UserData&)> done,
                                   BackendFailure failed) {
  ApiRequest request = call("GET", "/v1/me/data");
  if (!keys.empty()) request.query["keys"] = joined(keys);
  enqueue(
      std::move(request),
      [done = std::move(done)](const json& answer) { return valueCall(done, readData(answer)); },
      std::move(failed));
}

void ApiBackendClient::getPlayerData(const std::string& playerId,
                                     const std::vector<std::string>& keys,
                                     std::function<void(const UserData&)> done,
                                     BackendFailure failed) {
  // Another player's data is addressed by id, encoded because it comes from the caller and forms a
  // path segment.
  ApiRequest request = call("GET", "/v1/players/" + encodeSegment(playerId) + "/data");
  if (!keys.empty()) request.query["keys"] = joined(keys);
  enqueue(
      std::move(request),
      [done = std::move(done)](const json& answer) { return valueCall(done, readData(answer)); },
      std::move(failed));
}

void ApiBackendClient::updateUserData(const std::map<std::string, std::string>& values,
                                      DataPermission permission, BackendDone done,
                                      BackendFailure failed) {
  json data = json::object();
  for (const auto& [key, value] : values) data[key] = value;
  // One permission applies to all values of the call; values that need different ones take
  // separate calls.
  json body = {{"data", data},
               {"permission", permission == DataPermission::Public ? "public" : "private"}};
  enqueue(
      call("POST", "/v1/me/data", body),
      [done = std::move(done)](const json&) { return doneCall(done); }, std::move(failed));
}

void ApiBackendClient::appendUserData(const AppendRequest& r, std::function<void(bool)> done,
                                      BackendFailure failed) {
  // An ordered_json keeps the fields in the order they are added, here item, id, field,
  // permission, where plain json would sort them by name. It is written to the request by hand
  // because call() takes plain json.
  nlohmann::ordered_json body = {{"item", r.item}, {"id", r.clientId}};
  if (!r.field.empty()) body["field"] = r.field;
  // Unlike updateUserData(), the permission is optional and is sent only when the caller has set
  // it.
  if (r.permission) {
    body["permission"] = *r.permission == DataPermission::Public ? "public" : "private";
  }
  ApiRequest request = call("POST", "/v1/me/data/" + encodeSegment(r.key) + "/append");
  request.body = body.dump();
  enqueue(
      std::move(request),
      [done = std::move(done)](const json& answer) {
        // False is a regular answer and goes to done, not to failed.
        bool appended = answer.at("appended").get<bool>();
        // Written out because valueCall() takes callbacks with a const reference parameter, and
        // this one takes its bool by value.
        return std::function<void()>([done, appended] {
          if (done) done(appended);
        });
      },
      std::move(failed));
}

void ApiBackendClient::getServerTime(std::function<void(SystemTime)> done, BackendFailure failed) {
  enqueue(
      call("GET", "/v1/time"),
      [done = std::move(done)](const json& answer) {
        auto time = backend::parseIsoUtc(answer.at("time").get<std::string>());
        // perform() catches this and reports a "bad_response", so done never gets a time that
        // could not be read.
        if (!time) throw std::runtime_error("the time is not ISO 8601");
        return std::function<void()>([done, t = *time] {
          if (done) done(t);
        });
      },
      std::move(failed));
}

}  // namespace lumora
