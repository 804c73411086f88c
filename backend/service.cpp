/*
 * Answers the game's HTTP API for accounts, sessions, statistics, leaderboards, player data, time
 * and push messages. handle checks the body size, route picks the operation by path and method,
 * and failure turns exceptions into JSON answers. Operations that need a player authenticate
 * before they touch that player's data. answerFromMemory and updateLater are shortcuts for one
 * leaderboard read and one statistics write; they return null or false for what handle has to
 * answer. Cached sessions and leaderboard pages are refreshed by one background thread, which
 * starts with the first job and is joined in the destructor.
 */
#include "backend/service.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "backend/time_text.h"
#include "engine/json_text.h"

namespace lumora::backend {
namespace {

using nlohmann::json;

constexpr const char* kGenericMessage =
    "Something went wrong talking to the game server. Please try again.";
// Bounds both the comma-separated lists in queries and the keys of one writeData request.
constexpr std::size_t kMaxKeysPerRequest = 100;
constexpr std::size_t kMaxStatisticsPerRequest = 25;
// Counted in bytes, while the minimum in checkedPassword counts characters. login uses it too and
// looks up no account for a longer password.
constexpr std::size_t kMaxPasswordBytes = 256;

ApiError badRequest(std::string details) {
  return ApiError(400, "invalid_request", kGenericMessage, std::move(details));
}

ApiError unauthorized(std::string details) {
  return ApiError(401, "unauthorized", "Please log in again.", std::move(details));
}

ApiError notFound(std::string details) {
  return ApiError(404, "not_found", "The game server could not find what was asked for.",
                  std::move(details));
}

ApiResponse reply(int status, const json& body) {
  return {status, body.dump()};
}

// The depth is checked on the raw text, before a tree is built from it. The parser is told not to
// throw, so broken JSON comes back as a discarded value and becomes a 400, not the 500 that
// failure gives to foreign exceptions.
json parseObject(const ApiRequest& request) {
  if (jsonNestsDeeper(request.body)) {
    throw ApiError(400, "invalid_json", kGenericMessage,
                   "the request body nests deeper than 64 levels");
  }
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded()) {
    throw ApiError(400, "invalid_json", kGenericMessage, "the request body is not valid JSON");
  }
  if (!body.is_object()) throw badRequest("the request body must be a JSON object");
  return body;
}

// Treats null like a missing member. The pointer leads into body and is valid only while body
// lives unchanged.
const json* field(const json& body, const char* name) {
  auto it = body.find(name);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}

// An empty string passes; callers that need content check for it themselves.
std::string requireString(const json& body, const char* name) {
  const json* value = field(body, name);
  if (!value) throw badRequest(fmt::format("'{}' is missing", name));
  if (!value->is_string()) throw badRequest(fmt::format("'{}' must be a string", name));
  return value->get<std::string>();
}

// Only a missing or null member gives nullopt. A member of another type is still an error, so a
// client's mistake does not pass for a default.
std::optional<std::string> optionalString(const json& body, const char* name) {
  const json* value = field(body, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw badRequest(fmt::format("'{}' must be a string", name));
  return value->get<std::string>();
}

std::string trim(std::string_view text) {
  // Covers the blank and the bytes 09 to 0D, tab to carriage return. Unicode spaces stay, as they
  // take several bytes in UTF-8.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Characters, not bytes; the JSON reader has already refused broken UTF-8.
std::size_t codePoints(std::string_view text) {
  // "Zoë" has 4 bytes, but the second byte of ë is a continuation byte, so the count is 3.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The bytes 80 to 9F cannot be refused on their own, because ordinary letters contain them as
// well: "À" is C3 80. Only after C2 do they stand for a control character.
bool hasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Makes the key by which accounts are stored, looked up and rate limited. Registration, login and
// recovery must all fold addresses this same way, or an account would not be found again.
std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool plausibleEmail(const std::string& email) {
  if (email.size() < 3 || email.size() > 254 || hasControl(email)) return false;
  if (email.find_first_of(" \t") != std::string::npos) return false;
  std::size_t at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  std::string domain = email.substr(at + 1);
  std::size_t dot = domain.find('.');
  // The test for a dot comes first because back() needs a non-empty domain, and "ab@" leaves an
  // empty one.
  return dot != std::string::npos && dot > 0 && domain.back() != '.';
}

// Length counts after trimming, so "  Al  " has 2 characters and is refused. Callers must store
// the returned name, not the raw one. The code and message let each caller report its own field.
std::string checkedName(const std::string& raw, const char* code, const char* message) {
  std::string name = trim(raw);
  std::size_t length = codePoints(name);
  if (length < 3 || length > 25 || hasControl(name)) {
    throw ApiError(400, code, message,
                   fmt::format("the name has {} characters after trimming or holds a control "
                               "character; 3 to 25 printable characters are allowed",
                               length));
  }
  return name;
}

std::string checkedDisplayName(const std::string& raw) {
  return checkedName(raw, "display_name_invalid",
                     "The display name must be 3 to 25 characters long.");
}

// The password is not trimmed: blanks are part of it and count toward the minimum.
std::string checkedPassword(const std::string& password) {
  if (codePoints(password) < 6) {
    throw ApiError(400, "password_too_short", "The password must be at least 6 characters long.",
                   "the password has fewer than 6 characters");
  }
  if (password.size() > kMaxPasswordBytes) {
    throw ApiError(400, "password_too_long", "The password is too long.",
                   fmt::format("the password is longer than {} bytes", kMaxPasswordBytes));
  }
  return password;
}

// Keys and names travel in paths and queries: a narrow alphabet keeps them
// unambiguous there.
bool plainKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// Blank entries are dropped and duplicates kept, so "a,,b, " gives a and b. A missing or blank
// parameter gives an empty list, which readStatistics takes as no filter.
std::vector<std::string> splitList(const ApiRequest& request, const char* name) {
  std::vector<std::string> items;
  auto it = request.query.find(name);
  if (it == request.query.end() || it->second.empty()) return items;
  std::string_view rest = it->second;
  for (;;) {
    std::size_t comma = rest.find(',');
    // Without a further comma, substr gets npos as its length and takes the whole rest; the loop
    // then ends below.
    std::string item = trim(rest.substr(0, comma));
    if (!item.empty()) items.push_back(std::move(item));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (items.size() > kMaxKeysPerRequest) {
    throw badRequest(
        fmt::format("at most {} entries may be listed in '{}'", kMaxKeysPerRequest, name));
  }
  return items;
}

std::vector<std::string> checkedKeys(const ApiRequest& request) {
  std::vector<std::string> keys = splitList(request, "keys");
  for (const std::string& key : keys) {
    if (!plainKey(key)) throw badRequest(fmt::format("'{}' is not a valid data key", key));
  }
  return keys;
}

std::int64_t queryInt(const ApiRequest& request, const char* name, std::int64_t fallback,
                      std::int64_t low, std::int64_t high) {
  auto it = request.query.find(name);
  if (it == request.query.end()) return fallback;
  const std::string& text = it->second;
  // Nine digits at most keep stoll from overflowing. A sign is refused because it is no digit, and
  // a parameter that is present but empty is an error, not the fallback.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw badRequest(fmt::format("'{}' must be a whole number", name));
  }
  std::int64_t value = std::stoll(text);
  if (value < low || value > high) {
    throw badRequest(fmt::format("'{}' must be between {} and {}", name, low, high));
  }
  return value;
}

// A player without a country gets an empty locations array. renderLeaderboard writes the same
// shape by hand, so a change here has to be made there as well.
json profileJson(const std::string& displayName, const std::string& country) {
  json locations = json::array();
  if (!country.empty()) locations.push_back({{"countryCode", country}});
  return {{"displayName", displayName}, {"locations", locations}};
}

// Session tokens and reset codes from randomHex(32) must have this shape to be accepted back.
// Checking it first spares the store a lookup for text that cannot match.
bool isHexToken(std::string_view token) {
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Empty segments vanish, so "//v1/time/" gives v1 and time. The parts are views into path, which
// must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    std::size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash);
  }
  return parts;
}

}  // namespace

// settings is moved into settings_, so the later initialisers read settings_. Members are
// initialised in the order the class declares them, which means settings_ has to be declared ahead
// of all that use it. dummyHash_ is made with the same cost as real password hashes, so that login
// spends equal work on an unknown account.
Service::Service(Database& db, ServiceSettings settings, const Clock& clock, Logger& log)
    : store_(db),
      settings_(std::move(settings)),
      clock_(clock),
      log_(log),
      accountFailures_(db, "login_account", settings_.loginFailuresPerAccount,
                       settings_.loginWindow, clock),
      addressAttempts_(db, "login_address", settings_.loginAttemptsPerAddress,
                       settings_.loginWindow, clock),
      recoveryMails_(db, "recovery_mail", settings_.recoveryMailsPerAccount,
                     settings_.recoveryWindow, clock),
      dummyHash_(hashPassword(randomHex(16), settings_.passwordCost)),
      push_(db, settings_, [this] { return now(); }),
      leaderboards_(settings_.leaderboardCacheAge),
      sessions_(settings_.sessionCacheAge),
      statisticsBatcher_(db, settings_.statisticsBatch, [this] { leaderboards_.changed(); }) {}

// A session, when sent, ties the device to its player.
ApiResponse Service::registerPushDevice(const ApiRequest& request) {
  // No header registers a device without a player. A header with a bad or ended session throws
  // instead, so a device is not registered as anonymous by mistake.
  return push_.registerDevice(request.authorization.empty() ? std::string()
                                                            : authenticate(request));
}

std::int64_t Service::now() const {
  return toMicros(clock_.utcNow());
}

// Gives strictly rising times even when the clock stands still or steps back. With last at 1000, a
// clock of 990 gives 1001 and a clock of 1500 gives 1500. A failed exchange loads the newer value
// into last, and the loop computes again from it, so two threads never get the same stamp.
std::int64_t Service::stamp() {
  std::int64_t current = now();
  std::int64_t last = lastStamp_.load();
  std::int64_t next;
  do {
    next = std::max(current, last + 1);
  } while (!lastStamp_.compare_exchange_weak(last, next));
  return next;
}

// Doubles as the check that a statistic exists: readStatistics calls it and drops the result.
Aggregation Service::ruleOf(const std::string& statistic) const {
  auto it = settings_.statistics.find(statistic);
  if (it == settings_.statistics.end()) {
    throw ApiError(400, "unknown_statistic", kGenericMessage,
                   fmt::format("'{}' is not a statistic of this title", statistic));
  }
  return it->second;
}

// The size check sits inside the try block so that its error takes the same way through failure as
// the others.
ApiResponse Service::handle(const ApiRequest& request) {
  try {
    if (request.body.size() > settings_.bodyLimit) {
      throw ApiError(413, "payload_too_large", kGenericMessage,
                     fmt::format("the request body has {} bytes; at most {} are accepted",
                                 request.body.size(), settings_.bodyLimit));
    }
    return route(request);
  } catch (...) {
    return failure(request.method, request.path, std::current_exception());
  }
}

// error must hold an exception, as rethrowing a null pointer is undefined. An ApiError reaches the
// client whole, details included, so whoever throws one must keep internals out of its details.
ApiResponse Service::failure(const std::string& method, const std::string& path,
                             std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    return reply(e.status,
                 {{"error", {{"code", e.code}, {"message", e.message}, {"details", e.details}}}});
  } catch (const std::exception& e) {
    // The client gets a reference, not our internals; the log keeps both.
    std::string reference = randomHex(6);
    log_.error(
        fmt::format("request {} {} failed (reference {}): {}", method, path, reference, e.what()));
    return reply(500,
                 {{"error",
                   {{"code", "internal"},
                    {"message", "The game server had a problem. Please try again later."},
                    {"details", fmt::format("internal server error, reference {}", reference)}}}});
  }
}

// Asks only the session cache on the calling thread. An empty result means "not known here", for a
// malformed token as well as for an uncached session; the proper refusal is left to authenticate.
std::optional<std::string> Service::trustedPlayer(const ApiRequest& request) {
  try {
    std::string tokenHash = tokenHashOf(request);
    std::optional<std::string> player = sessions_.find(tokenHash, now());
    if (player && sessions_.claimRefresh(tokenHash)) {
      // The caller gets the cached player at once while the database is asked in the background.
      // tokenHash is copied because this call has returned by the time the job runs.
      inBackground([this, tokenHash] {
        // Taken before the database is read and passed to remember with the result. Taken
        // afterwards, it would hide a logout that happened during the read.
        std::uint64_t generation = sessions_.generation();
        std::int64_t expiresAt = 0;
        std::optional<std::string> found = store_.sessionPlayer(tokenHash, now(), &expiresAt);
        if (found) {
          sessions_.remember(tokenHash, *found, expiresAt, generation);
        } else {
          // The store no longer knows the session, so the cached entry goes and the next request
          // is checked against the store.
          sessions_.forget(tokenHash);
        }
      });
    }
    return player;
  } catch (const ApiError&) {
    return std::nullopt;
  }
}

// Jobs use this object, so the thread has to end before any member is destroyed. A running job is
// waited for; jobs still in the queue are dropped.
Service::~Service() {
  {
    // Setting the flag under the lock keeps the thread from missing it between testing its
    // condition and going to sleep.
    std::lock_guard lock(refreshMutex_);
    refreshEnding_ = true;
  }
  refreshDue_.notify_one();
  if (refresher_.joinable()) refresher_.join();
}

void Service::inBackground(std::function<void()> job) {
  {
    std::lock_guard lock(refreshMutex_);
    if (refreshEnding_) return;
    refreshQueue_.push_back(std::move(job));
    // The thread is started by the first job. Testing joinable under the lock makes sure that two
    // callers do not both start one.
    if (!refresher_.joinable()) refresher_ = std::thread([this] { refreshLoop(); });
  }
  refreshDue_.notify_one();
}

void Service::refreshLoop() {
  std::unique_lock lock(refreshMutex_);
  for (;;) {
    // The condition also catches a job queued before this wait began, whose notification nobody
    // heard.
    refreshDue_.wait(lock, [this] { return refreshEnding_ || !refreshQueue_.empty(); });
    if (refreshEnding_) return;
    std::function<void()> job = std::move(refreshQueue_.front());
    refreshQueue_.pop_front();
    // The lock is released while the job runs, so requests can queue more work without waiting for
    // its database calls.
    lock.unlock();
    // An exception leaving a thread function would terminate the process, so it is caught and
    // logged here.
    try {
      job();
    } catch (const std::exception& e) {
      // What it would have refreshed ages out as before; its next use asks.
      log_.warning(fmt::format("refreshing ahead of time failed: {}", e.what()));
    }
    lock.lock();
  }
}

// Gives the body of a 200 answer or null, in which case the caller has to pass the request to
// handle. It waits for no database: sessions come from trustedPlayer and pages from the cache.
std::shared_ptr<const std::string> Service::answerFromMemory(const ApiRequest& r) {
  try {
    if (r.method != "GET" || r.body.size() > settings_.bodyLimit) return nullptr;
    std::vector<std::string_view> p = segments(r.path);
    if (p.size() != 3 || p[0] != "v1" || p[1] != "leaderboards") return nullptr;
    std::string name(p[2]);
    // trustedPlayer is asked last because it may queue a refresh, which a request for an unknown
    // leaderboard should not cause.
    if (!settings_.statistics.contains(name) || !trustedPlayer(r)) return nullptr;
    const auto [period, start, count] = pageQuery(r);
    bool refreshDue = false;
    LeaderboardCache::Page page = leaderboards_.cached(name, period, start, count, &refreshDue);
    if (refreshDue) {
      // Name and page bounds are captured by value, since the request may be gone when the job
      // runs.
      inBackground([this, name, period, start, count] {
        leaderboards_.reload(name, period, start, count,
                             [&] { return renderLeaderboard(name, period, start, count); });
      });
    }
    return page;
  } catch (const std::exception&) {
    // Whatever is wrong is for handle() to answer.
    return nullptr;
  }
}

// True means that done has been or will be called, with errors as well. False means that nothing
// was done and handle has to take the request. If the database may not be asked, a session missing
// from the cache gives false; if it may, an invalid session is answered with 401 through done.
bool Service::updateLater(const ApiRequest& r, std::function<void(ApiResponse)> done,
                          bool mayAskDatabase) {
  if (r.method != "POST" || r.body.size() > settings_.bodyLimit) return false;
  std::vector<std::string_view> p = segments(r.path);
  if (p.size() != 3 || p[0] != "v1" || p[1] != "me" || p[2] != "statistics") return false;
  std::optional<std::string> player;
  try {
    player = mayAskDatabase ? std::optional(authenticate(r)) : trustedPlayer(r);
    if (!player) return false;
    std::vector<StatisticUpdate> updates = statisticUpdatesOf(r);
    // The stamp is taken now, so updates keep their order of arrival even if they are written
    // later. The callback holds copies of method and path for the same delay.
    statisticsBatcher_.writeLater(
        std::move(*player), monthPeriod(clock_.utcNow()), std::move(updates), stamp(),
        [this, method = r.method, path = r.path, done](std::exception_ptr error) {
          done(error ? failure(method, path, error) : reply(200, json::object()));
        });
  } catch (...) {
    done(failure(r.method, r.path, std::current_exception()));
  }
  return true;
}

// The path is matched before the method, so a known path with a wrong method gives 405 and an
// unknown path 404.
ApiResponse Service::route(const ApiRequest& r) {
  std::vector<std::string_view> p = segments(r.path);
  const std::string& m = r.method;
  // A "*" accepts any one segment; the rest must match exactly, including case. The size test
  // comes first and keeps p[i] in range.
  auto is = [&](std::initializer_list<std::string_view> expected) {
    if (p.size() != expected.size()) return false;
    std::size_t i = 0;
    for (std::string_view part : expected) {
      if (part != "*" && part != p[i]) return false;
      ++i;
    }
    return true;
  };
  auto wrongMethod = [&]() {
    return ApiError(405, "method_not_allowed", kGenericMessage,
                    fmt::format("{} is not allowed on {}", m, r.path));
  };

  if (is({"v1", "accounts", "register"})) {
    if (m == "POST") return registerAccount(r);
    throw wrongMethod();
  }
  if (is({"v1", "accounts", "login"})) {
    if (m == "POST") return login(r);
    throw wrongMethod();
  }
  if (is({"v1", "accounts", "recovery"})) {
    if (m == "POST") return requestRecovery(r);
    throw wrongMethod();
  }
  if (is({"v1", "accounts", "recovery", "confirm"})) {
    if (m == "POST") return confirmRecovery(r);
    throw wrongMethod();
  }
  if (is({"v1", "accounts", "logout"})) {
    if (m == "POST") return logout(r);
    throw wrongMethod();
  }
  if (is({"v1", "me", "display-name"})) {
    if (m == "PUT") return setDisplayName(r);
    throw wrongMethod();
  }
  if (is({"v1", "me", "statistics"})) {
    if (m == "GET") return readStatistics(r);
    if (m == "POST") return updateStatistics(r);
    throw wrongMethod();
  }
  if (is({"v1", "leaderboards", "*"})) {
    if (m == "GET") return leaderboard(r, std::string(p[2]));
    throw wrongMethod();
  }
  if (is({"v1", "me", "data"})) {
    if (m == "GET") return readOwnData(r);
    if (m == "POST") return writeData(r);
    throw wrongMethod();
  }
  if (is({"v1", "me", "data", "*", "append"})) {
    // p[3] is the segment the star stood for: /v1/me/data/purchases/append gives "purchases". It
    // is copied because p holds only views.
    if (m == "POST") return appendData(r, std::string(p[3]));
    throw wrongMethod();
  }
  if (is({"v1", "players", "*", "data"})) {
    if (m == "GET") return readPlayerData(r, std::string(p[2]));
    throw wrongMethod();
  }
  if (is({"v1", "time"})) {
    if (m == "GET") return time();
    throw wrongMethod();
  }
  if (is({"api", "Time", "current", "zone"})) {
    if (m == "GET") return timeZone(r);
    throw wrongMethod();
  }
  if (is({"v1", "push", "devices"})) {
    if (m == "POST") return registerPushDevice(r);
    throw wrongMethod();
  }
  if (is({"v1", "push", "messages"})) {
    if (m == "GET") return push_.poll(r);
    throw wrongMethod();
  }
  if (is({"v1", "push", "send"})) {
    if (m == "POST") return push_.send(r);
    throw wrongMethod();
  }
  if (is({"v1", "health"})) {
    if (m == "GET") return health();
    throw wrongMethod();
  }
  throw notFound(fmt::format("no operation at {}", r.path));
}

// Throws a 401 for anything but a well-formed token and asks neither cache nor store. Sessions are
// known by this hash everywhere else.
std::string Service::tokenHashOf(const ApiRequest& request) {
  std::string_view header = request.authorization;
  if (header.empty()) throw unauthorized("the request carries no session token");
  // The scheme may have any case. At least 7 characters are needed for substr(7) below; a bare
  // "Bearer " gets past this test and fails as a malformed token.
  if (header.size() < 7 || lowerAscii(std::string(header.substr(0, 7))) != "bearer ") {
    throw unauthorized("the Authorization header is not a bearer token");
  }
  std::string token = trim(header.substr(7));
  if (!isHexToken(token)) throw unauthorized("the session token is malformed");
  return sha256Hex(token);
}

// Tries the cache first and the store second. Only sessions that were found are remembered, so an
// unknown token goes to the store each time.
std::string Service::authenticate(const ApiRequest& request) {
  std::string tokenHash = tokenHashOf(request);
  std::int64_t at = now();
  if (std::optional<std::string> known = sessions_.find(tokenHash, at)) return *known;
  // Read before the store is asked, for the same reason as in trustedPlayer.
  std::uint64_t generation = sessions_.generation();
  std::int64_t expiresAt = 0;
  std::optional<std::string> player = store_.sessionPlayer(tokenHash, at, &expiresAt);
  if (!player) throw unauthorized("the session has ended or expired");
  sessions_.remember(tokenHash, *player, expiresAt, generation);
  return *player;
}

ApiResponse Service::registerAccount(const ApiRequest& r) {
  json body = parseObject(r);
  std::string email = trim(requireString(body, "email"));
  if (!plausibleEmail(email)) {
    throw ApiError(400, "email_invalid", "Please enter a valid e-mail address.",
                   "the e-mail address is missing or malformed");
  }
  std::string password = checkedPassword(requireString(body, "password"));
  std::string username = checkedName(requireString(body, "username"), "username_invalid",
                                     "The user name must be 3 to 25 characters long.");
  // Without a display name the user name takes its place; it has already passed the same length
  // and character rules.
  std::string displayName =
      checkedDisplayName(optionalString(body, "displayName").value_or(username));
  std::string country = optionalString(body, "country").value_or("");
  if (!country.empty()) {
    // The size test guards the two index accesses after it. A lower-case "de" is accepted and
    // stored as "DE".
    if (country.size() != 2 || !std::isalpha(static_cast<unsigned char>(country[0])) ||
        !std::isalpha(static_cast<unsigned char>(country[1]))) {
      throw badRequest("'country' must be a two-letter country code");
    }
    for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  // The fields are filled by position, so they must follow the order in PlayerRecord. The address
  // is kept as typed for mails and in lower case as the lookup key. Hashing the password is slow
  // by design and comes after all input checks.
  PlayerRecord player{randomHex(8),
                      email,
                      lowerAscii(email),
                      username,
                      displayName,
                      country,
                      hashPassword(password, settings_.passwordCost)};
  for (char& c : player.id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string token = randomHex(32);
  std::int64_t at = now();
  std::int64_t expiry = at + toMicros(SystemTime(settings_.sessionLifetime));
  // The store's answer decides whether address and name are free. A lookup beforehand would not
  // do, since two registrations at once could both pass it.
  switch (store_.createPlayer(player, sha256Hex(token), at, expiry)) {
    case Store::NewPlayer::EmailTaken:
      throw ApiError(409, "email_taken", "An account with this e-mail address already exists.",
                     "the e-mail address is already registered");
    case Store::NewPlayer::UsernameTaken:
      throw ApiError(409, "username_taken", "This user name is already taken.",
                     "the user name is already registered");
    case Store::NewPlayer::Created:
      break;
  }
  log_.info(fmt::format("player {} registered", player.id));
  return reply(201, {{"playerId", player.id},
                     {"sessionToken", token},
                     {"profile", profileJson(player.displayName, player.country)}});
}

ApiResponse Service::login(const ApiRequest& r) {
  json body = parseObject(r);
  std::string email = trim(requireString(body, "email"));
  std::string password = requireString(body, "password");
  std::string accountKey = lowerAscii(email);
  // Requests without a remote address all share the one key "local" and so one limit.
  std::string addressKey = r.remoteAddress.empty() ? "local" : r.remoteAddress;
  // Both limits are tested before any password is hashed, so a refused attempt costs little. While
  // a limit is reached, the right password is refused too.
  if (!addressAttempts_.allows(addressKey) || !accountFailures_.allows(accountKey)) {
    throw ApiError(429, "rate_limited",
                   "Too many attempts. Please wait a few minutes and try again.",
                   "too many failed logins for this account or from this address");
  }
  std::optional<PlayerRecord> player;
  // Registration accepts no password this long, so no account can match; player stays empty and
  // the attempt is handled like an unknown address.
  if (password.size() <= kMaxPasswordBytes) player = store_.playerByEmailKey(accountKey);
  // An unknown address costs the same hash as a wrong password, so the
  // answer's timing tells nothing either.
  bool ok = player ? verifyPassword(player->passwordHash, password)
                   : (verifyPassword(dummyHash_, password), false);
  // Without a player ok is false in any case: the comma expression runs the check against
  // dummyHash_ and drops its result.
  if (!ok) {
    addressAttempts_.record(addressKey);
    accountFailures_.record(accountKey);
    log_.info(fmt::format("login refused from {}", addressKey));
    throw ApiError(401, "invalid_credentials", "The e-mail address or password is incorrect.",
                   "no account matches this e-mail address and password");
  }
  // Only the account's count is cleared. The address keeps its failures, so logging in to one
  // account does not wipe out failed tries on others.
  accountFailures_.forget(accountKey);
  // Told only to whoever knows the password.
  if (store_.playerDisabled(player->id)) {
    throw ApiError(403, "account_disabled",
                   "This account has been disabled. Please contact support.",
                   "the account is disabled");
  }
  // The client gets the token itself and the store its hash, as at registration.
  std::string token = randomHex(32);
  std::int64_t at = now();
  store_.createSession(sha256Hex(token), player->id, at,
                       at + toMicros(SystemTime(settings_.sessionLifetime)));
  // A new session may have ended the player's oldest: none is trusted unseen.
  sessions_.forgetPlayer(player->id);
  return reply(200, {{"playerId", player->id},
                     {"sessionToken", token},
                     {"profile", profileJson(player->displayName, player->country)}});
}

ApiResponse Service::requestRecovery(const ApiRequest& r) {
  json body = parseObject(r);
  std::string email = trim(requireString(body, "email"));
  std::string titleId = requireString(body, "titleId");
  if (!constantTimeEqual(titleId, settings_.titleId)) {
    throw badRequest(fmt::format("'{}' is not the title id of this server", titleId));
  }
  std::string accountKey = lowerAscii(email);
  // The answer is the same whether or not the account exists, and whether or
  // not a mail went out.
  ApiResponse accepted = reply(202, json::object());
  // The limit is tested before the account is looked up, so a key over its limit costs no account
  // query.
  if (!plausibleEmail(email) || !recoveryMails_.allows(accountKey)) return accepted;
  std::optional<PlayerRecord> player = store_.playerByEmailKey(accountKey);
  if (!player) return accepted;
  // Recorded before the mail is queued, so a request counts even if storing it fails. Addresses
  // without an account have returned above and leave no record.
  recoveryMails_.record(accountKey);

  std::string token = randomHex(32);
  std::int64_t at = now();
  // The cast rounds down: a lifetime of 90 seconds would read as 1 minute in the mail.
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(settings_.recoveryLifetime);
  OutboxMail mail{
      randomHex(16), player->email, fmt::format("Reset your {} password", settings_.titleName),
      fmt::format("Hello {},\r\n\r\nsomeone asked to reset the password of the {} account for this "
                  "e-mail address.\r\n\r\nYour reset code is:\r\n\r\n{}\r\n\r\nIt works once and "
                  "expires in {} minutes. If you did not ask for it, ignore this mail; your "
                  "password stays as it is.\r\n",
                  player->displayName, settings_.titleName, token, minutes.count())};
  // Nothing is sent here. The mail, which holds the code in clear, is stored together with the
  // hash that confirmRecovery compares against.
  store_.createRecovery(sha256Hex(token), player->id, at,
                        at + toMicros(SystemTime(settings_.recoveryLifetime)), mail);
  log_.info(fmt::format("recovery mail queued for player {}", player->id));
  return accepted;
}

ApiResponse Service::confirmRecovery(const ApiRequest& r) {
  json body = parseObject(r);
  std::string token = trim(requireString(body, "token"));
  // Checked before the code is used, so a password that is too short does not cost the player the
  // code.
  std::string password = checkedPassword(requireString(body, "newPassword"));
  // One error serves malformed, unknown, used and expired codes alike, so the answer does not tell
  // them apart.
  ApiError invalid(400, "recovery_token_invalid",
                   "This password reset code is invalid or has expired.",
                   "the reset code is unknown, used or expired");
  if (!isHexToken(token)) throw invalid;
  if (!store_.resetPassword(sha256Hex(token), hashPassword(password, settings_.passwordCost),
                            now())) {
    throw invalid;
  }
  // The reset ended the player's sessions; which player it was stays in the
  // store, and resets are rare.
  sessions_.clear();
  return reply(200, json::object());
}

ApiResponse Service::logout(const ApiRequest& r) {
  // Called for its check alone: a session that has already ended gets a 401 here.
  authenticate(r);
  std::string tokenHash = tokenHashOf(r);
  // The store comes first. In the reverse order, a request in between could find the session still
  // valid there and put it back into the cache.
  store_.endSession(tokenHash);
  sessions_.forget(tokenHash);
  return reply(200, json::object());
}

ApiResponse Service::setDisplayName(const ApiRequest& r) {
  std::string player = authenticate(r);
  json body = parseObject(r);
  std::string name = checkedDisplayName(requireString(body, "displayName"));
  std::optional<std::string> stored = store_.setDisplayName(player, name);
  // Leaderboard pages contain display names, so cached pages are out of date after a rename.
  leaderboards_.changed();
  if (!stored) throw notFound("the player no longer exists");
  return reply(200, {{"displayName", *stored}});
}

ApiResponse Service::updateStatistics(const ApiRequest& r) {
  std::string player = authenticate(r);
  std::vector<StatisticUpdate> updates = statisticUpdatesOf(r);
  // Goes through the same batcher as updateLater, but answers only once write has returned; an
  // exception from it reaches failure through handle.
  statisticsBatcher_.write(player, monthPeriod(clock_.utcNow()), updates, stamp());
  return reply(200, json::object());
}

// The whole list is checked before the caller writes anything, so one bad entry refuses the entire
// request.
std::vector<StatisticUpdate> Service::statisticUpdatesOf(const ApiRequest& r) const {
  json body = parseObject(r);
  const json* list = field(body, "statistics");
  if (!list || !list->is_array() || list->empty()) {
    throw badRequest("'statistics' must be a non-empty array of {name, value}");
  }
  if (list->size() > kMaxStatisticsPerRequest) {
    throw badRequest(
        fmt::format("at most {} statistics may be updated at once", kMaxStatisticsPerRequest));
  }
  std::vector<StatisticUpdate> updates;
  for (const json& item : *list) {
    if (!item.is_object()) throw badRequest("each statistic must be an object {name, value}");
    std::string name = requireString(item, "name");
    const json* value = field(item, "value");
    // Numbers written with a fraction are refused even when whole: 5.0 is parsed as a
    // floating-point value.
    if (!value || !value->is_number_integer()) {
      throw badRequest(fmt::format("the value of '{}' must be a whole number", name));
    }
    // A large unsigned value would turn negative in the cast: 18446744073709551615 would become -1
    // and pass. Capping it at 2^63-1 first keeps it positive, so the range check below refuses it.
    std::int64_t v =
        value->is_number_unsigned()
            ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                  value->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max() / 2))
            : value->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      throw badRequest(fmt::format("the value of '{}' is outside the 32-bit range", name));
    }
    updates.push_back({name, v, ruleOf(name)});
  }
  return updates;
}

