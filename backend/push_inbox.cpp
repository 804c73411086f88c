/*
 * Registers devices for push messages, stores messages for them and hands them out on polling,
 * with the state kept in the tables push_devices, push_messages and id_sequences. A device gets a
 * random token from registerDevice and shows it to poll as a bearer token; the tables hold its
 * SHA-256 hash, which ties message rows to their device. send checks the admin key and passes the
 * body to sendMessage, which validates it before opening the write transaction and then inserts
 * one row per matching device. Message ids double as cursors, so a device sends the last cursor
 * back as 'after' to get what is newer.
 */
#include "backend/push_inbox.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "engine/json_text.h"

namespace lumora::backend {

namespace {

using nlohmann::json;

constexpr const char* kMessage =
    "Something went wrong talking to the game server. Please try again.";

ApiError bad(std::string details) {
  return ApiError(400, "invalid_request", kMessage, std::move(details));
}

ApiError tooLarge(std::string details) {
  return ApiError(413, "payload_too_large", kMessage, std::move(details));
}

ApiError unauthorized(std::string details) {
  return ApiError(401, "unauthorized", "Please log in again.", std::move(details));
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is C3 A9, only C3 is
// counted, so the result is 1.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Gives an empty string both for a missing header and for another scheme, so callers need a single
// test.
std::string bearer(const ApiRequest& request) {
  std::string_view h = request.authorization;
  constexpr std::string_view kPrefix = "Bearer ";
  if (!h.starts_with(kPrefix)) return {};
  return std::string(h.substr(kPrefix.size()));
}

json parseBody(const std::string& text) {
  std::string error;
  auto body = parseJsonText(text, error);
  if (!body) throw ApiError(400, "invalid_json", kMessage, "the request body is not valid JSON");
  if (!body->is_object()) throw bad("the request body must be a JSON object");
  return *body;
}

std::int64_t parseWhole(const std::string& text, const char* name) {
  try {
    std::size_t used = 0;
    long long v = std::stoll(text, &used);
    // stoll stops at the first character that is no digit, so the whole text must have been used:
    // "12x" yields 12 with 2 of 3 characters read and is refused. Empty and overflowing text make
    // stoll throw and end in the same 400.
    if (used == text.size() && v >= 0) return v;
  } catch (const std::exception&) {
  }
  throw bad(fmt::format("'{}' must be a whole number of 0 or more", name));
}

}  // namespace

PushInbox::PushInbox(Database& db, const ServiceSettings& settings,
                     std::function<std::int64_t()> now)
    : db_(db), settings_(settings), now_(std::move(now)) {}

ApiResponse PushInbox::registerDevice(const std::string& playerId) {
  // The plain token leaves only in this answer. The table gets the hash, so a lost token cannot be
  // looked up again.
  std::string token = randomHex(32);
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Without a player the column is NULL, which no IN list matches: such a device is reached by
    // its token or by "all", not through a player.
    s.execute("INSERT INTO push_devices (token_hash, player_id, created_at) VALUES (?, ?, ?)",
              {sha256Hex(token), playerId.empty() ? SqlValue{} : SqlValue{playerId}, now_()});
  });
  return {201, json{{"deviceToken", token}}.dump()};
}

ApiResponse PushInbox::poll(const ApiRequest& request) {
  std::string token = bearer(request);
  if (token.empty()) throw unauthorized("the request carries no device token");
  std::int64_t after = 0;
  if (auto it = request.query.find("after"); it != request.query.end())
    after = parseWhole(it->second, "after");
  int max = kMaxPerPoll;
  // Out-of-range values are pulled into range, not refused: 0 becomes 1 and 5000 becomes 100.
  // Clamping happens in 64 bits, before the cast to int could cut anything off.
  if (auto it = request.query.find("max"); it != request.query.end())
    max = static_cast<int>(std::clamp<std::int64_t>(parseWhole(it->second, "max"), 1, kMaxPerPoll));
  const std::string hash = sha256Hex(token);
  json messages = json::array();
  // Starts at 'after', so a poll that finds nothing returns the cursor it was given.
  std::int64_t cursor = after;
  db_.transact(Access::Read, [&](SqlSession& s) {
    if (s.query("SELECT 1 FROM push_devices WHERE token_hash = ?", {hash}).empty())
      throw unauthorized("the device token is unknown");
    // The id order makes the last row's id the right cursor. With after=40, max=2 and ids 41, 45
    // and 47, this returns 41 and 45 with cursor 45, and the next poll gets 47.
    SqlRows rows = s.query(
        "SELECT id, title, body, data, created_at FROM push_messages "
        "WHERE token_hash = ? AND id > ? AND expires_at > ? ORDER BY id LIMIT ?",
        {hash, after, now_(), std::int64_t{max}});
    for (const SqlRow& r : rows) {
      json m = {{"id", sqlInt(r[0])}, {"data", json::parse(sqlText(r[3]), nullptr, false)}};
      if (!sqlIsNull(r[1])) m["title"] = sqlText(r[1]);
      if (!sqlIsNull(r[2])) m["body"] = sqlText(r[2]);
      messages.push_back(std::move(m));
      cursor = sqlInt(r[0]);
    }
  });
  // Expired messages are never read again.
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Removes expired rows of all devices, not just the caller's. The <= here is the exact
    // opposite of the > in the select above.
    s.execute("DELETE FROM push_messages WHERE expires_at <= ?", {now_()});
  });
  return {200, json{{"messages", messages}, {"cursor", cursor}}.dump()};
}

