/*
 * Drives the notification manager through its start, push messages, deep links, taps on local
 * notifications and the permission question. Events are raised on the scripted services, and the
 * outcome is read from the active scene, the preferences, the log and what the services recorded.
 * A link takes one of two routes: followed while the game has focus, it can reach its own scene,
 * while one that waited for focus leads to the lobby unless it is a store or web link. Tests go to
 * the Shop first where a move to the lobby must be visible.
 */
#include <gtest/gtest.h>

#include "notification_fixture.h"

namespace lumora::testing {
namespace {

using NotificationManagerTest = NotificationFixture;
using std::chrono::minutes;

TEST_F(NotificationManagerTest, StartRegistersTheChannelStartsPushAndAsksForThePermission) {
  launch();
  ASSERT_EQ(local->channels.size(), 1u);
  const NotificationChannel& c = local->channels[0];
  EXPECT_EQ(c.id, "reward_notifications");
  EXPECT_EQ(c.name, "Reward Notifications");
  EXPECT_EQ(c.description, "Notifies when free spin is ready");
  EXPECT_EQ(c.importance, NotificationChannel::Importance::High);
  EXPECT_TRUE(c.lights && c.vibration && !c.showBadge && !c.bypassDoNotDisturb);
  EXPECT_EQ(push->starts, 1);
  EXPECT_EQ(lines("Push messaging initialized."), 1);
  // The manager's own request and the requester's first-start question.
  EXPECT_EQ(permissions->requests.size(), 2u);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(NotificationManagerTest, PushThatCannotStartIsAnErrorAndTheGameGoesOn) {
  // Set before launch, because push is started during it.
  push->failure = "no inbox";
  launch();
  EXPECT_TRUE(logs.contains(LogLevel::Error, "Failed to initialize push messaging: no inbox"));
  goTo("Shop");
  EXPECT_EQ(scene(), "Shop");
}

// With the game in focus the level is taken from the link and kept as text for the game scene, and
// nothing is left pending.
TEST_F(NotificationManagerTest, AGameLinkInFocusStoresTheLevelAndOpensTheGameScene) {
  launch();
  goTo("Shop");
  message({{"deep_link", "yourapp://play?level=7"}});
  step();
  EXPECT_EQ(scene(), "GameScene");
  EXPECT_EQ(engine.prefs().getString("LoadLevel"), "7");
  EXPECT_TRUE(manager->pendingDeepLink.empty());
  EXPECT_EQ(lines("Message data:"), 1);
  EXPECT_EQ(lines("deep_link: yourapp://play?level=7"), 1);
  EXPECT_EQ(lines("Deep link received: yourapp://play?level=7"), 1);
  EXPECT_EQ(lines("Handling internal deep link: yourapp://play?level=7"), 1);
}

TEST_F(NotificationManagerTest, AGameLinkInTheBackgroundWaitsForFocusAndThenOpensTheLobby) {
  launch();
  goTo("Shop");
  // Losing focus makes the manager park the next link in pendingDeepLink instead of following it.
  engine.appFocus(false);
  EXPECT_TRUE(manager->IsAppInBackground());
  message({{"deep_link", "yourapp://play?level=7"}});
  step();
  EXPECT_EQ(scene(), "Shop");
  EXPECT_EQ(manager->pendingDeepLink, "yourapp://play?level=7");

  engine.appFocus(true);
  step();
  EXPECT_EQ(lines("App focused with pending deep link: yourapp://play?level=7"), 1);
  EXPECT_EQ(lines("Handling deep link immediately: yourapp://play?level=7"), 1);
  EXPECT_EQ(lines("Opening scene from notification: Game_Lobby"), 1);
  EXPECT_EQ(scene(), "Game_Lobby");
  // The route taken at focus does not read the level, so the same link that opens GameScene in the
  // test above stores nothing here.
  EXPECT_FALSE(engine.prefs().hasKey("LoadLevel"));
  EXPECT_TRUE(manager->pendingDeepLink.empty());
  // Coming back into focus also asks the push service once for new messages.
  EXPECT_EQ(push->refreshes, 1);
}

TEST_F(NotificationManagerTest, APendingLinkIsFollowedOnTheFirstFrame) {
  // Loads the scene directly, because launch would already run the first frame and the link has to
  // be pending before it. Instance is set as soon as the scene is loaded.
  ASSERT_TRUE(engine.loadSceneNow(0));
  NotificationManager::Instance->pendingDeepLink = "yourapp://promo";
  step();
  step();
  EXPECT_EQ(scene(), "PromoScreen");
  EXPECT_TRUE(NotificationManager::Instance->pendingDeepLink.empty());
}

TEST_F(NotificationManagerTest, DeepLinkIsPreferredOverClickAction) {
  launch();
  // The map sorts click_action ahead of deep_link, so taking the first link found would open the
  // promo screen. The second message has no deep_link and falls back to click_action.
  message({{"click_action", "yourapp://promo"}, {"deep_link", "yourapp://play?level=3"}});
  step();
  EXPECT_EQ(scene(), "GameScene");
  EXPECT_EQ(engine.prefs().getString("LoadLevel"), "3");

  message({{"click_action", "yourapp://promo"}, {"campaign", "w"}});
  step();
  EXPECT_EQ(scene(), "PromoScreen");
}

TEST_F(NotificationManagerTest, DataWithoutALinkAndNotificationsAreShownOneSecondLater) {
  launch();
  goTo("Shop");
  message({{"campaign", "spring"}}, "Hi\nthere", "Come back");
  step();
  EXPECT_EQ(scene(), "Shop");
  // The log shows the line break escaped as \x0a, which keeps one message on one line; the
  // notification below keeps the real break.
  EXPECT_EQ(lines("Notification received - Title: Hi\\x0athere, Body: Come back"), 1);
  EXPECT_EQ(lines("campaign: spring"), 1);
  EXPECT_EQ(lines("Deep link received: yourapp://promo"), 0);
  ASSERT_EQ(local->scheduled.size(), 1u);
  const LocalNotification& n = local->scheduled[0].notification;
  EXPECT_EQ(n.title, "Hi\nthere");
  // Exact equality works because stepping a frame does not move the fake clock.
  EXPECT_EQ(n.fireTime, clock->utcNow() + std::chrono::seconds(1));
  EXPECT_TRUE(n.intentData.empty());
  EXPECT_EQ(n.smallIcon, "icon_small");
  EXPECT_EQ(n.largeIcon, "icon_0");
}

// One row of the link tables: what is followed and what must come of it. Null in opened means that
// nothing may be opened outside the game.
struct LinkCase {
  const char* link;
  const char* opened;  // the link opened outside the game, or null
  const char* scene;   // the scene afterwards
  const char* track;   // the tracked link type, or null
};

TEST_F(NotificationManagerTest, LinkRules) {
  const LinkCase cases[] = {
      {"https://play.google.com/store/apps/details?id=x",
       "https://play.google.com/store/apps/details?id=x", "Shop", "app_store_update"},
      {"https://apps.apple.com/app/id1", "https://apps.apple.com/app/id1", "Shop",
       "app_store_update"},
      {"https://lumora.example/update-notes", "https://lumora.example/update-notes", "Shop",
       "app_store_update"},
      {"http://lumora.example/news", "http://lumora.example/news", "Shop", "web_link"},
      {"yourapp://promo", nullptr, "PromoScreen", nullptr},
      {"yourapp://somewhere", nullptr, "Game_Lobby", nullptr},
      {"lobby", nullptr, "Game_Lobby", nullptr},
      // Only absolute http and https links leave the game.
      {"yourapp://update", nullptr, "Game_Lobby", nullptr},
      {"mailto:update@lumora.example", nullptr, "Game_Lobby", nullptr},
      {"file:///etc/passwd?http", nullptr, "Game_Lobby", nullptr},
      {"--help=http://x", nullptr, "Game_Lobby", nullptr},
      {"https:///update", nullptr, "Game_Lobby", nullptr},
      {"https://lumora.example/a b", nullptr, "Game_Lobby", nullptr},
  };
  launch();
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link);
    // Each row starts from the Shop, so that both staying there and moving to the lobby can be
    // told apart.
    goTo("Shop");
    // The log is emptied for each row, but the list of opened links keeps growing, so its size is
    // noted before the link is followed.
    logs.clear();
    std::size_t opened = links->opened().size();
    manager->HandleDeepLink(c.link);
    step();
    EXPECT_EQ(lines(std::string("Handling deep link: ") + c.link), 1);
    if (c.opened) {
      ASSERT_EQ(links->opened().size(), opened + 1);
      EXPECT_EQ(links->opened().back(), c.opened);
    } else {
      EXPECT_EQ(links->opened().size(), opened);
    }
    EXPECT_EQ(scene(), c.scene);
    EXPECT_EQ(lines(std::string("Link clicked - Type: ") + (c.track ? c.track : "")),
              c.track ? 1 : 0);
  }
}

// Covers the route used when focus returns. The promo link goes to the lobby here, not to
// PromoScreen as in LinkRules, and web links are opened without being tracked.
TEST_F(NotificationManagerTest, FollowingALinkAtFocusOpensStoreAndWebLinksAndElseTheLobby) {
  launch();
  for (const LinkCase& c :
       {LinkCase{"https://itunes.apple.com/app/id1", "https://itunes.apple.com/app/id1", "Shop",
                 nullptr},
        LinkCase{"https://lumora.example/news", "https://lumora.example/news", "Shop", nullptr},
        LinkCase{"yourapp://promo", nullptr, "Game_Lobby", nullptr}}) {
    SCOPED_TRACE(c.link);
    goTo("Shop");
    std::size_t opened = links->opened().size();
    manager->HandleDeepLinkImmediately(c.link);
    step();
    EXPECT_EQ(links->opened().size(), opened + (c.opened ? 1 : 0));
    EXPECT_EQ(scene(), c.scene);
  }
  // The log is not cleared between the rows, so this covers all three.
  EXPECT_EQ(lines("Link clicked - Type: web_link"), 0);
}

TEST_F(NotificationManagerTest, AnEmptyOrUnparsableLevelDoesNothing) {
  launch();
  goTo("Shop");
  // In order: an empty value, an escape that is not hexadecimal, one cut short, a space that makes
  // the link invalid, no query at all, and a parameter whose name merely begins with "level". None
  // may store a level or change the scene.
  for (const char* link :
       {"yourapp://play?level=", "yourapp://play?level=%zz", "yourapp://play?level=%4",
        "yourapp://play level?level=7", "yourapp://level", "yourapp://play?levels=2"}) {
    SCOPED_TRACE(link);
    manager->HandleInternalDeepLink(link);
    step();
    EXPECT_EQ(scene(), "Shop");
    EXPECT_FALSE(engine.prefs().hasKey("LoadLevel"));
  }
  EXPECT_EQ(lines("Opening scene from notification: Game_Lobby"), 0);
}

TEST_F(NotificationManagerTest, ExtractParameterDecodesTheQuery) {
  using M = NotificationManager;
  // Both %20 and + become a space and the fragment is cut off, so "12%20b+c#frag" gives "12 b c".
  EXPECT_EQ(M::ExtractParameter("yourapp://x?a=1&level=12%20b+c#frag", "level"), "12 b c");
  // A name without a value gives an empty string, while an absent name gives nullopt. So does text
  // that is not a valid link, even if it contains level=1, as the last two checks show.
  EXPECT_EQ(M::ExtractParameter("yourapp://x?level", "level"), "");
  EXPECT_EQ(M::ExtractParameter("yourapp://x?a=1", "level"), std::nullopt);
  EXPECT_EQ(M::ExtractParameter("no scheme?level=1", "level"), std::nullopt);
  EXPECT_EQ(M::ExtractParameter("yourapp://x?level=1\n", "level"), std::nullopt);
}

TEST_F(NotificationManagerTest, AReminderTappedInTheLobbyLoadsNothingAndInTheShopTheLobby) {
  launch();
  goTo("Game_Lobby");
  local->tap("OpenApp");
  step();
  EXPECT_EQ(lines("Local notification clicked with data: OpenApp"), 1);
  // The tap was handled, as its log line shows, but the lobby is already active and is not loaded
  // again.
  EXPECT_EQ(lines("Opening scene from notification: Game_Lobby"), 0);

  goTo("Shop");
  local->tap("OpenApp");
  step();
  EXPECT_EQ(lines("Opening scene from notification: Game_Lobby"), 1);
  EXPECT_EQ(scene(), "Game_Lobby");

  goTo("Shop");
  // A tap without data is ignored, so the Shop stays.
  local->tap("");
  step();
  EXPECT_EQ(scene(), "Shop");
}

TEST_F(NotificationManagerTest, AReminderThatStartedTheGameOpensTheLobby) {
  // Stands for the data of the notification that started the game, so it must be set before the
  // manager starts.
  local->launch = "OpenApp";
  launch();
  step();
  EXPECT_EQ(lines("Local notification clicked with data: OpenApp"), 1);
  EXPECT_EQ(scene(), "Game_Lobby");
}

TEST_F(NotificationManagerTest, TwoWheelSpinsLeaveOneReminderAnHourAfterTheSecond) {
  // With a zone two hours off, a fire time mixed up with local time would miss the check below by
  // 120 minutes.
  clock->setOffset(minutes(120));
  launch();
  // Each call cancels everything before it schedules. The first reminder is due at minute 60, the
  // second, made at minute 10, at minute 70, and just the latter remains.
  manager->ScheduleFreeSpinReminder();
  clock->advance(minutes(10));
  manager->ScheduleFreeSpinReminder();
  ASSERT_EQ(local->scheduled.size(), 1u);
  EXPECT_EQ(local->cancels, 2);
  EXPECT_EQ(lines("All notifications canceled."), 2);
  const auto& [channel, n] = local->scheduled[0];
  EXPECT_EQ(channel, "reward_notifications");
  // A moment, an hour from now whatever the zone.
  EXPECT_EQ(n.fireTime, clock->utcNow() + minutes(60));
  EXPECT_EQ(n.title, "Your Free Spin is Ready!");
  EXPECT_EQ(n.text, "Come back and spin the wheel for your reward!");
  EXPECT_EQ(n.intentData, "OpenApp");
  EXPECT_TRUE(n.autoDismiss);
}

// The manager in Instance stays the working one. A later one takes itself away without starting
// push or registering the channel again, so no message is handled twice.
TEST_F(NotificationManagerTest, ASecondManagerRemovesItselfAndTheFirstHandlesEachMessageOnce) {
  launch();
  SceneObject& second = engine.createObject("NotificationManager");
  second.addComponent<NotificationManager>();
  step();
  EXPECT_EQ(NotificationManager::Instance.get(), manager);
  EXPECT_EQ(push->starts, 1);
  EXPECT_EQ(local->channels.size(), 1u);
  message({{"k", "v"}});
  EXPECT_EQ(lines("Push message received."), 1);

  // Gone, it hears nothing more.
  manager->object().destroy();
  // The destruction shows after a frame. From then on the fixture's manager pointer is dead, so
  // the checks go through Instance and the services.
  step();
  EXPECT_EQ(NotificationManager::Instance.get(), nullptr);
  EXPECT_EQ(push->stops, 1);
  message({{"k", "v"}});
  local->tap("OpenApp");
  EXPECT_EQ(lines("Push message received."), 1);
  EXPECT_EQ(lines("Local notification clicked with data: OpenApp"), 0);
}

TEST_F(NotificationManagerTest, ATokenIsSavedButNotLogged) {
  launch();
  push->tokenReceived.raise("secret-token-1");
  EXPECT_EQ(manager->GetPushToken(), "secret-token-1");
  // Searches inside each line rather than comparing whole lines, since the token could sit in a
  // longer message.
  for (const auto& l : logs.lines()) EXPECT_EQ(l.text.find("secret-token-1"), std::string::npos);
}

TEST_F(NotificationManagerTest, ThePermissionIsAskedOnceAcrossStartsAndManuallyAgain) {
  launch();
  // The flag is stored although the scripted answer was a refusal: it records that the question
  // was put, not its outcome.
  EXPECT_EQ(engine.prefs().getInt("NotificationPermissionAsked"), 1);
  EXPECT_EQ(lines("android.permission.POST_NOTIFICATIONS denied."), 1);
  auto* requester = manager->object().getComponent<NotificationPermissionRequester>();
  ASSERT_NE(requester, nullptr);
  // The automatic question stops at the stored flag, whereas the manual requests below ask again
  // regardless of it.
  requester->AskForNotificationPermission(false);
  EXPECT_EQ(lines("Notification permission already asked."), 1);

  permissions->answer = PermissionResult::DeniedForGood;
  requester->RequestNotificationPermissionManually();
  EXPECT_EQ(lines("Manual notification permission request triggered."), 1);
  EXPECT_EQ(lines("android.permission.POST_NOTIFICATIONS denied and don't ask again."), 1);
  permissions->answer = PermissionResult::Granted;
  // Of these two calls the first gets the permission and the second finds it already granted,
  // hence one log line of each kind.
  requester->RequestNotificationPermissionManually();
  requester->RequestNotificationPermissionManually();
  EXPECT_EQ(lines("android.permission.POST_NOTIFICATIONS granted."), 1);
  EXPECT_EQ(lines("Notification permission already granted."), 1);
}

TEST_F(NotificationManagerTest, TheRequesterDoesNotAskAtAStartAfterItHasAsked) {
  // The flag stands for a question put at an earlier start. The permission is granted as well, so
  // that the manager's own request has no reason to appear in the list either.
  engine.prefs().setInt("NotificationPermissionAsked", 1);
  permissions->grantedNames.insert("android.permission.POST_NOTIFICATIONS");
  launch();
  EXPECT_TRUE(permissions->requests.empty());
}

}  // namespace
}  // namespace lumora::testing