ApiResponse Service::readStatistics(const ApiRequest& r) {
  std::string player = authenticate(r);
  std::vector<std::string> names = splitList(r, "names");
  for (const std::string& name : names) ruleOf(name);
  std::map<std::string, StatisticRecord> values =
      store_.statistics(player, monthPeriod(clock_.utcNow()));
  // When each value was reached: the game takes the spin count as today's
  // only when it was reached today.
  auto entry = [](const std::string& name, const StatisticRecord& record) {
    return json{{"name", name},
                {"value", record.value},
                {"reachedAt", isoUtc(fromMicros(record.reachedAt))}};
  };
  json list = json::array();
  // Without names, all values found are listed in the order of the map. With names, the client's
  // order is kept, and a statistic without a value is left out, not reported as 0.
  if (names.empty()) {
    for (const auto& [name, record] : values) list.push_back(entry(name, record));
  } else {
    for (const std::string& name : names) {
      auto it = values.find(name);
      if (it != values.end()) list.push_back(entry(name, it->second));
    }
  }
  return reply(200, {{"statistics", list}});
}

ApiResponse Service::leaderboard(const ApiRequest& r, const std::string& name) {
  // Comes before the name check, so a caller without a session gets 401 whether or not the
  // leaderboard exists.
  authenticate(r);
  if (!settings_.statistics.contains(name)) {
    throw notFound(fmt::format("there is no leaderboard named '{}'", name));
  }
  const auto [period, start, count] = pageQuery(r);
  LeaderboardCache::Page page = leaderboards_.page(
      name, period, start, count, [&] { return renderLeaderboard(name, period, start, count); });
  return {200, *page};
}

