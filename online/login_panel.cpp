/*
 * Creates the account widgets in code and hands back the controller that drives them. The scene
 * objects come first, and pointers to the ones the controller works with are stored in its fields.
 * After that each button press is bound, either to a controller method or to showing and hiding
 * the panel. The handlers hold Ref handles, which they test on each press, so an empty handle
 * turns a press into nothing.
 */
#include "online/login_panel.h"

#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "online/backend_controller.h"

namespace lumora {

namespace {

const Color kPanel = Color::rgba8(22, 28, 52, 240);
const Color kField = Color::rgba8(240, 240, 245);
const Color kQuiet = Color::rgba8(90, 96, 120);

// Makes one text field: a background panel, two child labels of the same place and size (typed
// text and hint, so one can stand in for the other), and an InputField on the background that
// points at both. The result refers to a component in the scene, which is why callers can keep its
// address.
InputField& inputField(Scene& scene, SceneObject* parent, const char* name, Vec2 pos,
                       const char* hint, bool password) {
  Image& bg = ui::panel(scene, parent, name, pos, {620, 70}, kField);
  TextLabel& shown =
      ui::label(scene, &bg.object(), "Text", {10, 0}, {590, 60}, "", 30, Color::rgba8(20, 20, 30));
  // Both labels opt out of raycasts so that they do not cover the background object, which carries
  // the InputField.
  shown.alignment = TextAlign::Left;
  shown.raycastTarget = false;
  TextLabel& hintLabel = ui::label(scene, &bg.object(), "Placeholder", {10, 0}, {590, 60}, hint, 30,
                                   Color::rgba8(120, 120, 140));
  hintLabel.alignment = TextAlign::Left;
  hintLabel.raycastTarget = false;
  InputField& f = bg.object().addComponent<InputField>();
  f.textLabel = &shown;
  f.placeholder = &hintLabel;
  f.password = password;
  f.characterLimit = 64;
  return f;
}

}  // namespace

BackendController& buildLoginPanel(SceneObject& parent, Vec2 cornerAt) {
  Scene& scene = parent.scene();
  BackendController& c = scene.createObject("BackendController").addComponent<BackendController>();

  // The corner: who plays, and the way in.
  SceneObject& corner = ui::rect(scene, &parent, "AccountCorner", cornerAt, {560, 150});
  c.publicImage = &ui::panel(scene, &corner, "GuestImage", {-220, 0}, {100, 100}, Color::white(),
                             "online/guest.svg");
  TextLabel& name = ui::label(scene, &corner, "UsernameText", {40, 30}, {400, 60}, "", 36);
  name.alignment = TextAlign::Left;
  c.usernameText = &name;
  Button& account = ui::button(scene, &corner, "AccountButton", {-40, -40}, {200, 60}, "Account");
  Button& toBoard =
      ui::button(scene, &corner, "LeaderboardButton", {170, -40}, {200, 60}, "Leaderboard");

  // The panel over the lobby.
  Image& panel = ui::panel(scene, &parent, "LoginPanel", {0, 0}, {1400, 900}, kPanel);
  // The panel has two columns, around x = -340 for the account and x = 340 for recovery. Register
  // at -510 and Login at -190 average to -350, the x of the rename button below them, so these
  // three have to move together.
  SceneObject* p = &panel.object();
  c.LoginPanel = p;
  ui::label(scene, p, "Title", {0, 390}, {800, 70}, "Your account", 48);
  c.emailInput = &inputField(scene, p, "EmailInput", {-340, 280}, "E-mail", false);
  c.passwordInput = &inputField(scene, p, "PasswordInput", {-340, 190}, "Password", true);
  c.usernameInput = &inputField(scene, p, "UsernameInput", {-340, 100}, "User name", false);

  Button& reg = ui::button(scene, p, "RegisterButton", {-510, 0}, {280, 70}, "Register");
  Button& login = ui::button(scene, p, "LoginButton", {-190, 0}, {280, 70}, "Login");
  c.loginButton = &login;
  // One button serves login and logout, so the controller gets its caption too. This relies on
  // ui::button naming the caption's child "Label": the lookup is used at once.
  c.loginBtnText = login.object().findChild("Label")->getComponent<TextLabel>();
  Button& rename =
      ui::button(scene, p, "UpdateUsernameButton", {-350, -90}, {600, 70}, "Change display name");

  ui::label(scene, p, "RecoveryTitle", {340, 280}, {600, 60}, "Forgot the password?", 32);
  Button& sendCode =
      ui::button(scene, p, "ResetPasswordButton", {340, 190}, {600, 70}, "Send a reset code");
  c.recoveryCodeInput =
      &inputField(scene, p, "RecoveryCodeInput", {340, 100}, "Code from the e-mail", false);
  // The code field above shows what is typed; this one is a password field like the login one.
  c.newPasswordInput = &inputField(scene, p, "NewPasswordInput", {340, 10}, "New password", true);
  Button& confirm =
      ui::button(scene, p, "ConfirmRecoveryButton", {340, -80}, {600, 70}, "Set the new password");

  TextLabel& message = ui::label(scene, p, "MessageText", {0, -200}, {1300, 60}, "", 32,
                                 Color::rgba8(255, 220, 120));
  c.messageText = &message;
  Button& clear = ui::button(scene, p, "ClearCredentialsButton", {-450, -330}, {380, 70},
                             "Clear credentials", kQuiet);
  Button& panelBoard =
      ui::button(scene, p, "PanelLeaderboardButton", {0, -330}, {380, 70}, "Leaderboard");
  Button& close = ui::button(scene, p, "CloseLoginPanel", {450, -330}, {380, 70}, "Close", kQuiet);
  p->setShown(false);

  Ref<BackendController> ref(c);
  // Both bind and ref end with this function, so each handler keeps its own copy of ref and of the
  // method pointer. The methods must take no arguments and return void to fit.
  auto bind = [ref](Button& b, void (BackendController::*method)()) {
    b.onPress.add([ref, method] {
      if (ref) (ref.get()->*method)();
    });
  };
  bind(toBoard, &BackendController::GoToLeaderboard);
  bind(reg, &BackendController::RegisterButton);
  bind(login, &BackendController::LoginOrLogoutButton);
  bind(rename, &BackendController::UpdateUsernameButton);
  bind(sendCode, &BackendController::ResetPasswordButton);
  bind(confirm, &BackendController::ConfirmRecoveryButton);
  bind(clear, &BackendController::ClearAllCredentials);
  bind(panelBoard, &BackendController::GoToLeaderboard);
  // The panel is opened and closed without the controller, so these two handlers need a handle to
  // the panel itself.
  Ref<SceneObject> panelRef(p);
  // Opening the panel keeps the session: signing out is the panel's Logout.
  account.onPress.add([panelRef] {
    if (panelRef) panelRef->setShown(true);
  });
  close.onPress.add([panelRef] {
    if (panelRef) panelRef->setShown(false);
  });
  return c;
}

}  // namespace lumora