// Both keys are hashed first, so the comparison gets two strings of equal length however long the
// given key is.
void PushInbox::checkAdmin(const ApiRequest& request) const {
  const std::string& key = settings_.pushAdminKey;
  std::string given = bearer(request);
  // Without a key in the settings nobody may send; the comparison takes
  // the same time whatever the key given.
  if (key.empty() || given.empty() || !constantTimeEqual(sha256Hex(given), sha256Hex(key)))
    throw unauthorized("sending push messages needs the admin key");
}

ApiResponse PushInbox::send(const ApiRequest& request) {
  checkAdmin(request);
  return {200, json{{"sent", sendMessage(request.body)}}.dump()};
}

// Checks no admin key itself: whoever calls it directly has to settle who may send.
std::int64_t PushInbox::sendMessage(const std::string& bodyJson) {
  json body = parseBody(bodyJson);
  // Refusing unknown members keeps a misspelt "ttlSecond" from silently falling back to the
  // default lifetime.
  for (auto it = body.begin(); it != body.end(); ++it)
    if (it.key() != "to" && it.key() != "title" && it.key() != "body" && it.key() != "data" &&
        it.key() != "ttlSeconds")
      throw bad(fmt::format("unknown member '{}'", it.key()));
  SqlValue title, text;
  for (const char* name : {"title", "body"}) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) throw bad(fmt::format("'{}' must be a string", name));
    std::string value = it->get<std::string>();
    if (characters(value) > kMaxTextCharacters)
      throw tooLarge(fmt::format("'{}' is longer than {} characters", name, kMaxTextCharacters));
    (name[0] == 't' ? title : text) = value;
  }
  json data = json::object();
  if (auto it = body.find("data"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) throw bad("'data' must be an object of strings");
    for (auto d = it->begin(); d != it->end(); ++d)
      if (!d->is_string()) throw bad(fmt::format("'data.{}' must be a string", d.key()));
    data = *it;
  }
  // The limit applies to the serialized text with its braces, quotes and escapes: {"a":"b"} counts
  // as 9 bytes.
  std::string dataText = data.dump();
  if (dataText.size() > kMaxDataBytes)
    throw tooLarge(fmt::format("'data' is larger than {} bytes", kMaxDataBytes));
  if (sqlIsNull(title) && sqlIsNull(text) && data.empty())
    throw bad("a message needs a title, a body or data");
  std::int64_t ttl = kDefaultTtlSeconds;
  if (auto it = body.find("ttlSeconds"); it != body.end() && !it->is_null()) {
    // The type is tested first, since get would throw on a string. An unsigned value beyond the
    // signed range converts to a negative one and fails the lower bound.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
        it->get<std::int64_t>() > kMaxTtlSeconds)
      throw bad(fmt::format("'ttlSeconds' must be a whole number from 1 to {}", kMaxTtlSeconds));
    ttl = it->get<std::int64_t>();
  }

  auto to = body.find("to");
  if (to == body.end()) throw bad("'to' is missing");
  std::string where;
  std::vector<SqlValue> ids;
  if (to->is_string() && *to == "all") {
    where = "1 = 1";
  } else if (to->is_object() && to->size() == 1 &&
             (to->contains("tokens") || to->contains("players"))) {
    // The object has exactly one member, so finding "tokens" rules out "players".
    bool tokens = to->contains("tokens");
    const json& list = tokens ? (*to)["tokens"] : (*to)["players"];
    if (!list.is_array() || list.empty() || list.size() > 1000)
      throw bad("'to' lists 1 to 1000 tokens or players");
    for (const json& v : list) {
      if (!v.is_string()) throw bad("'to' lists strings");
      // push_devices knows tokens by hash only, while player ids are compared as they are.
      ids.push_back(tokens ? sha256Hex(v.get<std::string>()) : v.get<std::string>());
    }
    // Only question marks go into the SQL text and the values are bound: three ids give "?, ?, ?".
    std::string marks;
    for (std::size_t i = 0; i < ids.size(); ++i) marks += i ? ", ?" : "?";
    where = fmt::format("{} IN ({})", tokens ? "token_hash" : "player_id", marks);
  } else {
    throw bad("'to' must be \"all\", {\"tokens\": […]} or {\"players\": […]}");
  }

  std::int64_t sent = 0;
  const std::int64_t now = now_();
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Cursors rely on ids that only grow: one sender at a time, and the last
    // id is kept apart from the messages, which expire and are deleted.
    if (db_.dialect() == Dialect::Postgres) s.execute("LOCK TABLE push_messages IN EXCLUSIVE MODE");
    // The larger of both, should a server of an older build have sent meanwhile.
    SqlRows last = s.query(
        "SELECT (SELECT last_value FROM id_sequences WHERE name = 'push_messages'), "
        "(SELECT MAX(id) FROM push_messages)");
    std::int64_t next = std::max(sqlInt(last[0][0]), sqlInt(last[0][1])) + 1;
    // IN tests each device row once, so a token listed twice still gets one message, while a
    // player with two devices gets two.
    SqlRows devices = s.query("SELECT token_hash FROM push_devices WHERE " + where, ids);
    for (const SqlRow& d : devices) {
      s.execute(
          "INSERT INTO push_messages (id, token_hash, title, body, data, created_at, expires_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {next++, d[0], title, text, dataText, now, now + ttl * 1000000});
      ++sent;
    }
    // next is one past the last id used, hence the minus one. If no device matched, this writes
    // back the highest id found above.
    s.execute("UPDATE id_sequences SET last_value = ? WHERE name = 'push_messages'", {next - 1});
  });
  return sent;
}

}  // namespace lumora::backend
