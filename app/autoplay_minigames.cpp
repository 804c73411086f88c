#include <fmt/format.h>

#include <memory>
#include <string>

#include "app/autoplay.h"
#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "minigames/balloon/balloon_game.h"

namespace lumora {

namespace {

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

bool lobbyBuilt(Autoplay& bot) {
  return bot.engine().buildTable().find("Game_Lobby") != nullptr;
}

// A touch on the screen, in window pixels: down and up in the next frame.
void touch(Autoplay& bot, Vec2 at) {
  bot.engine().input().pressPointer(at);
  bot.engine().input().releasePointer(at);
}

bool touchWorld(Autoplay& bot, Vec3 world) {
  const Camera2D* cam = bot.engine().findComponent<Camera2D>();
  if (!cam) return false;
  touch(bot, cam->worldToScreen(world, bot.engine().screenSize()));
  return true;
}

// --- balloon pop --------------------------------------------------------------

BaloonController* topBalloon(Autoplay& bot) {
  BaloonController* best = nullptr;
  for (BaloonController* b : bot.engine().findComponents<BaloonController>())
    if (!best || b->transform().worldPosition().y > best->transform().worldPosition().y) best = b;
  return best;
}

void addBalloon(Autoplay& bot) {
  bot.addScreen(
      {"balloon game over",
       [](Autoplay& b) { return inScene(b, "Balloon") && b.shown("GameOverPanel"); },
       {{"play the balloons again", 4, {}, [](Autoplay& b) { b.tap("PlayAgain"); }},
        {"go home from the balloons", 1, lobbyBuilt, [](Autoplay& b) { b.tap("GameOverHome"); }}},
       1.0f,
       2.5f});
  // A person aims at the balloon about to escape and, once the balloons
  // rise quickly, now and then looks away for a few seconds.
  auto distractedUntil = std::make_shared<double>(0);
  auto attentive = [distractedUntil](Autoplay& b) {
    return !b.shown("InfoText") && b.engine().time().gameTime >= *distractedUntil;
  };
  bot.addScreen({"balloon game",
                 [](Autoplay& b) { return inScene(b, "Balloon"); },
                 {{"touch the screen to start", 1, [](Autoplay& b) { return b.shown("InfoText"); },
                   [](Autoplay& b) {
                     Vec2 s = b.engine().screenSize();
                     touch(b, {s.x / 2, s.y * 0.6f});
                   }},
                  {"pop the balloon nearest the top", 12,
                   [attentive](Autoplay& b) { return attentive(b) && topBalloon(b); },
                   [](Autoplay& b) {
                     BaloonController* balloon = topBalloon(b);
                     touchWorld(b, balloon->transform().localToWorld({0, 0.2f, 0}));
                   }},
                  {"look away for a moment", 3,
                   [attentive](Autoplay& b) {
                     return attentive(b) && topBalloon(b) && ScoreText::ScoreUpdate >= 30;
                   },
                   [distractedUntil](Autoplay& b) {
                     *distractedUntil = b.engine().time().gameTime + b.pick(5, 10);
                   }}},
                 0.3f,
                 0.8f});
  // A round ends when the boundary pays; the shots show play and its end.
  struct Watch {
    Ref<Boundary> boundary;
    bool counted = false;
  };
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch](Autoplay& b) {
    if (!inScene(b, "Balloon")) return;
    Boundary* boundary = Boundary::current.get();
    if (!boundary) return;
    if (watch->boundary.get() != boundary) {
      watch->boundary = boundary;
      watch->counted = false;
    }
    if (boundary->g != 0 && !watch->counted) {
      watch->counted = true;
      GameTally& tally = b.stats().games["balloon"];
      ++tally.rounds;
      tally.winnings += boundary->s;
      b.note(fmt::format("balloon round over: {} points", boundary->s));
    }
    if (boundary->g == 2) b.shot("balloon_game_over");
    if (ScoreText::ScoreUpdate >= 20 && topBalloon(b)) b.shot("balloon_play");
  });
}

}  // namespace

void addMinigameScreens(Autoplay& bot) {
  addBalloon(bot);
}

}  // namespace lumora
