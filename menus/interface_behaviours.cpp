/*
 * Holds small, separate interface components: a picture that fades by login state, two looping
 * animations, a connection check, mail and store links, a panel hider and a corner anchor. The
 * animations are sequences started in onShow, which give the frame back at each wait. The fading
 * picture is the one with shared state: showing, hiding and login changes all act on its one
 * opacity, so a login change stops the running sequences before starting another. The link buttons
 * build their address and hand it to openOutsideLink.
 */
#include "menus/interface_behaviours.h"

#include <fmt/format.h>

#include <cctype>

#include <algorithm>
#include <cmath>

#include "engine/camera2d.h"
#include "engine/engine.h"
#include "menus/settings_sound.h"
#include "online/backend_controller.h"
#include "platform/services/reachability.h"

namespace lumora {

void DelayedImageActivator::onCreate() {
  targetImage = getComponent<Image>();
  if (!targetImage) {
    log().error("DelayedImageActivator requires an Image component!");
    setEnabled(false);
    return;
  }
  GroupAlpha* group = getComponent<GroupAlpha>();
  if (!group) group = &object().addComponent<GroupAlpha>();
  canvasGroup = group;
  // Transparent rather than hidden, so the object still counts as shown and its sequences can run.
  setOpacity(0);
  Ref<DelayedImageActivator> self(this);
  loginToken_ = BackendController::loggedInChanged.add([self](bool isLoggedIn) {
    if (self && !self->object().isDestroyed()) self->UpdateVisibilityBasedOnLogin(isLoggedIn);
  });
}

void DelayedImageActivator::onDestroy() {
  // The token stays 0 when onCreate stopped early for want of an Image, and there is nothing to
  // remove.
  if (loginToken_ != 0) BackendController::loggedInChanged.remove(loginToken_);
}

void DelayedImageActivator::onShow() {
  if (!targetImage || !enabled()) return;
  isActive = true;
  startSequence(activation());
}

void DelayedImageActivator::onHide() {
  isActive = false;
  stopAllSequences();
}

void DelayedImageActivator::setOpacity(float a) {
  if (!canvasGroup) return;
  canvasGroup->alpha = a;
  // Unseen, it must not take the presses meant for what lies beneath.
  canvasGroup->blocksPresses = a > 0;
  canvasGroup->interactable = a > 0;
}

// Looks at the login after the delay, so a login made during the wait still keeps the picture
// away.
Sequence DelayedImageActivator::activation() {
  co_await seconds(activationDelay);
  if (!isActive) co_return;
  if (checkLoginStatus && hideIfLoggedIn && BackendController::HasLogedIn) {
    setOpacity(0);
    co_return;
  }
  co_await fadeIn();
}

// Ends by setting exactly 1, whatever the last frame's length; a fadeDuration of 0 skips the loop
// and shows the picture at once.
Sequence DelayedImageActivator::fadeIn() {
  float elapsed = 0;
  while (elapsed < fadeDuration) {
    setOpacity(std::clamp(elapsed / fadeDuration, 0.0f, 1.0f));
    co_await nextFrame();
    elapsed += static_cast<float>(engine().time().frameTime);
  }
  setOpacity(1);
}

// Starts from the present opacity, so a login halfway through a fade-in causes no jump: from 0.6,
// half the time gives 0.3.
Sequence DelayedImageActivator::fadeOut() {
  const float a0 = canvasGroup ? canvasGroup->alpha : 0;
  float elapsed = 0;
  while (elapsed < fadeDuration) {
    setOpacity(a0 + std::clamp(elapsed / fadeDuration, 0.0f, 1.0f) * (0 - a0));
    co_await nextFrame();
    elapsed += static_cast<float>(engine().time().frameTime);
  }
  setOpacity(0);
}

// A login while the object is out of sight starts nothing; activation checks the login on the next
// show. isActive stays true through a login, which lets a logout bring the picture back after the
// full delay.
void DelayedImageActivator::UpdateVisibilityBasedOnLogin(bool isLoggedIn) {
  if (!hideIfLoggedIn || !targetImage) return;
  if (isLoggedIn) {
    stopAllSequences();
    if (object().shownInHierarchy()) startSequence(fadeOut());
  } else if (isActive) {
    stopAllSequences();
    startSequence(activation());
  }
}

void BreathingAnimation::onShow() {
  startSequence(breathe());
}

Sequence BreathingAnimation::breathe() {
  for (;;) {
    const float half = duration / 2;
    co_await blend(minScale, maxScale, half);
    co_await blend(maxScale, minScale, half);
  }
}

// Moves the scale in a straight line over half seconds: from 0.8 to 1.2 with half at 0.5, a
// quarter second in gives 1.0. The test is written as !(half > 0) so that NaN is caught too.
Sequence BreathingAnimation::blend(float from, float to, float half) {
  // A zero or broken duration still gives the frame back each half.
  if (!(half > 0) || !std::isfinite(half)) {
    transform().setLocalScale(to);
    // Without this wait, breathe would loop forever inside one frame when duration is 0.
    co_await nextFrame();
    co_return;
  }
  const double start = engine().time().gameTime;
  for (;;) {
    const float t =
        std::clamp(static_cast<float>((engine().time().gameTime - start) / half), 0.0f, 1.0f);
    transform().setLocalScale(from + (to - from) * t);
    if (t >= 1) co_return;
    co_await nextFrame();
  }
}

void SpinvaleTextAnimation::onShow() {
  startSequence(typeLoop());
}

// i is tested only between passes, so a change lets the current text finish and its pause run out.
Sequence SpinvaleTextAnimation::typeLoop() {
  while (i == 1) {
    if (slotText) slotText->setText("");
    std::size_t at = 0;
    while (at < fullText.size()) {
      // A whole UTF-8 character: its lead byte and the continuation bytes.
      std::size_t end = at + 1;
      // "é" is the two bytes C3 A9; adding them one at a time would put broken text in the label
      // for a moment.
      while (end < fullText.size() && (static_cast<unsigned char>(fullText[end]) & 0xC0) == 0x80)
        ++end;
      if (slotText) slotText->setText(slotText->text + fullText.substr(at, end - at));
      at = end;
      co_await seconds(letterDelay);
    }
    co_await seconds(animationInterval);
  }
}

void Internet::onFirstFrame() {
  CheckInternetConnection();
}

void Internet::CheckInternetConnection() {
  // With no Reachability service the network counts as reachable, and the panel stays hidden.
  const Reachability* net = engine().services().find<Reachability>();
  const bool reachable = !net || net->reachable();
  if (GO) GO->setShown(!reachable);
}

void Internet::Reconnect() {
  CheckInternetConnection();
}

void Internet::QuitGame() {
  log().info("QuitGame called. Exiting the application...");
  engine().quit();
}

std::string escapeUrl(const std::string& text) {
  std::string out;
  // Read as unsigned, since isalnum is undefined for negative values; "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

namespace {
// In a mailto link a "+" is a plain plus sign, not a space, so "a+b" from escapeUrl becomes
// "a%20b". The search resumes three characters on, past the inserted text.
std::string plusToSpace(std::string s) {
  for (std::size_t at = s.find('+'); at != std::string::npos; at = s.find('+', at + 3))
    s.replace(at, 1, "%20");
  return s;
}
}  // namespace

void EmailButton::onCreate() {
  if (emailAddress.empty()) emailAddress = engine().settings().supportEmail;
}

std::string EmailButton::mailLink() const {
  // A "+" of the text itself is escaped first, so only spaces become %20.
  return fmt::format("mailto:{}?subject={}&body={}", emailAddress, plusToSpace(escapeUrl(subject)),
                     plusToSpace(escapeUrl(body)));
}

void EmailButton::OpenEmailClient() {
  openOutsideLink(engine(), mailLink());
}

void LinkClick5::linkMoreGamesFunc() {
  openOutsideLink(engine(), engine().settings().storePageUrl);
}

void LinkClick5::linkMoreGamesHuaw() {
  openOutsideLink(engine(), engine().settings().alternativeStorePageUrl);
}

void Panel::onFirstFrame() {
  if (panel) panel->setShown(false);
}

// Placed again each frame, so it follows camera moves and changes of screen size. The offsets are
// in world units, and the object's own depth is kept.
void PlaceAtCorner::onFrame() {
  const Camera2D* camera = engine().findComponent<Camera2D>();
  if (!camera) return;
  const Vec2 screen = engine().screenSize();
  const Vec3 corner = camera->screenToWorld({screen.x, 0}, screen);
  const Vec3 own = transform().worldPosition();
  transform().setWorldPosition({corner.x - 1.4f, corner.y - 1.0f, own.z});
}

}  // namespace lumora
