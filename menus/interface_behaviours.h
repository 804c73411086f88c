#pragma once

#include <cstddef>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// A picture that fades in a while after it is shown, unless the player is
// logged in. While out of sight it stays shown at alpha 0, so that it can
// appear again.
class DelayedImageActivator : public Component {
 public:
  float activationDelay = 2;
  float fadeDuration = 0.5f;
  bool checkLoginStatus = true;
  bool hideIfLoggedIn = true;
  Ref<Image> targetImage;
  Ref<GroupAlpha> canvasGroup;
  bool isActive = false;

  void onCreate() override;
  void onShow() override;
  void onHide() override;
  void onDestroy() override;
  // Called by the account controller's login and logout
  // (BackendController::loggedInChanged).
  void UpdateVisibilityBasedOnLogin(bool isLoggedIn);

 private:
  Sequence activation();
  Sequence fadeIn();
  Sequence fadeOut();
  void setOpacity(float a);

  std::size_t loginToken_ = 0;
};

// Breathes its object's scale between minScale and maxScale while shown.
class BreathingAnimation : public Component {
 public:
  float minScale = 0.8f;
  float maxScale = 1.2f;
  // One full breath, in and out.
  float duration = 1;

  void onShow() override;

 private:
  Sequence breathe();
  Sequence blend(float from, float to, float half);
};

// Types fullText into slotText a character at a time, holds it, starts over.
class SpinvaleTextAnimation : public Component {
 public:
  Ref<TextLabel> slotText;
  std::string fullText = "LIGHTS, SLOTS, ACTION!";
  float letterDelay = 0.05f;
  float animationInterval = 5;
  // The loop runs while this is 1.
  int i = 1;

  void onShow() override;

 private:
  Sequence typeLoop();
};

// Shows the no-connection panel while the network is unreachable.
class Internet : public Component {
 public:
  Ref<SceneObject> GO;

  void onFirstFrame() override;
  void CheckInternetConnection();
  void Reconnect();
  void QuitGame();
};

// The support e-mail asking for the account to be deleted.
class EmailButton : public Component {
 public:
  // Empty: the support address of the settings.
  std::string emailAddress;
  std::string subject = "Delete my account";
  std::string body =
      "Hi, please delete my account and all data for Lumora game linked to this e-mail:";

  void onCreate() override;
  void OpenEmailClient();
  // The mailto link it opens.
  std::string mailLink() const;
};

// The game's store pages, in the main and the alternative store.
class LinkClick5 : public Component {
 public:
  void linkMoreGamesFunc();
  void linkMoreGamesHuaw();
};

// Hides its panel on the first frame: a panel built shown, so that its
// components start with the scene.
class Panel : public Component {
 public:
  Ref<SceneObject> panel;
  void onFirstFrame() override;
};

// Keeps its object just inside the top right corner of the camera's view.
class PlaceAtCorner : public Component {
 public:
  void onFrame() override;
};

// Text escaped for a link's query: unreserved characters kept, a space as
// "+", anything else as %XX.
std::string escapeUrl(const std::string& text);

}  // namespace lumora