// Shared by leaderboard and answerFromMemory, so the same query leads both to the same cached
// page. start counts from 0, and the month comes from the server's clock.
Service::PageQuery Service::pageQuery(const ApiRequest& r) const {
  return {monthPeriod(clock_.utcNow()), queryInt(r, "start", 0, 0, 100'000'000),
          queryInt(r, "max", 10, 1, 100)};
}

// The hottest read of the service: written straight out rather than built
// as a JSON tree first, which costs more than the query.
std::string Service::renderLeaderboard(const std::string& name, const std::string& period,
                                       std::int64_t start, std::int64_t count) {
  std::string body = R"({"entries":[)";
  // A rough size per entry that saves reallocations; longer names still fit, as the string grows.
  // With at most 100 entries, this reserves no more than 22,000 bytes.
  body.reserve(static_cast<std::size_t>(count) * 220);
  std::int64_t position = start;
  for (const LeaderboardRow& row : store_.leaderboard(name, period, start, count)) {
    // dump adds the quotes and escapes, so a name containing a quotation mark cannot break the
    // hand-written JSON.
    std::string displayName = json(row.displayName).dump();
    std::string locations =
        row.country.empty() ? "[]" : R"([{"countryCode":)" + json(row.country).dump() + "}]";
    // position equals start only at the first row, so each later row gets a comma before it. It is
    // raised in the format call below: a page with start 20 numbers its rows 20, 21 and so on.
    if (position != start) body += ',';
    body += fmt::format(
        R"({{"playerId":{},"displayName":{},"position":{},"value":{},"profile":{{"displayName":{},"locations":{}}}}})",
        json(row.playerId).dump(), displayName, position++, row.value, displayName, locations);
  }
  body += "]}";
  return body;
}

