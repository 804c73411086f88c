/*
 * Turns reminder taps, push messages and game links into scene loads, links opened outside the
 * game or notifications on the device. onCreate subscribes to whichever services are installed,
 * and onDestroy undoes that. HandleDeepLink is the centre: it sorts a link into store, web or
 * in-game and hands it to the matching method. A link that cannot be followed yet waits in a
 * string: pendingDeepLink holds one until the game has focus, launchLink_ until the start-up scene
 * has been left. A duplicate instance leaves live_ false and makes no subscriptions.
 */
#include "notifications/notification_manager.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "engine/engine.h"
#include "platform/services/consent_permissions.h"
#include "platform/services/links.h"

namespace lumora {

namespace {

// OpenApp both loads this scene and compares the active scene's name with it, so it must match the
// scene's registered name exactly.
constexpr const char* kLobbyScene = "Game_Lobby";
// Matched with starts_with, which is case-sensitive, unlike the http and https prefixes in
// leavesTheGame.
constexpr const char* kGameScheme = "yourapp://";

// Log lines carry outside text (push titles, links): control characters are
// written out so that a message cannot forge lines.
std::string p(std::string_view text) {
  return printableLink(text);
}

// The size test comes first because std::equal walks the whole prefix and would read past the end
// of a shorter text.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values other than EOF, and a plain char above
           // 127 may be negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so callers test for a
// negative result before using it.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters a URI may hold as they are (RFC 3986), '%' escapes aside.
bool uriCharacter(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Percent-decoding of a query part, '+' read as a space; nothing when an
// escape is broken.
std::optional<std::string> decodeQueryPart(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      // Both digits must exist: for "%4" at i = 0, i + 2 is 2 and equals the size, so the escape
      // is cut short and the whole part is refused.
      if (i + 2 >= in.size()) return std::nullopt;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For "%41" this gives 4 * 16 + 1 = 65, the letter 'A'. The loop's own ++i then skips the
      // '%', and the line below skips the two digits.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// An absolute URI: a scheme, then only URI characters and whole escapes.
bool parsesAsUri(std::string_view url) {
  std::size_t colon = url.find(':');
  // Also rejects an empty text, which has no colon, so reading url[0] below is within bounds.
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  // Checks the rest character by character without splitting it into host, path and query. A
  // space, a control character or a byte outside ASCII that is not percent-encoded makes the link
  // fail.
  for (std::size_t i = colon + 1; i < url.size(); ++i) {
    if (url[i] == '%') {
      if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) return false;
      i += 2;
    } else if (!uriCharacter(url[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The first instance to get here becomes Instance and outlives scene changes. A later one destroys
// its own object and returns before subscribing, so each event is handled once. An Instance whose
// object is already destroyed does not count as live and is replaced.
void NotificationManager::onCreate() {
  if (NotificationManager* live = Instance.get();
      live && live != this && !live->object().isDestroyed()) {
    object().destroy();
    return;
  }
  Instance = this;
  live_ = true;
  engine().keepAcrossScenes(object());

  // Each service is optional. Its pointer is remembered together with the subscription token,
  // because onDestroy needs both to unsubscribe.
  Services& services = engine().services();
  if (auto* local = services.find<LocalNotifications>()) {
    // The channel is registered before anything is sent, as ScheduleSpinNotification and
    // ShowLocalNotification both send to ChannelId.
    NotificationChannel channel;
    channel.id = ChannelId;
    channel.name = "Reward Notifications";
    channel.description = "Notifies when free spin is ready";
    channel.importance = NotificationChannel::Importance::High;
    channel.lights = true;
    channel.vibration = true;
    local->registerChannel(channel);
    local_ = local;
    tapSub_ =
        local->tapped.add([this](const std::string& data) { OnLocalNotificationTapped(data); });
  } else {
    engine().log().warning("No local notification service: reminders are not shown");
  }

  if (auto* push = services.find<PushMessaging>()) {
    push_ = push;
    // Both handlers are added before start, so a token or message that arrives while the service
    // starts already has a listener.
    tokenSub_ = push->tokenReceived.add([this](const std::string& t) { OnTokenReceived(t); });
    messageSub_ = push->messageReceived.add([this](const PushMessage& m) { OnMessageReceived(m); });
    std::string error;
    if (push->start(error))
      engine().log().info("Push messaging initialized.");
    else
      engine().log().error("Failed to initialize push messaging: " + p(error));
  } else {
    // A platform without push (a test, a bare engine) is not a failure.
    engine().log().warning("Push messaging is not available: no push messaging service");
  }

  if (auto* links = services.find<GameLinks>()) {
    gameLinks_ = links;
    linkSub_ = links->received.add([this](const std::string& l) { OnGameLinkReceived(l); });
  }

  // The answer is ignored and the callback captures nothing, so it may arrive after this object is
  // gone.
  if (auto* permissions = services.find<Permissions>();
      permissions && !permissions->granted(kNotificationPermission))
    permissions->request(kNotificationPermission, [](PermissionResult) {});
}

// A duplicate that removed itself in onCreate has live_ false and nothing to undo. For the live
// one, the handlers capture this, so they have to be removed before the object goes away.
void NotificationManager::onDestroy() {
  if (!live_) return;
  Services& services = engine().services();
  // Only from services still installed: a test may have replaced them.
  if (push_ && services.find<PushMessaging>() == push_) {
    push_->tokenReceived.remove(tokenSub_);
    push_->messageReceived.remove(messageSub_);
    push_->stop();
  }
  if (local_ && services.find<LocalNotifications>() == local_) local_->tapped.remove(tapSub_);
  if (gameLinks_ && services.find<GameLinks>() == gameLinks_) gameLinks_->received.remove(linkSub_);
  // Cleared only if it still points here, so that a successor which has already taken over keeps
  // its place.
  if (Instance.get() == this) Instance.reset();
  live_ = false;
}

void NotificationManager::onFirstFrame() {
  if (!live_) return;
  // Picks up the tap that started the game, which came before onCreate could subscribe to tapped.
  // The pointer comparison avoids calling a service that has been replaced since.
  if (local_ && engine().services().find<LocalNotifications>() == local_)
    if (auto data = local_->takeLaunchIntent()) OnLocalNotificationTapped(*data);
  if (gameLinks_ && engine().services().find<GameLinks>() == gameLinks_)
    if (auto link = gameLinks_->takeLaunchLink()) launchLink_ = *link;
  // The link is moved out before it is handled, so the field is already empty if handling it leads
  // back here and the link is not followed twice. onFrame and onAppFocus do the same.
  if (!pendingDeepLink.empty()) {
    std::string link = std::exchange(pendingDeepLink, {});
    HandleDeepLink(link);
  }
}

void NotificationManager::onFrame() {
  // The start-up scene goes on to the lobby by itself: a link the game was
  // started with is followed once it has, or the lobby would replace it.
  if (launchLink_.empty() || engine().activeSceneIndex() == 0) return;
  std::string link = std::exchange(launchLink_, {});
  HandleDeepLink(link);
}

// focused_ is updated before the early return because OnMessageReceived and IsAppInBackground read
// it. Gaining focus then follows the link of a push that arrived in the background and refreshes
// the push service.
void NotificationManager::onAppFocus(bool focused) {
  focused_ = focused;
  if (!live_ || !focused) return;
  if (!pendingDeepLink.empty()) {
    std::string link = std::exchange(pendingDeepLink, {});
    engine().log().info("App focused with pending deep link: " + p(link));
    HandleDeepLinkImmediately(link);
  }
  if (auto* push = engine().services().find<PushMessaging>(); push && push == push_)
    push->refresh();
}

// --- reminders ---------------------------------------------------------------

void NotificationManager::ScheduleFreeSpinReminder() {
  // Cancelling has to come first: done after scheduling, it would take the new reminder away too.
  CancelAllNotifications();
  ScheduleSpinReadyNotification(60);
}

void NotificationManager::ScheduleSpinNotification(SystemTime fireTime) {
  auto* local = engine().services().find<LocalNotifications>();
  if (!local) return;
  LocalNotification n;
  n.title = "Your Free Spin is Ready!";
  n.text = "Come back and spin the wheel for your reward!";
  n.smallIcon = "icon_small";
  n.largeIcon = "icon_0";
  n.fireTime = fireTime;
  n.autoDismiss = true;
  // This text comes back through tapped or takeLaunchIntent, and OnLocalNotificationTapped opens
  // the lobby when it finds it.
  n.intentData = IntentKey;
  local->send(ChannelId, n);
  // Rounded down to whole seconds so that no fraction is printed: 10:00:00.9 is logged as
  // 10:00:00. The Z is right because fireTime is UTC.
  engine().log().info(fmt::format("Free spin reminder scheduled for {:%Y-%m-%dT%H:%M:%S}Z",
                                  std::chrono::floor<std::chrono::seconds>(fireTime)));
}

void NotificationManager::ScheduleSpinReadyNotification(int delayMinutes) {
  ScheduleSpinNotification(engine().clock().utcNow() + std::chrono::minutes(delayMinutes));
}

void NotificationManager::CancelAllNotifications() {
  if (auto* local = engine().services().find<LocalNotifications>()) local->cancelAll();
  engine().log().info("All notifications canceled.");
}

void NotificationManager::ShowLocalNotification(const std::string& title, const std::string& body) {
  auto* local = engine().services().find<LocalNotifications>();
  if (!local) return;
  LocalNotification n;
  n.title = title;
  n.text = body;
  n.smallIcon = "icon_small";
  n.largeIcon = "icon_0";
  // Due one second from now, so the fire time still lies ahead when the service receives it.
  n.fireTime = engine().clock().utcNow() + std::chrono::seconds(1);
  n.autoDismiss = true;
  local->send(ChannelId, n);
}

// --- push --------------------------------------------------------------------

void NotificationManager::OnTokenReceived(const std::string& token) {
  // Saved at once, so GetPushToken can return it after a restart, before the service has reported
  // a token again.
  PrefStore& prefs = engine().prefs();
  prefs.setString(engine().settings().pushTokenKey, token);
  prefs.save();
  engine().log().info("Push token received.");
}

void NotificationManager::OnMessageReceived(const PushMessage& message) {
  Logger& log = engine().log();
  log.info("Push message received.");
  // One of the two is enough to show a notification; the missing one is passed on as an empty
  // text. A message with neither carries data alone and shows nothing.
  if (message.title || message.body) {
    std::string title = message.title.value_or(""), body = message.body.value_or("");
    log.info("Notification received - Title: " + p(title) + ", Body: " + p(body));
    ShowLocalNotification(title, body);
  }
  if (message.data.empty()) return;
  log.info("Message data:");
  for (const auto& [key, value] : message.data) log.info(p(key) + ": " + p(value));
  // "deep_link" wins over "click_action" when both are present. With neither key there is nothing
  // to follow.
  std::string link;
  if (auto it = message.data.find("deep_link"); it != message.data.end())
    link = it->second;
  else if (auto click = message.data.find("click_action"); click != message.data.end())
    link = click->second;
  else
    return;
  log.info("Deep link received: " + p(link));
  // Without focus the link stays here until onAppFocus picks it up. There is room for one: a
  // second message in the background replaces the first one's link. With focus it is cleared and
  // followed right away.
  pendingDeepLink = link;
  if (focused_) {
    pendingDeepLink.clear();
    HandleDeepLink(link);
  }
}

// Reached both from the tapped event and from the launch intent in onFirstFrame. Data other than
// IntentKey is logged and otherwise ignored.
void NotificationManager::OnLocalNotificationTapped(const std::string& data) {
  engine().log().info("Local notification clicked with data: " + p(data));
  if (data == IntentKey) OpenApp();
}

// --- links -------------------------------------------------------------------

void NotificationManager::OnGameLinkReceived(const std::string& link) {
  HandleDeepLink(link);
}

bool NotificationManager::isStoreLink(const std::string& link) const {
  // The setting is a list of hosts separated by whitespace, which >> splits. An empty list leaves
  // "update" as the sole sign of a store link.
  std::istringstream hosts(engine().settings().notificationStoreHosts);
  std::string host;
  while (hosts >> host)
    if (link.find(host) != std::string::npos) return true;
  return link.find("update") != std::string::npos;
}

// Decides whether a link may be handed to the system: it needs an http or https scheme in any
// letter case, then a host, then a text that parses as a URI and that linkRefusal does not object
// to. Any other scheme is turned down at once.
bool NotificationManager::leavesTheGame(const std::string& link) const {
  std::string_view rest;
  if (startsWithNoCase(link, "https://"))
    rest = std::string_view(link).substr(8);
  else if (startsWithNoCase(link, "http://"))
    rest = std::string_view(link).substr(7);
  else
    return false;
  // A host must follow, and nothing the link opener would refuse.
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#' &&
         parsesAsUri(link) && !linkRefusal(link);
}

void NotificationManager::HandleDeepLink(const std::string& deepLinkUrl) {
  Logger& log = engine().log();
  log.info("Handling deep link: " + p(deepLinkUrl));
  const bool store = isStoreLink(deepLinkUrl);
  const bool web = !store && deepLinkUrl.find("http") != std::string::npos;
  if ((store || web) && leavesTheGame(deepLinkUrl)) {
    if (store) {
      log.info("Opening app store link: " + p(deepLinkUrl));
      TrackLinkClick("app_store_update");
      OpenAppStoreLink(deepLinkUrl);
    } else {
      log.info("Opening web link: " + p(deepLinkUrl));
      TrackLinkClick("web_link");
      OpenWebLink(deepLinkUrl);
    }
    return;
  }
  if (store || web)
    log.warning("Link kept in the game: only absolute http and https links open outside it: " +
                p(deepLinkUrl));
  if (deepLinkUrl.starts_with(kGameScheme))
    HandleInternalDeepLink(deepLinkUrl);
  else
    OpenApp();
}

// Sorts links as HandleDeepLink does, but without TrackLinkClick.
void NotificationManager::HandleDeepLinkImmediately(const std::string& deepLinkUrl) {
  engine().log().info("Handling deep link immediately: " + p(deepLinkUrl));
  const bool store = isStoreLink(deepLinkUrl);
  const bool web = !store && deepLinkUrl.find("http") != std::string::npos;
  if ((store || web) && leavesTheGame(deepLinkUrl)) {
    if (store)
      OpenAppStoreLink(deepLinkUrl);
    else
      OpenWebLink(deepLinkUrl);
    return;
  }
  OpenApp();
}

void NotificationManager::HandleInternalDeepLink(const std::string& deepLink) {
  engine().log().info("Handling internal deep link: " + p(deepLink));
  // The words are searched for anywhere in the link and "promo" is tested first, so a link holding
  // both opens the promo screen.
  if (deepLink.find("promo") != std::string::npos) {
    engine().loadScene("PromoScreen");
  } else if (deepLink.find("level") != std::string::npos) {
    // A level link without a usable level value changes nothing: no preference is written and no
    // scene is loaded. Otherwise the value is stored as text, before the scene that is to use it
    // loads.
    std::string level = ExtractParameter(deepLink, "level").value_or("");
    if (level.empty()) return;
    engine().prefs().setString("LoadLevel", level);
    engine().loadScene("GameScene");
  } else {
    OpenApp();
  }
}

void NotificationManager::OpenApp() {
  // Loading the lobby again would restart a scene the player is already in.
  if (engine().activeSceneName() == kLobbyScene) return;
  engine().log().info(std::string("Opening scene from notification: ") + kLobbyScene);
  engine().loadScene(kLobbyScene);
}

void NotificationManager::OpenAppStoreLink(const std::string& storeUrl) {
  if (auto* links = engine().services().find<Links>())
    links->open(storeUrl);
  else
    engine().log().warning("No way to open links outside the game: " + p(storeUrl));
}

void NotificationManager::OpenWebLink(const std::string& url) {
  OpenAppStoreLink(url);
}

// Finds the first query parameter with the given name. No value means the link is malformed or the
// name is absent; an empty text means the name is there with nothing after it.
std::optional<std::string> NotificationManager::ExtractParameter(const std::string& url,
                                                                 const std::string& parameter) {
  if (!parsesAsUri(url)) return std::nullopt;
  std::size_t q = url.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::string_view query = std::string_view(url).substr(q + 1);
  // Drops the fragment. Without a '#', find returns npos and substr keeps the whole query.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    // Takes one pair per round: from "a=1&level=7" it cuts "a=1" and leaves "level=7", and the
    // next round empties the query. Stepping over the '&' is skipped for the last pair, which has
    // none after it.
    std::string_view pair = query.substr(0, query.find('&'));
    query = pair.size() < query.size() ? query.substr(pair.size() + 1) : std::string_view();
    std::size_t eq = pair.find('=');
    // Names are decoded before they are compared, so "le%76el" matches "level". For a pair without
    // '=', eq is npos and the whole pair is the name.
    auto key = decodeQueryPart(pair.substr(0, eq));
    if (!key) return std::nullopt;
    if (*key != parameter) continue;
    if (eq == std::string_view::npos) return std::string();
    return decodeQueryPart(pair.substr(eq + 1));
  }
  return std::nullopt;
}

void NotificationManager::TrackLinkClick(const std::string& linkType) {
  engine().log().info("Link clicked - Type: " + linkType);
}

void NotificationManager::TestDeepLink(const std::string& testLink) {
  HandleDeepLink(testLink);
}

std::string NotificationManager::GetPushToken() {
  return engine().prefs().getString(engine().settings().pushTokenKey, "");
}

}  // namespace lumora
