/*
 * Holds scheduled notifications in pending_ and mirrors that list to a JSON file after each
 * change. The constructor loads the file, and send appends to the list. poll moves what is due out
 * of it, drops what is too late or not allowed, and passes the rest to the display. Shown
 * notifications stay in onScreen_ under the display's handle, so that a tap can be traced back to
 * its intent data. Nothing fires between polls, so poll has to be called regularly.
 */
#include "platform/services/scheduled_notifications.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "engine/json_text.h"
#include "platform/services/links.h"

namespace lumora {

namespace {

using Millis = std::chrono::milliseconds;

// Far beyond any real schedule; a damaged file is not read whole into memory.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

std::string momentText(SystemTime t) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(t));
}

nlohmann::json toJson(const LocalNotification& n) {
  return {{"title", n.title},
          {"text", n.text},
          {"smallIcon", n.smallIcon},
          {"largeIcon", n.largeIcon},
          {"fireTimeMs", std::chrono::duration_cast<Millis>(n.fireTime.time_since_epoch()).count()},
          {"autoDismiss", n.autoDismiss},
          {"intentData", n.intentData}};
}

// Title, text and an integer fire time are required; without one of them the entry is rejected.
// Icons and intent data fall back to empty strings.
std::optional<LocalNotification> fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto text = [&j](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto fire = j.find("fireTimeMs");
  if (fire == j.end() || !fire->is_number_integer()) return std::nullopt;
  LocalNotification n;
  auto title = text("title"), body = text("text");
  if (!title || !body) return std::nullopt;
  n.title = *title;
  n.text = *body;
  n.smallIcon = text("smallIcon").value_or("");
  n.largeIcon = text("largeIcon").value_or("");
  n.intentData = text("intentData").value_or("");
  n.fireTime = SystemTime(Millis(fire->get<long long>()));
  auto dismiss = j.find("autoDismiss");
  // Only an explicit false turns this off; a missing or non-boolean value counts as true.
  n.autoDismiss = dismiss == j.end() || !dismiss->is_boolean() || dismiss->get<bool>();
  return n;
}

}  // namespace

ScheduledNotifications::ScheduledNotifications(const Clock& clock, Logger& log,
                                               std::filesystem::path file,
                                               std::unique_ptr<NotificationDisplay> display)
    : clock_(clock), log_(log), file_(std::move(file)), display_(std::move(display)) {
  // The display knows a notification only by its handle; activated looks up the rest in onScreen_.
  display_->activated = [this](std::uint32_t handle) { activated(handle); };
  load();
}

void ScheduledNotifications::registerChannel(const NotificationChannel& channel) {
  channels_[channel.id] = channel;
}

void ScheduledNotifications::send(const std::string& channelId,
                                  const LocalNotification& notification) {
  // An empty channel id skips the check. The id serves only this warning and is not stored with
  // the notification.
  if (!channelId.empty() && !channels_.count(channelId))
    log_.warning("Notification channel " + printableLink(channelId) +
                 " was never registered; the notification is sent anyway");
  pending_.push_back(notification);
  save();
}

void ScheduledNotifications::cancelAll() {
  pending_.clear();
  save();
  for (const auto& [handle, n] : onScreen_) display_->close(handle);
  onScreen_.clear();
}

std::optional<std::string> ScheduledNotifications::takeLaunchIntent() {
  // Hands the data out once; a second call returns nullopt until a new intent is set.
  return std::exchange(launchIntent_, std::nullopt);
}

void ScheduledNotifications::poll() {
  display_->poll();
  const SystemTime now = clock_.utcNow();
  // Due entries are collected first, so pending_ is no longer being walked when the display and
  // the permission callback run.
  std::vector<LocalNotification> due;
  std::erase_if(pending_, [&](const LocalNotification& n) {
    if (n.fireTime > now) return false;
    due.push_back(n);
    return true;
  });
  if (due.empty()) return;
  // Saved before showing, so a run that stops midway does not show the same notifications again at
  // the next start.
  save();
  for (const LocalNotification& n : due) {
    // With a fire time of 12:00:00, a poll at 13:00:00 still shows it, but one at 13:00:01 drops
    // it.
    if (now - n.fireTime > kGrace) {
      log_.info(fmt::format("Dropped the notification \"{}\" due at {}: more than an hour late",
                            printableLink(n.title), momentText(n.fireTime)));
      continue;
    }
    if (allowed_ && !allowed_()) {
      log_.info("Notification not shown, as the player has not allowed notifications: " +
                printableLink(n.title));
      continue;
    }
    // A zero handle is not tracked, so neither a tap nor cancelAll can reach that notification
    // later.
    if (std::uint32_t handle = display_->show(n)) onScreen_[handle] = n;
  }
}

void ScheduledNotifications::activated(std::uint32_t handle) {
  auto it = onScreen_.find(handle);
  if (it == onScreen_.end()) return;
  // Copied because the erase below destroys the entry, while the event still needs the data.
  std::string data = it->second.intentData;
  if (it->second.autoDismiss) {
    display_->close(handle);
    onScreen_.erase(it);
  }
  tapped.raise(data);
}

void ScheduledNotifications::load() {
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  auto size = std::filesystem::file_size(file_, ec);
  std::string problem;
  if (ec || size > kMaxFileBytes) {
    problem = ec ? ec.message() : "larger than 1 MiB";
  } else {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto json = parseJsonText(text.str(), problem);
    if (json && json->is_object() && json->contains("pending") && (*json)["pending"].is_array()) {
      for (const auto& item : (*json)["pending"]) {
        if (auto n = fromJson(item))
          pending_.push_back(*n);
        else
          log_.warning("Skipped a damaged entry of " + file_.string());
      }
      return;
    }
    if (json) problem = "no list of pending notifications";
  }
  // Kept aside rather than overwritten, so that nothing is lost unseen.
  std::filesystem::path aside = file_;
  // Appended to the whole name: a.json becomes a.json.bad. The schedule then starts empty.
  aside += ".bad";
  std::filesystem::rename(file_, aside, ec);
  log_.error("Cannot read the scheduled notifications " + file_.string() + ": " + problem +
             "; moved aside to " + aside.string());
}

void ScheduledNotifications::save() {
  if (file_.empty()) return;
  nlohmann::json list = nlohmann::json::array();
  for (const LocalNotification& n : pending_) list.push_back(toJson(n));
  nlohmann::json doc = {{"pending", list}};
  std::filesystem::path tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << "\n";
    // Flushed before the check, so that a failure to write buffered data shows up here and the
    // previous file is left in place.
    out.flush();
    if (!out) {
      log_.error("Cannot write the scheduled notifications to " + tmp.string());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file_, ec);
  if (ec)
    log_.error("Cannot write the scheduled notifications to " + file_.string() + ": " +
               ec.message());
}

}  // namespace lumora