namespace {

json dataJson(const std::map<std::string, DataRecord>& records) {
  json data = json::object();
  for (const auto& [key, record] : records) {
    data[key] = {{"value", record.value},
                 {"permission", record.isPublic ? "public" : "private"},
                 {"lastUpdated", isoUtc(fromMicros(record.updatedAt))}};
  }
  return {{"data", data}};
}

// No permission means private; any word other than the two is an error, so a typo cannot pass for
// either.
bool permissionOf(const json& body) {
  std::optional<std::string> permission = optionalString(body, "permission");
  if (!permission || *permission == "private") return false;
  if (*permission == "public") return true;
  throw badRequest("'permission' must be \"private\" or \"public\"");
}

}  // namespace

ApiResponse Service::readOwnData(const ApiRequest& r) {
  std::string player = authenticate(r);
  return reply(200, dataJson(store_.data(player, checkedKeys(r), false)));
}

ApiResponse Service::readPlayerData(const ApiRequest& r, const std::string& playerId) {
  authenticate(r);
  std::vector<std::string> keys = checkedKeys(r);
  // A malformed id is answered like an unknown one and spares the store the query.
  if (!plainKey(playerId) || !store_.playerExists(playerId)) {
    throw notFound("there is no player with this id");
  }
  return reply(200, dataJson(store_.data(playerId, keys, true)));
}

