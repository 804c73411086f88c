// The account controller on a scripted backend: what it stores where, what
// each button leaves on the panel, and how it behaves once its scene is gone.
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/pref_store.h"
#include "online/email_submission.h"
#include "online/locale_region.h"
#include "tests/online/online_fixture.h"

namespace lumora {
namespace {

using testing::OnlineTest;

// Fills the login panel and presses its buttons by calling the controller's methods. The backend's
// answers arrive in later frames, so most tests run a few frames before they look.
class BackendControllerTest : public OnlineTest {
 protected:
  // Login and registration share these fields, so a login simply leaves the name empty.
  void fill(const std::string& email, const std::string& password, const std::string& name) {
    field("EmailInput").setText(email);
    field("PasswordInput").setText(password);
    field("UsernameInput").setText(name);
  }
  // Logged in by hand, as a player at the panel would be.
  void loginByHand() {
    openLobby();
    fill("mia@example.com", "secret1", "");
    controller().LoginButton();
    // Gives the login's answer time to arrive.
    frames(2);
    ASSERT_TRUE(BackendController::HasLogedIn);
  }
  bool guestImageShown() {
    return find("Canvas")->findChild("AccountCorner/GuestImage")->shownSelf();
  }
};

TEST_F(BackendControllerTest, FirstStartIsAGuestWithNoLoginAttempt) {
  openLobby();
  EXPECT_EQ(text("AccountCorner/UsernameText"), "Guest");
  EXPECT_EQ(text("LoginPanel/LoginButton/Label"), "Login");
  EXPECT_EQ(backend->count("login"), 0);
  EXPECT_TRUE(guestImageShown());
  // Passes the delay of the first image check, after which a guest must still see the guest image.
  engine.advance(3.5);
  EXPECT_TRUE(controller().initialCheckComplete);
  EXPECT_TRUE(guestImageShown());
}

// The limit is six characters. "äöüßé" has 5 characters but 10 bytes in UTF-8 and is refused,
// which a byte count would let through; "äöüßéñ" has 6 and is sent.
TEST_F(BackendControllerTest, PasswordLengthCountsCharactersNotBytes) {
  struct Case {
    const char* password;
    bool sent;
  } cases[] = {{"12345", false}, {"123456", true}, {"äöüßé", false}, {"äöüßéñ", true}};
  // Refused by the server, so that every case starts without an account.
  backend->failing["register"] = {409, "email_taken", "Taken.", "e-mail in use"};
  for (const Case& c : cases) {
    openLobby();
    // Cleared after the lobby has opened, so that just the calls caused by the button are counted.
    backend->calls.clear();
    fill("a@example.com", c.password, "ann");
    controller().RegisterButton();
    frames(2);
    EXPECT_EQ(backend->count("register"), c.sent ? 1 : 0) << c.password;
    if (!c.sent) {
      EXPECT_EQ(text("LoginPanel/MessageText"), "Password too short!") << c.password;
    }
  }
}

TEST_F(BackendControllerTest, RegistrationPaysOnceAndKeepsThePasswordOutOfPrefsAndLog) {
  // LC_ALL overrides the other locale variables, so the country does not depend on the machine. It
  // is unset again before the first ASSERT of this test, so a failure there cannot leave it behind
  // for others.
  setenv("LC_ALL", "pt_BR.UTF-8", 1);
  openLobby();
  // The reward is checked as a difference, so the balance the player starts with does not matter.
  const int diamonds = DiamondCounter::Instance(engine).Diamonds();
  fill("mia@example.com", "s3cret-pw", "mia");
  controller().RegisterButton();
  frames(3);
  unsetenv("LC_ALL");
  ASSERT_TRUE(backend->registered);
  EXPECT_EQ(backend->registered->country, "BR");
  EXPECT_EQ(backend->registered->displayName, "mia");
  EXPECT_EQ(text("LoginPanel/MessageText"), "Registered and logged in");
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), diamonds + 5);
  EXPECT_EQ(engine.prefs().getInt("FirstRegisterRewardGiven"), 1);
  // The automatic login that follows uses what was just registered.
  ASSERT_EQ(backend->logins.size(), 1u);
  EXPECT_EQ(backend->logins[0],
            std::make_pair(std::string("mia@example.com"), std::string("s3cret-pw")));
  // The password goes to the secure store alone; the preferences hold just the address.
  EXPECT_EQ(secure->get("Password"), "s3cret-pw");
  EXPECT_FALSE(engine.prefs().hasKey("Password"));
  EXPECT_EQ(engine.prefs().getString("Email"), "mia@example.com");
  for (const LogLine& line : capture.lines())
    EXPECT_EQ(line.text.find("s3cret-pw"), std::string::npos);

