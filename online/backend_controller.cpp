/*
 * Connects the login screen to the backend account service and remembers the player's account
 * between runs. onFirstFrame restores the e-mail, name and password and may log in by itself; the
 * buttons start the same requests by hand. Requests are answered later through callbacks, which
 * hold a Ref and check live() before touching the controller. The e-mail, name and flags are kept
 * in the preferences, the password in the SecureStore. Changes of HasLogedIn go through
 * setLoggedIn, which tells listeners.
 */
#include "online/backend_controller.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pref_store.h"
#include "engine/scene_object.h"
#include "engine/services.h"
#include "lobby/diamond_counter.h"
#include "online/locale_region.h"
#include "platform/backend_system.h"
#include "platform/services/secure_store.h"

namespace lumora {

namespace {

// storedPassword, storePassword and removeStoredPassword must all use the same entry name, or a
// logout would leave the password behind.
constexpr const char* kPasswordEntry = "Password";

// A handler may arrive after its controller's scene is gone.
bool live(const Ref<BackendController>& self) {
  return self && !self->object().isDestroyed();
}

}  // namespace

// A profile without locations gives an empty text, since front() on an empty list is undefined.
std::string firstCountry(const PlayerProfile& profile) {
  return profile.locations.empty() ? std::string() : profile.locations.front().countryCode;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. An "é" is the
// bytes C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so it counts as one. The
// password length checks use this so that accented letters are not counted twice.
std::size_t countCodePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Gives null once the instance's object is destroyed, even while the reference itself still
// resolves.
BackendController* BackendController::shared() {
  BackendController* c = instance.get();
  return c && !c->object().isDestroyed() ? c : nullptr;
}

// May be null, so each caller checks the result before sending a request.
BackendClient* BackendController::client() {
  return BackendSystem::of(engine());
}

// The first controller becomes the shared one and is kept across scenes. A later one leaves
// instance alone but is not removed: it goes on serving its own scene's widgets.
void BackendController::onCreate() {
  if (!shared()) {
    instance = this;
    engine().keepAcrossScenes(object());
  }
  checkLoginButton();
}

void BackendController::onShow() {
  if (engine().activeSceneName() != "GameLobby") {
    setLoggedIn(false);
    setLoginLabel("Login");
    setUsernameText("");
  }
}

void BackendController::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  email = prefs.getString("Email", "");
  password = storedPassword();
  username = prefs.getString("Username", "");
  if (emailInput) emailInput->setText(email);
  if (passwordInput) {
    // Set before the text, so the remembered password is masked from the moment it is put into the
    // field.
    passwordInput->password = true;
    passwordInput->setText(password);
  }
  if (usernameInput) usernameInput->setText(username);
  // "isLogin" is set to 1 by a login by hand and back to 0 on logout. Until then the label reads
  // "Guest", even if a name is remembered.
  setUsernameText(prefs.getInt("isLogin", 0) == 1 ? username : std::string("Guest"));
  if (HasLogedIn) {
    setLoginLabel("Logout");
  } else {
    setLoginLabel("Login");
    // Automatic login needs both values, so removing the password on logout is enough to prevent
    // it. Credentials the server has refused are not tried again until a login by hand succeeds
    // and clears the flag.
    if (!email.empty() && !password.empty()) {
      if (autoLoginRefused)
        log().info("Automatic login skipped: the remembered credentials were refused");
      else
        LoginStart();
    }
  }
  if (publicImage) publicImage->object().setShown(true);
  startSequence(delayedLoginCheck());
}

// Gives the automatic login time to answer before the image is settled. Until this has run,
// refreshLoginImage acts on a successful login but leaves the image alone while the player is
// logged out.
Sequence BackendController::delayedLoginCheck() {
  co_await seconds(loginCheckDelay);
  refreshLoginImage();
  initialCheckComplete = true;
}

// The image is visible exactly when the player is logged out. Before the first check is complete,
// a logged-out state may just mean that the answer is still on its way, so nothing changes.
void BackendController::refreshLoginImage() {
  if (publicImage && (initialCheckComplete || HasLogedIn))
    publicImage->object().setShown(!HasLogedIn);
}

void BackendController::checkLoginButton() {
  if (!loginButton) log().warning("Login Button reference is missing!");
}

// Widgets are optional: the setters here and below do nothing when the scene has not supplied
// theirs.
void BackendController::setMessage(const std::string& text) {
  if (messageText) messageText->setText(text);
}
void BackendController::setUsernameText(const std::string& text) {
  if (usernameText) usernameText->setText(text);
}
void BackendController::setLoginLabel(const std::string& text) {
  if (loginBtnText) loginBtnText->setText(text);
}

std::string BackendController::storedPassword() {
  auto* store = engine().services().find<SecureStore>();
  return store ? store->get(kPasswordEntry) : std::string();
}

void BackendController::storePassword(const std::string& value) {
  auto* store = engine().services().find<SecureStore>();
  // If the value cannot be stored, the copy in memory is dropped as well, so password does not
  // claim to be remembered when it is not.
  if (!store || !store->set(kPasswordEntry, value)) {
    log().warning("The password could not be remembered on this device");
    password.clear();
    return;
  }
  password = value;
}

void BackendController::removeStoredPassword() {
  if (auto* store = engine().services().find<SecureStore>()) store->remove(kPasswordEntry);
  password.clear();
}

// Builds the common error handler: the player sees the message, the log gets the details. The
// label is copied into a string because the handler runs after this call has returned.
BackendFailure BackendController::failure(const char* what) {
  Ref<BackendController> self(this);
  std::string name = what;
  return [self, name](const BackendError& e) {
    if (!live(self)) return;
    self->setMessage(e.message);
    self->log().error(fmt::format("{} failed: {}", name, e.details));
  };
}

void BackendController::RegisterButton() {
  PrefStore& prefs = engine().prefs();
  // SavePrefs sets this flag after any successful registration or login. ClearAllCredentials
  // deletes it, which makes registering possible again.
  int hasAccount = prefs.getInt("HasAnAccount", 0);
  log().info(fmt::format("HasAnAccount: {}", hasAccount));
  if (hasAccount == 1) {
    log().info("Player already has an account");
    setMessage("You already have registered account: " + email);
    return;
  }
  log().info("Player don't has an account");
  std::string pass = passwordInput ? passwordInput->text : std::string();
  if (countCodePoints(pass) < 6) {
    setMessage("Password too short!");
    return;
  }
  BackendClient* backend = client();
  if (!backend) return;
  RegisterRequest request;
  request.email = emailInput ? emailInput->text : std::string();
  request.password = pass;
  request.username = usernameInput ? usernameInput->text : std::string();
  // The typed name serves as both account name and display name.
  request.displayName = request.username;
  request.country = systemRegion();
  Ref<BackendController> self(this);
  // The request is captured by copy: the answer comes later, when the input fields may hold
  // something else.
  backend->registerAccount(
      request,
      [self, request](const LoginResult&) {
        if (!live(self)) return;
        BackendController& c = *self;
        setLoggedIn(true);
        c.setMessage("Registered and logged in");
        c.log().info("Registration success");
        c.refreshLoginImage();
        // Has to come before LoginStart below, which logs in with the email and password members
        // that this call fills.
        c.SavePrefs(request.email, request.password);
        c.setUsernameText(request.username);
        PrefStore& store = c.engine().prefs();
        // The reward of 5 diamonds is given once per preference store. ClearAllCredentials does
        // not delete this key, so registering again after it brings no second reward.
        if (!store.hasKey("FirstRegisterRewardGiven")) {
          DiamondCounter::Instance(c.engine()).AddDiamonds(5);
          store.setInt("FirstRegisterRewardGiven", 1);
          store.save();
        }
        if (c.LoginPanel) c.LoginPanel->setShown(false);
        c.LoginStart();
        c.checkLoginButton();
      },
      failure("Registration"));
}

void BackendController::LoginButton() {
  loginWith(emailInput ? emailInput->text : std::string(),
            passwordInput ? passwordInput->text : std::string(), true);
}

// Uses the remembered credentials, not the input fields, and counts as an automatic login.
void BackendController::LoginStart() {
  loginWith(email, password, false);
}

// Shared by both kinds of login. With byHand the player gets a confirmation message, "isLogin" is
// set and an earlier refusal is forgotten. mail and pass are captured by copy because LoginStart
// passes the members themselves, which may change before the answer arrives.
void BackendController::loginWith(const std::string& mail, const std::string& pass, bool byHand) {
  BackendClient* backend = client();
  if (!backend) return;
  Ref<BackendController> self(this);
  backend->login(
      mail, pass,
      [self, mail, pass, byHand](const LoginResult& result) {
        if (!live(self)) return;
        BackendController& c = *self;
        setLoggedIn(true);
        if (byHand) c.setMessage("Logged in!");
        c.log().info("Successful login!");
        c.refreshLoginImage();
        cc = firstCountry(result.profile);
        const std::string& name = result.profile.displayName;
        PrefStore& prefs = c.engine().prefs();
        if (byHand) {
          autoLoginRefused = false;
          // A login by hand replaces an empty display name with "Guest" in the label and the
          // preferences; an automatic one keeps the server's name as it is.
          username = name.empty() ? std::string("Guest") : name;
          c.log().info("Username retrieved: " + username);
          c.setUsernameText(username);
          prefs.setString("Username", username);
          prefs.save();
          // Reaches the disk with the save at the end of SavePrefs on the next line.
          prefs.setInt("isLogin", 1);
          c.SavePrefs(mail, pass, username);
        } else {
          c.log().info("Country code: " + cc);
          c.SavePrefs(mail, pass, name);
          username = name;
          c.setUsernameText(username);
        }
        c.setLoginLabel("Logout");
      },
      [self, byHand](const BackendError& e) {
        if (!live(self)) return;
        // Only a refusal of the credentials stops later automatic logins. Any other failure, such
        // as a lost connection, leaves them allowed. A mistyped password in a login by hand does
        // not count either.
        if (!byHand && e.code == "invalid_credentials") autoLoginRefused = true;
        self->setMessage(e.message);
        self->log().error("Login failed: " + e.details);
      });
}

// One button for both directions, chosen by HasLogedIn. Logging out removes the password, so the
// next start does not log in by itself, but keeps the e-mail, which onFirstFrame puts back into
// its field.
void BackendController::LoginOrLogoutButton() {
  if (!HasLogedIn) {
    LoginButton();
    return;
  }
  setLoggedIn(false);
  if (BackendClient* backend = client()) backend->forgetAllCredentials();
  PrefStore& prefs = engine().prefs();
  prefs.setInt("isLogin", 0);
  removeStoredPassword();
  refreshLoginImage();
  setLoginLabel("Login");
  setMessage("Logged out.");
  setUsernameText("Guest");
  if (LoginPanel) LoginPanel->setShown(false);
}

// Unlike LoginOrLogoutButton, this keeps the stored password, and it opens the login panel whether
// or not the player was logged in.
void BackendController::LogButton() {
  if (HasLogedIn) {
    setLoggedIn(false);
    if (BackendClient* backend = client()) backend->forgetAllCredentials();
    PrefStore& prefs = engine().prefs();
    prefs.setString("Email", email);
    prefs.setString("Username", username);
    setUsernameText(" ");
    setLoginLabel("Login");
  }
  if (LoginPanel) LoginPanel->setShown(true);
}

void BackendController::OnLogout() {
  setLoggedIn(false);
  PrefStore& prefs = engine().prefs();
  prefs.setInt("isLogin", 0);
  prefs.setString("Username", "GUEST");
  storePassword("");
  prefs.save();
  refreshLoginImage();
  setMessage("Logged Out");
  setUsernameText("GUEST");
  setLoginLabel("Login");
}

// Goes further than a logout: it also deletes the name, the account flag and the running score, so
// the next score sum starts from 0. "Email" stays in the preferences.
void BackendController::ClearAllCredentials() {
  setLoggedIn(false);
  if (BackendClient* backend = client()) backend->forgetAllCredentials();
  removeStoredPassword();
  PrefStore& prefs = engine().prefs();
  prefs.deleteKey("Username");
  prefs.deleteKey("HasAnAccount");
  prefs.deleteKey("CumulativeScore");
  prefs.save();
  refreshLoginImage();
  setLoginLabel("Login");
  setUsernameText("");
  setMessage("All credentials cleared.");
  if (LoginPanel) LoginPanel->setShown(true);
  checkLoginButton();
  log().info("All credentials and saved data cleared.");
}

void BackendController::UpdateUsernameButton() {
  std::string text = usernameInput ? usernameInput->text : std::string();
  // Compared with the last name the server confirmed, which saves a request that would change
  // nothing.
  if (text == username) {
    setMessage("Username is already up-to-date!");
    return;
  }
  changeDisplayName(text);
}

void BackendController::UpdateUsername() {
  std::string text = usernameInput ? usernameInput->text : std::string();
  if (text.empty()) {
    setMessage("Username cannot be empty!");
    return;
  }
  changeDisplayName(text);
}

void BackendController::changeDisplayName(const std::string& name) {
  BackendClient* backend = client();
  if (!backend) return;
  Ref<BackendController> self(this);
  backend->updateDisplayName(
      name,
      [self](const std::string& stored) {
        if (!live(self)) return;
        BackendController& c = *self;
        // Takes the name the server returns, which need not be the one typed.
        username = stored;
        c.setUsernameText(username);
        // Passes the controller's own email and password back in; assigning a string to itself is
        // harmless. The call is made to store the new name beside them.
        c.SavePrefs(c.email, c.password, username);
        c.setMessage("Username updated successfully!");
        c.engine().prefs().setString("Username", username);
        c.engine().prefs().save();
      },
      failure("Display name change"));
}

void BackendController::ResetPasswordButton() {
  BackendClient* backend = client();
  if (!backend) return;
  Ref<BackendController> self(this);
  backend->sendRecoveryEmail(
      emailInput ? emailInput->text : std::string(),
      [self] {
        if (live(self)) self->setMessage("Password reset email sent!");
      },
      failure("Password recovery"));
}

// Second half of the recovery that ResetPasswordButton starts: the code from the e-mail is sent
// with the new password. Success does not log the player in; it asks for a login and empties both
// fields.
void BackendController::ConfirmRecoveryButton() {
  std::string code = recoveryCodeInput ? recoveryCodeInput->text : std::string();
  std::string newPassword = newPasswordInput ? newPasswordInput->text : std::string();
  if (code.empty()) {
    setMessage("Enter the code from the recovery e-mail.");
    return;
  }
  // Same minimum as in RegisterButton: six characters, not bytes.
  if (countCodePoints(newPassword) < 6) {
    setMessage("Password too short!");
    return;
  }
  BackendClient* backend = client();
  if (!backend) return;
  Ref<BackendController> self(this);
  backend->confirmRecovery(
      code, newPassword,
      [self] {
        if (!live(self)) return;
        self->log().info("Password reset confirmed");
        self->setMessage("Password changed. Please log in.");
        if (self->recoveryCodeInput) self->recoveryCodeInput->setText("");
        if (self->newPasswordInput) self->newPasswordInput->setText("");
      },
      failure("Password reset"));
}

void BackendController::GoToLeaderboard() {
  if (HasLogedIn) {
    engine().loadScene("Leaderboard");
    return;
  }
  // A logged-out player is shown the login panel instead. Without a panel, nothing happens.
  if (LoginPanel) {
    LoginPanel->setShown(true);
    setMessage("Please log in to access the leaderboard.");
  }
}

// The one place that records an account. It updates memory and storage together and sets
// "HasAnAccount", so logging in to an existing account also blocks RegisterButton.
void BackendController::SavePrefs(const std::string& mail, const std::string& pass) {
  PrefStore& prefs = engine().prefs();
  prefs.setString("Email", mail);
  email = mail;
  storePassword(pass);
  prefs.setInt("HasAnAccount", 1);
  prefs.save();
}

void BackendController::SavePrefs(const std::string& mail, const std::string& pass,
                                  const std::string& name) {
  // Set first, because the two-argument version ends with the save that writes the name as well.
  engine().prefs().setString("Username", name);
  SavePrefs(mail, pass);
}

void BackendController::SendLeaderboard(int score) {
  log().info(fmt::format("Sending leaderboard score: {0}", score));
  BackendClient* backend = client();
  if (!backend) return;
  Ref<BackendController> self(this);
  backend->updateStatistics(
      {{"CoinsRanking", score}},
      [self] {
        if (live(self)) self->log().info("Successfully updated leaderboard with total coins.");
      },
      failure("Coins leaderboard update"));
}

void BackendController::UpdateCumulativeLeaderboardScore(int levelScore) {
  PrefStore& prefs = engine().prefs();
  // Added in long long because the sum of two ints may overflow, which is undefined for int. With
  // 2147483000 stored and a score of 1000, the sum 2147484000 is clamped to 2147483647.
  long long sum = static_cast<long long>(prefs.getInt("CumulativeScore", 0)) + levelScore;
  int total = static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
  prefs.setInt("CumulativeScore", total);
  // Saved before sending, so a failed request loses nothing: the next level sends the full total
  // again.
  prefs.save();
  SendLeaderboard(total);
  log().info(fmt::format("Updated leaderboard score: {0}", total));
}

void BackendController::UpdateSpinCount(int spinCount) {
  SendSpinLeaderboard(spinCount);
}

void BackendController::SendSpinLeaderboard(int spinCount) {
  BackendClient* backend = client();
  // Asks the backend itself and not HasLogedIn, since the server's view of the session decides
  // whether the update is accepted.
  if (!backend || !backend->isLoggedIn()) {
    // A guest's spin would only earn a refusal and an error message.
    if (!guestSpinWarned_) log().warning("Spin count not sent: the player is not logged in");
    // The warning is logged once per controller; without this flag each spin of a guest would
    // repeat it.
    guestSpinWarned_ = true;
    return;
  }
  log().info(fmt::format("Sending spin count to the leaderboard: {0}", spinCount));
  Ref<BackendController> self(this);
  backend->updateStatistics(
      {{"TopSpinners", spinCount}},
      [self] {
        if (live(self)) self->log().info("Spin counter leaderboard updated successfully!");
      },
      failure("Spin leaderboard update"));
}

void BackendController::GetSpinLeaderboard() {
  BackendClient* backend = client();
  if (!backend) return;
  Ref<BackendController> self(this);
  backend->getLeaderboard(
      {"TopSpinners", 0, 10},
      [self](const std::vector<LeaderboardEntry>& entries) {
        if (!live(self)) return;
        std::string text = "Spin Leaderboard:\n";
        // Positions count from 0, so 1 is added for display: position 0 with 12 spins ends in "1.
        // name - 12 spins".
        for (const LeaderboardEntry& e : entries)
          text += fmt::format("{0}. {1} - {2} spins\n", e.position + 1, e.displayName, e.value);
        self->log().info(text);
      },
      failure("Spin leaderboard read"));
}

// Listeners hear about real changes only; setting the same state again raises nothing. The flag is
// written before the event, so a listener that reads HasLogedIn sees the new value.
void BackendController::setLoggedIn(bool isLoggedIn) {
  if (HasLogedIn == isLoggedIn) return;
  HasLogedIn = isLoggedIn;
  loggedInChanged.raise(isLoggedIn);
}

// Marks the player as logged in locally and sends no request.
void BackendController::OnLogin() {
  setLoggedIn(true);
  checkLoginButton();
}

// Reports the backend's session, which can differ from HasLogedIn, the state the screen shows.
// Without a backend it is false.
bool BackendController::IsLoggedIn() {
  BackendClient* backend = client();
  return backend && backend->isLoggedIn();
}

}  // namespace lumora