ApiResponse Service::writeData(const ApiRequest& r) {
  std::string player = authenticate(r);
  json body = parseObject(r);
  const json* data = field(body, "data");
  if (!data || !data->is_object() || data->empty()) {
    throw badRequest("'data' must be a non-empty object of keys and string values");
  }
  if (data->size() > kMaxKeysPerRequest) {
    throw badRequest(fmt::format("at most {} keys may be written at once", kMaxKeysPerRequest));
  }
  // One permission applies to all keys of the request.
  bool isPublic = permissionOf(body);
  std::map<std::string, std::optional<std::string>> values;
  for (const auto& [key, value] : data->items()) {
    if (!plainKey(key)) throw badRequest(fmt::format("'{}' is not a valid data key", key));
    if (value.is_null()) {
      // A null goes to the store as nullopt, which keeps it distinct from an empty string.
      values[key] = std::nullopt;
      continue;
    }
    if (!value.is_string()) {
      throw badRequest(fmt::format("the value of '{}' must be a string or null", key));
    }
    std::string text = value.get<std::string>();
    if (text.size() > settings_.valueLimit) {
      throw ApiError(
          413, "payload_too_large", kGenericMessage,
          fmt::format("the value of '{}' is larger than {} bytes", key, settings_.valueLimit));
    }
    values[key] = std::move(text);
  }
  // Reached only when all keys and values have passed, so a bad entry leaves the others unwritten
  // too.
  store_.writeData(player, values, isPublic, now());
  return reply(200, json::object());
}