  // The refusal comes at once, without a frame, and no second call reaches the backend.
  controller().RegisterButton();
  EXPECT_EQ(text("LoginPanel/MessageText"), "You already have registered account: mia@example.com");
  EXPECT_EQ(backend->count("register"), 1);

  // Clearing the credentials makes registering possible again, but the reward is not paid twice:
  // the backend counts two registrations and the balance is still 5 above the start.
  controller().ClearAllCredentials();
  EXPECT_FALSE(secure->has("Password"));
  fill("mia2@example.com", "another1", "mia2");
  controller().RegisterButton();
  frames(3);
  EXPECT_EQ(backend->count("register"), 2);
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), diamonds + 5);
}

// Four ways to log out share one course of checks, with a row for what each leaves behind.
// OnLogout, for instance, leaves the backend client signed in, and LogButton keeps the stored
// password.
TEST_F(BackendControllerTest, EachLogoutLeavesItsOwnState) {
  struct Row {
    const char* name;
    // A pointer to the method lets the loop below press a different button for each row.
    void (BackendController::*op)();
    bool signedIn;         // the backend client afterwards
    int isLogin;           // -1: not touched
    const char* username;  // stored "Username"; nullptr: removed
    const char* password;  // secure "Password"; nullptr: removed
    const char* message;   // nullptr: not touched
    const char* nameLabel;
    bool panelShown;
  } rows[] = {
      {"OnLogout", &BackendController::OnLogout, true, 0, "GUEST", "", "Logged Out", "GUEST",
       false},
      {"LoginOrLogoutButton", &BackendController::LoginOrLogoutButton, false, 0, "Mia", nullptr,
       "Logged out.", "Guest", false},
      {"LogButton", &BackendController::LogButton, false, 1, "Mia", "secret1", nullptr, " ", true},
      {"ClearAllCredentials", &BackendController::ClearAllCredentials, false, 1, nullptr, nullptr,
       "All credentials cleared.", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Pictures that follow the login (DelayedImageActivator) hear of both.
    std::vector<bool> raised;
    // Registered before the login, so that it hears true and then false. The handler refers to
    // this row's vector and must be removed before the vector goes out of scope.
    auto token = BackendController::loggedInChanged.add([&](bool v) { raised.push_back(v); });
    loginByHand();
    EXPECT_EQ(text("LoginPanel/LoginButton/Label"), "Logout");
    engine.advance(3.5);  // the first image check has run
    // A marker no logout writes. If it is still there afterwards, the method left the message
    // alone.
    find("Canvas")->findChild("LoginPanel/MessageText")->getComponent<TextLabel>()->setText("-");
    (controller().*row.op)();
    EXPECT_FALSE(BackendController::HasLogedIn);
    BackendController::loggedInChanged.remove(token);
    EXPECT_EQ(raised, (std::vector<bool>{true, false}));
    EXPECT_EQ(backend->isLoggedIn(), row.signedIn);
    if (row.isLogin >= 0) {
      // The default of -1 makes a missing key fail here, where a default of 0 would pass for a
      // stored 0.
      EXPECT_EQ(engine.prefs().getInt("isLogin", -1), row.isLogin);
    }
    // Null asks for the key to be gone, while a string must match what is stored. The password
    // below follows the same rule.
    if (row.username) {
      EXPECT_EQ(engine.prefs().getString("Username"), row.username);
    } else {
      EXPECT_FALSE(engine.prefs().hasKey("Username"));
    }
    if (row.password) {
      EXPECT_EQ(secure->get("Password"), row.password);
    } else {
      EXPECT_FALSE(secure->has("Password"));
    }
    // The copy in memory has to follow the stored one, or a later login could still use the old
    // password.
    EXPECT_EQ(controller().password, row.password ? row.password : "");
    EXPECT_EQ(text("LoginPanel/MessageText"), row.message ? row.message : "-");
    EXPECT_EQ(text("AccountCorner/UsernameText"), row.nameLabel);
    EXPECT_EQ(text("LoginPanel/LoginButton/Label"), "Login");
    EXPECT_EQ(find("Canvas")->findChild("LoginPanel")->shownSelf(), row.panelShown);
    // LogButton is left out, as the guest image is not part of what this test expects of it.
    if (row.op != &BackendController::LogButton) {
      EXPECT_TRUE(guestImageShown());
    }
    // The next row is a new run.
    for (const auto& root : engine.persistentScene().roots()) root->destroy();
    // Lets the destruction finish before the statics are reset, so that the old controller is gone
    // when the next row starts.
    frames(1);
    testing::resetOnlineStatics();
    engine.prefs().deleteAll();
    // The secure store is separate from the preferences and is not emptied by deleteAll.
    secure->remove("Password");
  }
}

TEST_F(BackendControllerTest, AProfileWithoutNameOrLocationGivesAGuestName) {
  // The login succeeds with an id but an empty profile, so the name must fall back to "Guest" and
  // the country code to nothing.
  backend->loginResult = {"P-1", {}};
  loginByHand();
  EXPECT_EQ(text("AccountCorner/UsernameText"), "Guest");
  EXPECT_EQ(BackendController::cc, "");
  EXPECT_EQ(engine.prefs().getString("Username"), "Guest");
  EXPECT_EQ(engine.prefs().getInt("isLogin"), 1);
  EXPECT_EQ(text("LoginPanel/MessageText"), "Logged in!");
}

// Stored credentials make the lobby log in by itself when it opens. Once the server refuses them,
// later lobbies do not try again, but the credentials stay stored.
TEST_F(BackendControllerTest, RememberedCredentialsLogInOnceUntilTheyAreRefused) {
  engine.prefs().setString("Email", "mia@example.com");
  engine.prefs().setString("Username", "Mia");
  secure->set("Password", "secret1");
  openLobby();
  ASSERT_EQ(backend->count("login"), 1);
  EXPECT_TRUE(BackendController::HasLogedIn);
  EXPECT_EQ(text("LoginPanel/LoginButton/Label"), "Logout");
  EXPECT_EQ(BackendController::cc, "DE");

  // The password changed elsewhere: the server refuses it.
  backend->failing["login"] = {401, "invalid_credentials",
                               "The e-mail address or password is incorrect.",
                               "no account matches"};
  openLobby();
  EXPECT_EQ(backend->count("login"), 2);
  EXPECT_EQ(text("LoginPanel/MessageText"), "The e-mail address or password is incorrect.");
  // Two more lobbies leave the count at 2: one successful login and one refused.
  openLobby();
  openLobby();
  EXPECT_EQ(backend->count("login"), 2);
  EXPECT_EQ(secure->get("Password"), "secret1");
  EXPECT_EQ(engine.prefs().getString("Email"), "mia@example.com");
}

// The shared controller lives on when its lobby is unloaded, while its labels and fields do not.
// Late answers and later calls must cope with widgets that are gone.
TEST_F(BackendControllerTest, TheSharedControllerOutlivesItsLobbyWithoutTouchingItsWidgets) {
  loginByHand();
  BackendController* shared = BackendController::shared();
  ASSERT_NE(shared, nullptr);
  // Answers still on their way when the lobby goes.
  backend->failing["rename"] = {500, "internal", "Something went wrong.", "ref 7"};
  shared->UpdateUsername();
  field("UsernameInput").setText("Mia Two");
  shared->UpdateUsernameButton();
  // The scene changes before any frame has run since the calls above, so their answers find no
  // panel to write to.
  engine.loadSceneNow(testing::kElsewhereIndex);
  frames(3);
  ASSERT_EQ(BackendController::shared(), shared);
  // The reference to the label reads as empty once the label is destroyed, which is what lets the
  // controller notice it.
  EXPECT_FALSE(shared->messageText);
  // These run without a panel; the log line below shows that the leaderboard update still goes
  // through.
  shared->OnLogout();
  shared->GoToLeaderboard();
  shared->SendLeaderboard(10);
  frames(2);
  EXPECT_TRUE(capture.contains("Successfully updated leaderboard with total coins."));

  // The next lobby has its own controller, working on its own widgets.
  openLobby();
  EXPECT_NE(&controller(), shared);
  EXPECT_EQ(BackendController::shared(), shared);
  // The shared controller stays the first one, yet the login here must change the label of the new
  // lobby's panel.
  controller().LoginButton();
  frames(2);
  EXPECT_EQ(text("LoginPanel/LoginButton/Label"), "Logout");
}

TEST_F(BackendControllerTest, SpinCountsAndTheSpinLog) {
  openLobby();
  // For a guest nothing is sent. The two calls leave a single warning in the log and do not
  // disturb the panel.
  controller().UpdateSpinCount(4);
  controller().UpdateSpinCount(5);
  frames(1);
  EXPECT_EQ(backend->count("updateStatistics"), 0);
  EXPECT_EQ(capture.count(LogLevel::Warning), 1);
  EXPECT_EQ(text("LoginPanel/MessageText"), "");

  // Set directly on the backend, which avoids a full login and the calls and messages that come
  // with it.
  backend->loggedIn = true;
  controller().UpdateSpinCount(6);
  frames(1);
  ASSERT_EQ(backend->submitted.size(), 1u);
  EXPECT_EQ(backend->submitted[0].name, "TopSpinners");
  EXPECT_EQ(backend->submitted[0].value, 6);
  EXPECT_TRUE(capture.contains("Spin counter leaderboard updated successfully!"));

  // Positions 0 and 1 on the board are listed as 1 and 2.
  backend->boards["TopSpinners"] = {{"a", "A", 0, 30, {}}, {"b", "B", 1, 12, {}}};
  controller().GetSpinLeaderboard();
  frames(1);
  EXPECT_TRUE(capture.contains("Spin Leaderboard:\n1. A - 30 spins\n2. B - 12 spins\n"));
}

TEST_F(BackendControllerTest, CumulativeScoreSaturates) {
  openLobby();
  // Adding 100 to INT_MAX - 5 would overflow a signed int, which C++ leaves undefined. The sum
  // stops at 2147483647 instead, both in the preferences and in the value sent.
  engine.prefs().setInt("CumulativeScore", INT_MAX - 5);
  controller().UpdateCumulativeLeaderboardScore(100);
  EXPECT_EQ(engine.prefs().getInt("CumulativeScore"), INT_MAX);
  EXPECT_EQ(backend->submitted.back().value, INT_MAX);
  EXPECT_TRUE(capture.contains("Updated leaderboard score: 2147483647"));
}

// A guest gets the login panel with a reason and stays in the scene instead of moving to the
// leaderboard.
TEST_F(BackendControllerTest, TheLeaderboardButtonAsksAGuestToLogIn) {
  openLobby();
  controller().GoToLeaderboard();
  frames(1);
  EXPECT_TRUE(find("Canvas")->findChild("LoginPanel")->shownSelf());
  EXPECT_EQ(text("LoginPanel/MessageText"), "Please log in to access the leaderboard.");
  EXPECT_EQ(engine.activeSceneName(), "AccountTest");
}

TEST_F(BackendControllerTest, EmailPromptGoesForGoodOnAPlausibleAddress) {
  // A scene built just for this test. hide1 is the root, so hiding it takes the input field along.
  engine.buildTable().add(92, "Prompt", [](Scene& scene) {
    SceneObject& root = ui::fill(scene, nullptr, "Prompt");
    auto& prompt = scene.createObject("Mail", &root).addComponent<EmailSubmission>();
    prompt.emailInput = &scene.createObject("Field", &root).addComponent<InputField>();
    prompt.hide1 = &root;
  });
  engine.loadSceneNow(92);
  frames(1);
  auto* prompt = engine.findComponent<EmailSubmission>();
  prompt->emailInput->setText("mia-at-example");
  prompt->SubmitEmailWrapper();
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Invalid email format!"));
  // A refused address leaves the prompt open, so that the player can correct it.
  EXPECT_TRUE(prompt->hide1->shownSelf());
  prompt->emailInput->setText("mia@example.com");
  prompt->SubmitEmailWrapper();
  EXPECT_FALSE(prompt->hide1->shownSelf());
  EXPECT_EQ(engine.prefs().getInt("ShouldHide"), 1);
  // Loading the scene builds the prompt anew and ends the old one, so the prompt pointer must not
  // be used after this. The stored ShouldHide flag makes the new prompt remove itself within the
  // two frames.
  engine.loadSceneNow(92);
  frames(2);
  EXPECT_EQ(engine.findObject("Prompt"), nullptr);
}

// The region is the two letters after "_" or "-", in capitals, with a suffix such as ".UTF-8" or
// "@latin" cut off. Thus "en_us" gives "US", whereas "en_USA" with three letters and "de_1E" with
// a digit give nothing.
TEST(LocaleRegionTest, RegionOfLocaleNames) {
  struct Case {
    const char* locale;
    const char* region;
  } cases[] = {
      {"de_DE.UTF-8", "DE"}, {"en_us", "US"}, {"pt-BR", "BR"}, {"sr_RS@latin", "RS"}, {"C", ""},
      {"POSIX", ""},         {"en", ""},      {"en_USA", ""},  {"de_1E", ""}};
  for (const Case& c : cases) EXPECT_EQ(regionOfLocale(c.locale), c.region) << c.locale;
}

}  // namespace
}  // namespace lumora
