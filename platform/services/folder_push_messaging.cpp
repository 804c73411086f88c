/*
 * Receives push messages by scanning a folder for JSON files and raising an event for each valid
 * one. start prepares the folder and a lasting token and raises tokenReceived before it returns,
 * so listeners must be attached earlier. poll does nothing before start succeeds; it then scans
 * when a refresh is due or the interval has passed, and deliver removes each file or sets it
 * aside.
 */
#include "platform/services/folder_push_messaging.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "engine/json_text.h"

namespace lumora {

namespace {

// A message is small: title, body and a few keys of data.
constexpr std::uintmax_t kMaxMessageBytes = 16u << 10;

// A file that cannot be opened gives an empty string, which start relies on when there is no token
// yet.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<PushMessage> parsePushMessage(const std::string& text, std::string& error) {
  auto json = parseJsonText(text, error);
  if (!json) return std::nullopt;
  if (!json->is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  PushMessage m;
  // A missing or null key leaves its field empty and is no error; a value of any other type than
  // text rejects the whole message.
  for (const char* key : {"title", "body"}) {
    auto it = json->find(key);
    if (it == json->end() || it->is_null()) continue;
    if (!it->is_string()) {
      error = std::string("'") + key + "' is not text";
      return std::nullopt;
    }
    (key[0] == 't' ? m.title : m.body) = it->get<std::string>();
  }
  if (auto data = json->find("data"); data != json->end() && !data->is_null()) {
    if (!data->is_object()) {
      error = "'data' is not an object";
      return std::nullopt;
    }
    for (auto it = data->begin(); it != data->end(); ++it) {
      if (!it->is_string()) {
        error = "'data." + it.key() + "' is not text";
        return std::nullopt;
      }
      m.data[it.key()] = it->get<std::string>();
    }
  }
  return m;
}

FolderPushMessaging::FolderPushMessaging(Logger& log, std::filesystem::path folder)
    : log_(log), folder_(std::move(folder)) {}

bool FolderPushMessaging::start(std::string& error) {
  started_ = true;
  // A game kept in memory has no folder to receive in.
  if (folder_.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    started_ = false;
    error = "cannot create " + folder_.string() + ": " + ec.message();
    return false;
  }
  std::filesystem::path tokenFile = folder_ / "token";
  std::string token = readAll(tokenFile);
  // Only the length is checked, so a missing or truncated token is replaced while one of 32
  // characters is kept across runs.
  if (token.size() != 32) {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    token.clear();
    for (int i = 0; i < 32; ++i) token += kHex[rd() % 16];
    std::ofstream(tokenFile, std::ios::binary | std::ios::trunc) << token;
  }
  // Makes the first poll scan at once instead of after an interval.
  due_ = true;
  tokenReceived.raise(token);
  return true;
}

void FolderPushMessaging::poll() {
  if (!started_ || folder_.empty()) return;
  auto now = std::chrono::steady_clock::now();
  if (!due_ && now < next_) return;
  due_ = false;
  next_ = now + kInterval;
  std::error_code ec;
  // The paths are collected first because deliver renames and removes files, which should not
  // happen under a running directory iterator.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".json")
      files.push_back(entry.path());
  // Directory order is unspecified, so sorting fixes the delivery order. It compares text: 10.json
  // comes before 9.json.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) deliver(file);
}

void FolderPushMessaging::deliver(const std::filesystem::path& file) {
  std::error_code ec;
  std::string error;
  std::optional<PushMessage> message;
  // A message of exactly 16384 bytes still passes. On failure file_size returns the largest value,
  // so a file whose size cannot be read is refused as well.
  if (std::filesystem::file_size(file, ec) > kMaxMessageBytes || ec)
    error = "larger than 16 KiB";
  else
    message = parsePushMessage(readAll(file), error);
  if (!message) {
    std::filesystem::path aside = file;
    // The name then ends in .json.bad, which poll no longer matches, so a bad file is reported
    // once and stays for inspection.
    aside += ".bad";
    std::filesystem::rename(file, aside, ec);
    log_.warning("Push message " + file.filename().string() + " not delivered: " + error);
    return;
  }
  // Removed before the event, so a listener that ends the game does not cause the same message to
  // arrive again in the next run.
  std::filesystem::remove(file, ec);
  messageReceived.raise(*message);
}

}  // namespace lumora
