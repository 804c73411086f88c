/*
 * Polls an HTTP inbox from a worker thread and hands the results to the main thread. start raises
 * the known token, if there is one, and makes the next poll due; poll only sets checkAsked_ and
 * wakes the worker, which runs check with the lock released. check registers the device when it
 * has no token, then fetches the messages after the cursor and posts the events. mutex_ guards the
 * flags, token and cursor that both threads use.
 */
#include "platform/services/server_push_messaging.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/json_text.h"

namespace lumora {

namespace {

// An inbox answer holds at most a hundred small messages.
constexpr std::size_t kMaxReplyBytes = 1u << 20;

// Returning less than it was given makes curl abort the transfer, so an oversized answer ends in
// call with status 0.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() + size * count > kMaxReplyBytes) return 0;
  body->append(data, size * count);
  return size * count;
}

}  // namespace

ServerPushMessaging::ServerPushMessaging(Logger& log, MainThreadQueue& mainThread,
                                         std::string serverUrl, std::filesystem::path stateFile)
    : log_(log),
      mainThread_(mainThread),
      url_(std::move(serverUrl)),
      stateFile_(std::move(stateFile)) {
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
  load();
}

ServerPushMessaging::~ServerPushMessaging() {
  *alive_ = false;
  {
    // Set under the lock so the worker cannot miss it between testing its condition and going to
    // sleep. The join then waits for a check in progress, which can make two calls with a 15 s
    // limit each.
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool ServerPushMessaging::start(std::string& error) {
  if (url_.empty()) {
    error = "no server address";
    return false;
  }
  started_ = true;
  due_ = true;
  if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
  std::lock_guard lock(mutex_);
  if (!token_.empty()) tokenReceived.raise(token_);
  return true;
}

void ServerPushMessaging::poll() {
  if (!started_) return;
  auto now = std::chrono::steady_clock::now();
  if (!due_ && now < next_) return;
  due_ = false;
  // A refresh moves the schedule: asked for 12 s after a check, the next regular one falls at 42 s
  // instead of 30 s.
  next_ = now + kInterval;
  {
    std::lock_guard lock(mutex_);
    checkAsked_ = true;
  }
  wake_.notify_all();
}

void ServerPushMessaging::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return quit_ || checkAsked_; });
    if (quit_) return;
    // Cleared before the check, so requests made while it runs lead to one more check, however
    // many there were.
    checkAsked_ = false;
    lock.unlock();
    check();
    lock.lock();
  }
}

ServerPushMessaging::Reply ServerPushMessaging::call(const std::string& method,
                                                     const std::string& path,
                                                     const std::string& token) {
  Reply reply;
  CURL* curl = curl_easy_init();
  if (!curl) return reply;
  std::string target = url_ + path;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::string auth = "Authorization: Bearer " + token;
  if (!token.empty()) headers = curl_slist_append(headers, auth.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Without this, curl may use signals for its timeouts, which does not suit a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
  // status stays 0 unless the whole transfer succeeds, even if part of a body arrived.
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

void ServerPushMessaging::check() {
  std::string token;
  long long cursor = 0;
  {
    std::lock_guard lock(mutex_);
    // Copies are taken so the lock is free during the network calls and the main thread does not
    // wait for them.
    token = token_;
    cursor = cursor_;
  }
  auto alive = alive_;
  std::string error;
  if (token.empty()) {
    Reply r = call("POST", "/v1/push/devices", "");
    auto json = r.status == 201 ? parseJsonText(r.body, error) : std::nullopt;
    // operator[] adds a null for a missing key, so an absent token and one of the wrong type both
    // fail this test.
    if (!json || !json->is_object() || !(*json)["deviceToken"].is_string()) {
      mainThread_.post([this, alive, status = r.status] {
        if (*alive)
          log_.warning("Push messages: the server did not register this device (status " +
                       std::to_string(status) + ")");
      });
      return;
    }
    token = (*json)["deviceToken"].get<std::string>();
    cursor = 0;
    // Saved before the messages are fetched, so a failed fetch or a restart does not register the
    // device again.
    save(token, cursor);
    {
      std::lock_guard lock(mutex_);
      token_ = token;
      cursor_ = 0;
    }
    mainThread_.post([this, alive, token] {
      if (*alive) tokenReceived.raise(token);
    });
  }
  Reply r = call("GET", "/v1/push/messages?after=" + std::to_string(cursor), token);
  if (r.status == 401) {
    // The server forgot the device (a new database): register again.
    std::lock_guard lock(mutex_);
    // Only the token goes here; the cursor returns to 0 when the next check registers.
    token_.clear();
    return;
  }
  auto json = r.status == 200 ? parseJsonText(r.body, error) : std::nullopt;
  if (!json || !json->is_object() || !(*json)["messages"].is_array() ||
      !(*json)["cursor"].is_number_integer())
    return;  // unreachable or odd: the next check tries again
  std::vector<PushMessage> messages;
  // A field of the wrong type is left out but its message still counts; only an entry that is not
  // an object is dropped.
  for (const auto& m : (*json)["messages"]) {
    if (!m.is_object()) continue;
    PushMessage message;
    if (m.contains("title") && m["title"].is_string()) message.title = m["title"];
    if (m.contains("body") && m["body"].is_string()) message.body = m["body"];
    if (m.contains("data") && m["data"].is_object())
      for (auto it = m["data"].begin(); it != m["data"].end(); ++it)
        if (it->is_string()) message.data[it.key()] = it->get<std::string>();
    messages.push_back(std::move(message));
  }
  long long next = (*json)["cursor"].get<long long>();
  {
    std::lock_guard lock(mutex_);
    cursor_ = next;
  }
  save(token, next);
  mainThread_.post([this, alive, messages = std::move(messages)] {
    if (!*alive) return;
    for (const PushMessage& m : messages) messageReceived.raise(m);
  });
}

void ServerPushMessaging::load() {
  std::ifstream in(stateFile_);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto json = parseJsonText(text.str().substr(0, 4096), error);
  if (!json || !json->is_object()) return;
  if ((*json)["deviceToken"].is_string()) token_ = (*json)["deviceToken"];
  if ((*json)["cursor"].is_number_integer()) cursor_ = (*json)["cursor"];
}

void ServerPushMessaging::save(const std::string& token, long long cursor) const {
  // Without a state file the token lives in memory only, and each run registers anew.
  if (stateFile_.empty()) return;
  std::string text = nlohmann::json{{"deviceToken", token}, {"cursor", cursor}}.dump();
  std::filesystem::path tmp = stateFile_;
  tmp += ".tmp";
  // The device token reads the player's messages: this user only.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // A short write counts as a failure, so the rename does not replace a good state file with half
  // of one.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, stateFile_, ec);
}

}  // namespace lumora
