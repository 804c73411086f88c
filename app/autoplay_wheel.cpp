/*
 * Lets the autoplay bot use the fortune wheel in the lobby. One screen handles the open wheel,
 * another opens it when a free spin is due, and an observer notes when the bot enters or leaves
 * the lobby. They share a WheelPlan, from which the second screen learns whether the bot has been
 * elsewhere and how long it has been back.
 */
#include "app/autoplay_wheel.h"

#include <memory>
#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "wheel/fortune_wheel.h"
#include "wheel/timer_for_spin.h"

namespace lumora {

namespace {

// Seconds in the lobby before the wheel is opened: the lobby's own look comes first.
constexpr double kLobbyLook = 7;

// Held by shared pointer, as the screens and the observer outlive addWheelScreens. Once set,
// leftLobby stays set for the run.
struct WheelPlan {
  bool leftLobby = false;
  double lobbySince = 0;
  bool inLobby = false;
  int spinFrames = 0;
  int prizeFrames = 0;
};

bool inLobby(Autoplay& bot) {
  return bot.engine().activeSceneName() == "Game_Lobby";
}

// Null while the panel is hidden, so spinning() is false then.
Tessaly::FortuneWheel* wheel(Autoplay& bot) {
  return bot.shown("WheelPanel") ? Tessaly::FortuneWheel::Instance(bot.engine()) : nullptr;
}

bool spinning(Autoplay& bot) {
  const Tessaly::FortuneWheel* w = wheel(bot);
  return w && w->spinning;
}

bool canSpin(Autoplay& bot) {
  const SceneObject* o = bot.engine().findObject("SpinButton");
  const Selectable* control = o ? o->getComponent<Selectable>() : nullptr;
  return control && control->isInteractable() && !spinning(bot);
}

// The lobby with nothing over it, as a player sees the wheel's button.
bool lobbyClear(Autoplay& bot) {
  if (!inLobby(bot) || !bot.shown("WheelButton")) return false;
  for (const char* over : {"WelcomePanel", "LoadingBarBack", "BackgroundPanel", "IconPanel",
                           "ComingSoon", "WheelPanel"})
    if (bot.shown(over)) return false;
  return true;
}

}  // namespace

void addWheelScreens(Autoplay& bot) {
  auto plan = std::make_shared<WheelPlan>();
  // One of the three conditions holds at a time: ready to spin, turning, or neither, which means
  // the wheel can be closed.
  bot.addScreen({"fortune wheel",
                 [](Autoplay& b) { return inLobby(b) && b.shown("WheelPanel"); },
                 {{"spin the wheel", 4, canSpin, [](Autoplay& b) { b.tap("SpinButton"); }},
                  {"watch the wheel turn", 1, spinning, [](Autoplay&) {}},
                  {"close the wheel", 4, [](Autoplay& b) { return !spinning(b) && !canSpin(b); },
                   [](Autoplay& b) { b.tap("WheelClose"); }}},
                 0.5f,
                 1.2f});
  // Once the bot has played elsewhere and come back, a ready free spin comes first.
  bot.addScreen({"lobby, free spin ready",
                 [plan](Autoplay& b) {
                   // Back in the lobby at game time 100, the bot opens the wheel after 107 at the
                   // earliest.
                   const double stay = b.engine().time().gameTime - plan->lobbySince;
                   return plan->leftLobby && stay > kLobbyLook && lobbyClear(b) &&
                          Tessaly::TimerForSpin::untilFreeSpin(b.engine()).count() <= 0;
                 },
                 {{"open the wheel", 1, {}, [](Autoplay& b) { b.tap("WheelButton"); }}}});
  bot.addObserver([plan](Autoplay& b) {
    const bool lobby = inLobby(b);
    // Compares with the previous call, so inLobby is updated after both checks. This comes before
    // the advert test, so a scene change under an advert is still noticed; the frame counts below
    // pause meanwhile.
    if (plan->inLobby && !lobby) plan->leftLobby = true;
    if (lobby && !plan->inLobby) plan->lobbySince = b.engine().time().gameTime;
    plan->inLobby = lobby;
    if (b.shown("AdCover")) return;
    plan->spinFrames = spinning(b) ? plan->spinFrames + 1 : 0;
    if (plan->spinFrames == 90) b.shot("wheel_spin");
    plan->prizeFrames = b.shown("WinParticles") ? plan->prizeFrames + 1 : 0;
    if (plan->prizeFrames == 30) b.shot("wheel_prize");
  });
}

}  // namespace lumora
