#pragma once

#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "platform/backend_client.h"

namespace lumora {

// The login panel's component: accounts on the game's backend, the
// game-wide logged-in flag and the two leaderboard statistics. The first one
// created is the shared controller and outlives its scene; widget fields are
// handles, so a controller whose scene is gone leaves them alone.
class BackendController : public Component {
 public:
  Ref<InputField> passwordInput;
  Ref<InputField> emailInput;
  Ref<InputField> usernameInput;
  Ref<TextLabel> messageText;
  Ref<TextLabel> usernameText;
  Ref<TextLabel> loginBtnText;
  Ref<SceneObject> LoginPanel;
  Ref<Image> publicImage;
  float loginCheckDelay = 3;
  bool initialCheckComplete = false;
  Ref<Button> loginButton;
  // The reset code of a recovery mail and the new password (our panel's
  // second step after ResetPasswordButton).
  Ref<InputField> recoveryCodeInput;
  Ref<InputField> newPasswordInput;

  static inline std::string username;
  static inline bool HasLogedIn = false;
  // Raised with the new value whenever HasLogedIn changes: pictures that
  // depend on it (DelayedImageActivator) follow without this folder knowing
  // them.
  static inline Event<bool> loggedInChanged;
  // The one way the flag changes.
  static void setLoggedIn(bool isLoggedIn);
  static inline std::string cc;
  // A refusal for wrong credentials stops automatic logins for the rest of
  // the run: retrying would run into the server's lockout.
  static inline bool autoLoginRefused = false;
  static inline Ref<BackendController> instance;

  std::string email;
  std::string password;

  void onCreate() override;
  void onShow() override;
  void onFirstFrame() override;

  void RegisterButton();
  void LoginButton();
  void LoginOrLogoutButton();
  void LoginStart();
  void LogButton();
  void OnLogout();
  void ClearAllCredentials();
  void UpdateUsernameButton();
  void UpdateUsername();
  void ResetPasswordButton();
  void ConfirmRecoveryButton();
  void GoToLeaderboard();
  void SavePrefs(const std::string& email, const std::string& password);
  void SavePrefs(const std::string& email, const std::string& password,
                 const std::string& username);
  void SendLeaderboard(int score);
  void UpdateCumulativeLeaderboardScore(int levelScore);
  // What a themed machine calls after each spin with the day's spin count.
  void UpdateSpinCount(int spinCount);
  void SendSpinLeaderboard(int spinCount);
  void GetSpinLeaderboard();
  void OnLeaderboardButtonClicked() { GetSpinLeaderboard(); }
  void OnLogin();
  void OnPlayerLoggedIn() { setLoggedIn(true); }
  bool IsLoggedIn();
  void OnUserLoggedIn() {}
  void UpdateLeaderboardPosition(int /*playerRank*/) {}

  // The shared controller when it is live, else none.
  static BackendController* shared();

 private:
  BackendClient* client();
  BackendFailure failure(const char* what);
  void refreshLoginImage();
  void checkLoginButton();
  void setMessage(const std::string& text);
  void setUsernameText(const std::string& text);
  void setLoginLabel(const std::string& text);
  std::string storedPassword();
  void storePassword(const std::string& value);
  void removeStoredPassword();
  void loginWith(const std::string& email, const std::string& password, bool byHand);
  void changeDisplayName(const std::string& name);
  Sequence delayedLoginCheck();
  bool guestSpinWarned_ = false;
};

// The country of a login profile's first location, or empty.
std::string firstCountry(const PlayerProfile& profile);

// Characters (code points) of UTF-8 text; a stray byte counts as one.
std::size_t countCodePoints(const std::string& text);

}  // namespace lumora