ApiResponse Service::appendData(const ApiRequest& r, const std::string& key) {
  std::string player = authenticate(r);
  if (!plainKey(key)) throw badRequest(fmt::format("'{}' is not a valid data key", key));
  json body = parseObject(r);
  // Uses contains instead of field because null is a valid item to append.
  if (!body.contains("item")) throw badRequest("'item' is missing");
  // The item and the stored list keep their members in the order they came
  // in: a purchase record is read by people and tools that expect it so.
  const nlohmann::ordered_json item = nlohmann::ordered_json::parse(r.body)["item"];
  std::string id = requireString(body, "id");
  if (id.empty() || id.size() > 128 || hasControl(id)) {
    throw badRequest("'id' must have 1 to 128 printable characters");
  }
  std::optional<std::string> member = optionalString(body, "field");
  if (member && member->empty()) throw badRequest("'field' must not be empty");
  // Has three states: without a permission in the request it stays unset, so the store can tell
  // "not stated" from "private".
  std::optional<bool> isPublic;
  if (field(body, "permission")) isPublic = permissionOf(body);

  // The starting text of a new record: with the field "items" it is {"items":[]}, otherwise [].
  std::string initial = member ? json{{*member, json::array()}}.dump() : "[]";
  std::size_t count = 0;
  // Turns the stored text into the new one. It starts from current and overwrites count on each
  // call, so running it again carries nothing over from an earlier run.
  auto change = [&](const std::string& current) {
    nlohmann::ordered_json value = current.empty()
                                       ? nlohmann::ordered_json::parse(initial)
                                       : nlohmann::ordered_json::parse(current, nullptr, false);
    auto conflict = [&](const std::string& why) {
      return ApiError(409, "not_a_list", "The game server could not update this record.",
                      fmt::format("'{}' cannot take an appended item: {}", key, why));
    };
    if (value.is_discarded()) throw conflict("the stored value is not JSON");
    nlohmann::ordered_json* list = &value;
    if (member) {
      if (!value.is_object()) throw conflict("the stored value is not a JSON object");
      // A missing or null member becomes an empty list, while the object's other members stay as
      // they are.
      if (!value.contains(*member) || value[*member].is_null())
        value[*member] = nlohmann::ordered_json::array();
      // Taken only after the insertion above: ordered_json keeps members in a vector, and adding
      // one may move the others.
      list = &value[*member];
    }
    if (!list->is_array()) throw conflict("the stored value is not a JSON array");
    list->push_back(item);
    count = list->size();
    std::string text = value.dump();
    // The limit covers the whole record after the append, not just the new item.
    if (text.size() > settings_.valueLimit) {
      throw ApiError(413, "payload_too_large", kGenericMessage,
                     fmt::format("'{}' would grow past {} bytes", key, settings_.valueLimit));
    }
    return text;
  };
  // A false result means the item was not added this time. count is then left out of the answer,
  // since only change sets it.
  bool appended = store_.appendOnce(player, key, id, initial, isPublic, now(), change);
  json answer = {{"appended", appended}};
  if (appended) answer["count"] = count;
  return reply(200, answer);
}

ApiResponse Service::time() {
  return reply(200, {{"time", isoUtc(clock_.utcNow())}});
}

ApiResponse Service::timeZone(const ApiRequest& r) {
  auto zone = r.query.find("timeZone");
  // The value must be exactly "UTC"; a missing parameter is refused in the same way.
  if (zone == r.query.end() || zone->second != "UTC") {
    throw badRequest("only timeZone=UTC is served");
  }
  return reply(200, timeServiceReply(clock_.utcNow()));
}

ApiResponse Service::health() {
  // If the store cannot be reached and ping throws, handle answers with a 500, so "ok" is sent
  // only after ping has returned.
  store_.ping();
  return reply(200, {{"status", "ok"}, {"time", isoUtc(clock_.utcNow())}});
}

}  // namespace lumora::backend
