/*
 * Lets the bot play the balloon, runner and memory games, and records how each round went. For
 * each game one function registers screens with their moves, plus an observer that counts finished
 * rounds in the bot's stats and asks for shots. Conditions look up the live game objects afresh,
 * while what must last between calls, such as a pause or the cards seen, sits in shared state
 * captured by the lambdas. The round counts also steer the bot, since leaving the runner or the
 * memory game depends on them. A single frame counter, restarted for each new scene, holds back
 * the shots of all three games.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/physics/body2d.h"
#include "engine/scene_object.h"
#include "minigames/balloon/balloon_game.h"
#include "minigames/memory/memory_match_game.h"
#include "minigames/runner/runner_game.h"

namespace lumora {

namespace {

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

// Frames the loaded scene has been up: a shot waits until the new scene has
// been laid out and drawn.
struct SceneAge {
  // Stands for the loaded scene, so a reload that builds a new first root restarts the count even
  // though the scene's name is the same.
  Ref<SceneObject> firstRoot;
  int frames = 0;
};

void watchSceneAge(Autoplay& bot, const std::shared_ptr<SceneAge>& age) {
  bot.addObserver([age](Autoplay& b) {
    const auto& roots = b.engine().activeScene().roots();
    SceneObject* first = roots.empty() ? nullptr : roots.front().get();
    // Without the test for a missing root, an empty scene would match the stored null and its
    // frames would add up. With it the count is set back on each call and stays at 1.
    if (age->firstRoot.get() != first || !first) {
      age->firstRoot = first;
      age->frames = 0;
    }
    ++age->frames;
  });
}

// An early request is dropped, not kept for later, so observers repeat it on each call for as long
// as the moment lasts. The first call in a new scene counts as 1, so the tenth is the first to
// pass.
void settledShot(Autoplay& bot, const SceneAge& age, const std::string& name) {
  if (age.frames >= 10) bot.shot(name);
}

// Moves that lead home depend on this, so the bot does not head for a lobby that the build table
// lacks.
bool lobbyBuilt(Autoplay& bot) {
  return bot.engine().buildTable().find("Game_Lobby") != nullptr;
}

// --- balloon pop --------------------------------------------------------------

BaloonController* topBalloon(Autoplay& bot) {
  // Returns null when no balloon exists, so conditions test the result before a move uses it. Of
  // two at the same height the first found is kept.
  BaloonController* best = nullptr;
  for (BaloonController* b : bot.engine().findComponents<BaloonController>())
    if (!best || b->transform().worldPosition().y > best->transform().worldPosition().y) best = b;
  return best;
}

void addBalloon(Autoplay& bot, const std::shared_ptr<SceneAge>& age) {
  // The general balloon screen's condition also holds while this panel is up, so this narrower one
  // is registered first.
  bot.addScreen(
      {"balloon game over",
       [](Autoplay& b) { return inScene(b, "Balloon") && b.shown("GameOverPanel"); },
       {{"play the balloons again", 1, {}, [](Autoplay& b) { b.tap("PlayAgain"); }},
        {"go home from the balloons", 2, lobbyBuilt, [](Autoplay& b) { b.tap("GameOverHome"); }}},
       1.0f,
       2.5f});
  // A person aims at the balloon about to escape and, once the balloons
  // rise quickly, now and then looks away for a few seconds.
  auto distractedUntil = std::make_shared<double>(0);
  // False while the start hint is shown and until the look-away time has passed. Popping and
  // looking away both need it, so a pause cannot be extended while it runs.
  auto attentive = [distractedUntil](Autoplay& b) {
    return !b.shown("InfoText") && b.engine().time().gameTime >= *distractedUntil;
  };
  bot.addScreen({"balloon game",
                 [](Autoplay& b) { return inScene(b, "Balloon"); },
                 {{"touch the screen to start", 1, [](Autoplay& b) { return b.shown("InfoText"); },
                   [](Autoplay& b) {
                     Vec2 s = b.engine().screenSize();
                     // On an 800 by 1000 screen this is the point (400, 600).
                     b.tapAt({s.x / 2, s.y * 0.6f});
                   }},
                  {"pop the balloon nearest the top", 12,
                   [attentive](Autoplay& b) { return attentive(b) && topBalloon(b); },
                   [](Autoplay& b) {
                     // Looked up again because the condition only reports that a balloon exists.
                     // Using it unchecked relies on that condition having just held.
                     BaloonController* balloon = topBalloon(b);
                     // The offset of 0.2 is in the balloon's own space, so it follows the
                     // balloon's scale and rotation.
                     b.tapWorld(balloon->transform().localToWorld({0, 0.2f, 0}).xy());
                   }},
                  {"look away for a moment", 3,
                   [attentive](Autoplay& b) {
                     // From a score of 30 on, a pause drawn from 5 to 10 seconds of game time can
                     // take the place of a pop.
                     return attentive(b) && topBalloon(b) && ScoreText::ScoreUpdate >= 30;
                   },
                   [distractedUntil](Autoplay& b) {
                     *distractedUntil = b.engine().time().gameTime + b.pick(5, 10);
                   }}},
                 0.3f,
                 0.8f});
  // A round ends when the boundary pays; the shots show play and its end.
  struct Watch {
    // Identifies the round: a different Boundary object means a new one, which may be counted
    // again.
    Ref<Boundary> boundary;
    bool counted = false;
  };
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch, age](Autoplay& b) {
    if (!inScene(b, "Balloon")) return;
    Boundary* boundary = Boundary::current.get();
    if (!boundary) return;
    if (watch->boundary.get() != boundary) {
      watch->boundary = boundary;
      watch->counted = false;
    }
    // This can hold for many frames, so the flag makes sure the round and its winnings are added
    // once.
    if (boundary->g != 0 && !watch->counted) {
      watch->counted = true;
      GameTally& tally = b.stats().games["balloon"];
      ++tally.rounds;
      tally.winnings += boundary->s;
      b.note(fmt::format("balloon round over: {} points", boundary->s));
    }
    if (boundary->g == 2) settledShot(b, *age, "balloon_game_over");
    // Asks for a balloon as well as the score, so the shot does not show an empty sky.
    if (ScoreText::ScoreUpdate >= 20 && topBalloon(b)) settledShot(b, *age, "balloon_play");
  });
}

// --- endless runner -------------------------------------------------------------

// A point of the screen given in fractions of its width and height.
void tapFraction(Autoplay& bot, float x, float y) {
  Vec2 s = bot.engine().screenSize();
  bot.tapAt({s.x * x, s.y * y});
}

// Null outside the Game scene, so the runner's screens use it both as their scene test and to
// reach the player.
Player* runner(Autoplay& bot) {
  return inScene(bot, "Game") ? bot.engine().findComponent<Player>() : nullptr;
}

// Seconds until the nearest obstacle part ahead reaches the runner; below
// zero when none is coming.
float obstacleIn(Autoplay& bot, const Player& player) {
  // Distances are measured from 0.3 ahead of the player's centre, taken as its front edge.
  const float front = player.transform().worldPosition().x + 0.3f;
  float best = -1;
  for (SceneObject* part : bot.engine().findAllWithTag("obs")) {
    // The part's near edge is taken as 0.45 before its centre. With the player at 0 and a part at
    // 2.75 the gap is 2.75 - 0.45 - 0.3 = 2.0, which is 0.5 seconds at speed 4 and 0.25 at speed
    // 8.
    const float gap = part->transform().worldPosition().x - 0.45f - front;
    // Parts already passed are skipped. An overlap of up to 0.1 still counts and becomes zero
    // seconds below.
    if (gap < -0.1f) continue;
    const Body2D* body = part->parent() ? part->parent()->getComponent<Body2D>() : nullptr;
    // The speed comes from the parent's body, as the tagged part moves with it. Without a body, or
    // when it hardly moves left, 4 is assumed, which also keeps the division away from zero.
    const float speed = body && body->velocity().x < -0.1f ? -body->velocity().x : 4.0f;
    const float in = std::max(0.0f, gap) / speed;
    // Zero is a real answer, an obstacle at the runner, so "none yet" is marked by a negative
    // value.
    if (best < 0 || in < best) best = in;
  }
  return best;
}

bool jumpDue(Autoplay& bot) {
  const Player* p = runner(bot);
  if (!p || p->isDead || !p->isGrounded) return false;
  const float in = obstacleIn(bot, *p);
  // The lower bound rejects the -1 that means no obstacle. A dead or airborne runner has been
  // ruled out above, since a jump starts from the ground.
  return in >= 0 && in <= 0.35f;
}

constexpr long kRunsPerVisit = 3;

void addRunner(Autoplay& bot, const std::shared_ptr<SceneAge>& age) {
  // A player tries a run before leaving the title.
  auto backLeads = [](Autoplay& b) {
    const MainMenu* menu = b.engine().findComponent<MainMenu>();
    // The back key is used only when the title's target scene is in the build and at least one run
    // has been counted.
    return menu && b.engine().buildTable().find(menu->backTarget()) != nullptr &&
           b.stats().games["runner"].rounds > 0;
  };
  // A few runs a visit, then the rest of the game.
  // A run begun in the runner (a tester's look at it) stays there.
  struct Visit {
    bool inside = false;
    bool observed = false;
    // Set by the first observer call alone. When true, enough never holds and the bot goes on
    // playing here.
    bool beganHere = false;
    long roundsAtEntry = 0;
  };
  auto visit = std::make_shared<Visit>();
  bot.addObserver([visit](Autoplay& b) {
    // The title and the run count as one visit, so moving between them does not restart the count
    // of runs.
    const bool inside = inScene(b, "MainMenu") || inScene(b, "Game");
    // Must come before observed is set, or the starting scene would never be recorded.
    if (!visit->observed) visit->beganHere = inside;
    visit->observed = true;
    // Compares with the previous call to catch the moment of entry, so inside is updated after it.
    if (inside && !visit->inside) visit->roundsAtEntry = b.stats().games["runner"].rounds;
    visit->inside = inside;
  });
  // With 5 rounds counted on entry, this turns true at 8.
  auto enough = [visit](Autoplay& b) {
    return !visit->beganHere &&
           b.stats().games["runner"].rounds - visit->roundsAtEntry >= kRunsPerVisit;
  };
  // Once enough runs are done, starting another is withheld and the strongly favoured way out
  // opens, provided the back key leads somewhere.
  bot.addScreen(
      {"runner title",
       [](Autoplay& b) { return inScene(b, "MainMenu"); },
       {{"start a run", 8, [enough](Autoplay& b) { return !enough(b); },
         [](Autoplay& b) { b.tapDrawnButton("Play"); }},
        {"switch the title music", 1, {}, [](Autoplay& b) { tapFraction(b, 0.9f, 0.1f); }},
        {"leave the runner with the back key", 1, backLeads, [](Autoplay& b) { b.pressBack(); }},
        {"leave the runner after a few runs", 20,
         [backLeads, enough](Autoplay& b) { return backLeads(b) && enough(b); },
         [](Autoplay& b) { b.pressBack(); }}},
       0.8f,
       2.0f});
  // After enough runs the restart is withheld too, which leaves the way to the title, where the
  // visit can end. The run screen below also matches a dead player, so this one is registered
  // first.
  bot.addScreen(
      {"runner game over",
       [](Autoplay& b) {
         const Player* p = runner(b);
         return p && p->isDead;
       },
       {{"restart the run", 4, [enough](Autoplay& b) { return !enough(b); },
         [](Autoplay& b) { b.tapDrawnButton("Restart"); }},
        {"go to the runner's title", 1, {}, [](Autoplay& b) { b.tapDrawnButton("Home"); }}},
       1.0f,
       2.5f});
  // Jumps just before an obstacle arrives; now and then hesitates a moment,
  // which is often too long.
  auto hesitant = std::make_shared<double>(0);
  // The deadline is set and compared in unscaled time; both sides must use the same clock. A
  // hesitation of 0.25 seconds with an obstacle 0.3 seconds away leaves 0.05 seconds for the jump.
  auto ready = [hesitant](Autoplay& b) {
    return b.engine().time().unscaledTime >= *hesitant && jumpDue(b);
  };
  bot.addScreen(
      {"runner run",
       [](Autoplay& b) { return runner(b) != nullptr; },
       {{"jump over the obstacle", 14, ready, [](Autoplay& b) { b.pressKey(Key::Space); }},
        {"hesitate", 1, ready,
         [hesitant](Autoplay& b) {
           *hesitant = b.engine().time().unscaledTime + b.pick(15, 35) / 100.0;
         }}},
       0.05f,
       0.12f});
  struct Watch {
    Ref<Player> player;
    bool counted = false;
  };
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch, age](Autoplay& b) {
    if (inScene(b, "MainMenu")) settledShot(b, *age, "runner_title");
    Player* p = runner(b);
    if (!p) return;
    // A new Player object marks a new run and lets its end be counted.
    if (watch->player.get() != p) {
      watch->player = p;
      watch->counted = false;
    }
    // The count raised here is what enough and backLeads read. The flag keeps a dead runner from
    // adding a round on every call.
    if (p->isDead && !watch->counted) {
      watch->counted = true;
      ++b.stats().games["runner"].rounds;
      b.note(fmt::format("runner round over: {} points", p->score));
    }
    if (p->isDead) settledShot(b, *age, "runner_game_over");
    // Waits for a jump in a run that has reached 200 points, so the shot shows the runner in the
    // air.
    if (!p->isDead && p->score >= 200 && !p->isGrounded) settledShot(b, *age, "runner_run");
  });
}

// --- memory match ---------------------------------------------------------------

MemoryMatchGame* memoryGame(Autoplay&) {
  // The instance may be gone, destroyed or hidden; all three give null, so callers need a single
  // test.
  MemoryMatchGame* game = MemoryMatchGame::Instance.get();
  return game && !game->object().isDestroyed() && game->object().shownInHierarchy() ? game
                                                                                    : nullptr;
}

// The index must lie between 0 and kCards - 1. A card already face up is refused, so the bot does
// not spend a turn on it.
bool cardTurnable(const MemoryMatchGame& game, int i) {
  const Button* card = game.cardButtons[static_cast<std::size_t>(i)].get();
  return card && card->isInteractable() && !game.faceUp(i);
}

// What a player remembers of the play: the picture seen at each card.
struct CardMemory {
  // Card index to sprite name; two cards with equal names are a pair.
  std::map<int, std::string> seen;
  // The play state at the last observer call; a difference from the game's own state marks a start
  // or an end.
  bool playing = false;
  int creditAtStart = 0;
};

// The card a player with a good memory turns next: the partner of the card
// just turned when it was seen before, else one of a pair already seen, else
// a card never seen.
int nextCard(Autoplay& bot, const MemoryMatchGame& game, const CardMemory& memory) {
  // Finds another turnable card with the same picture, or -1. If cards 2 and 7 were both seen with
  // one picture, asking for card 2 gives 7.
  auto partnerOf = [&](int card, const std::string& picture) {
    for (const auto& [i, seen] : memory.seen)
      if (i != card && seen == picture && cardTurnable(game, i)) return i;
    return -1;
  };
  if (game.selectedCardCount == 1) {
    const int first = game.firstCardIndex;
    // The card just turned may not be in memory until the observer has run. The choice then falls
    // through to the unseen cards below.
    auto it = memory.seen.find(first);
    if (it != memory.seen.end())
      if (int partner = partnerOf(first, it->second); partner >= 0) return partner;
  } else {
    // Picks the lowest-numbered card of a known pair. After it is turned, the branch above finds
    // its partner on the next call.
    for (const auto& [i, picture] : memory.seen)
      if (cardTurnable(game, i) && partnerOf(i, picture) >= 0) return i;
  }
  std::vector<int> unseen, any;
  for (int i = 0; i < MemoryMatchGame::kCards; ++i) {
    if (!cardTurnable(game, i)) continue;
    any.push_back(i);
    if (!memory.seen.count(i)) unseen.push_back(i);
  }
  // Seen cards are a fallback for when no unseen one can be turned.
  const std::vector<int>& from = unseen.empty() ? any : unseen;
  // The choice is random, so two calls in the same state can differ. -1 means no card can be
  // turned.
  return from.empty() ? -1 : from[static_cast<std::size_t>(bot.pick(0, int(from.size())))];
}

// Uses find because indexing the map would add an empty entry just by asking.
long tallyOf(Autoplay& bot) {
  auto it = bot.stats().games.find("memory match");
  return it == bot.stats().games.end() ? 0 : it->second.rounds;
}

void addMemoryMatch(Autoplay& bot, const std::shared_ptr<SceneAge>& age) {
  auto memory = std::make_shared<CardMemory>();
  auto playable = [](Autoplay& b) {
    const MemoryMatchGame* game = memoryGame(b);
    return game && !game->gameActive && game->playButton && game->playButton->isInteractable();
  };
  // The game runs in a scene of its own or as a panel in the lobby. A play in progress matches in
  // either place.
  bot.addScreen(
      {"memory match",
       [](Autoplay& b) {
         const MemoryMatchGame* game = memoryGame(b);
         return game && (game->gameActive || inScene(b, "MemoryMatch") ||
                         (inScene(b, "Game_Lobby") && b.shown("MemoryMatchPanel")));
       },
       {{"start a memory match play", 4, playable, [](Autoplay& b) { b.tap("MemoryPlay"); }},
        {"turn a card", 6,
         [memory](Autoplay& b) {
           const MemoryMatchGame* game = memoryGame(b);
           // With two cards selected the bot waits until the game has dealt with them.
           return game && game->gameActive && game->selectedCardCount < 2 &&
                  nextCard(b, *game, *memory) >= 0;
         },
         [memory](Autoplay& b) {
           const MemoryMatchGame* game = memoryGame(b);
           // Chosen anew, so it may not be the card the condition found, but a turnable one exists
           // as long as the game has not changed in between.
           const int card = nextCard(b, *game, *memory);
           b.note(fmt::format("turns card {}", card));
           b.tap(fmt::format("MemoryCard{}", card));
         }},
        {"go home from the memory match", 1,
         // Once the day's plays or the cooldown leave nothing to do here.
         [playable](Autoplay& b) {
           const MemoryMatchGame* game = memoryGame(b);
           return game && !game->gameActive && tallyOf(b) > 0 && inScene(b, "MemoryMatch") &&
                  lobbyBuilt(b) && !playable(b);
         },
         [](Autoplay& b) { b.pressBack(); }},
        {"close the memory match", 1,
         [playable](Autoplay& b) {
           const MemoryMatchGame* game = memoryGame(b);
           // Closing is open after one counted play, or at once when none can be started.
           return game && !game->gameActive && b.shown("MemoryClose") &&
                  (tallyOf(b) > 0 || !playable(b));
         },
         [](Autoplay& b) { b.tap("MemoryClose"); }}},
       0.5f,
       1.2f});
  bot.addObserver([memory, age](Autoplay& b) {
    const MemoryMatchGame* game = memoryGame(b);
    if (!game) return;
    const int credit = b.engine().prefs().getInt("Credit", 0);
    // A play has just begun. The memory is cleared, or pictures from the last play would be
    // matched against this one's cards.
    if (game->gameActive && !memory->playing) {
      memory->playing = true;
      memory->seen.clear();
      memory->creditAtStart = credit;
    }
    if (!game->gameActive && memory->playing) {
      memory->playing = false;
      GameTally& tally = b.stats().games["memory match"];
      ++tally.rounds;
      // The change in credit over the play: 500 at the start and 650 at the end adds 150. Other
      // changes to the credit in that time are included.
      tally.winnings += credit - memory->creditAtStart;
      b.note(fmt::format("memory match play over: {}",
                         game->wasSuccessful ? "bonus won" : "out of attempts"));
    }
    if (!game->gameActive) {
      if (tallyOf(b) > 0 && game->cooldownRemaining() > 0)
        settledShot(b, *age, "memory_match_cooldown");
      // Stops here between plays, so the memory takes in cards from a running play only.
      return;
    }
    int up = 0;
    for (int i = 0; i < MemoryMatchGame::kCards; ++i) {
      // Cards face down are left out, so the bot remembers no picture that has not been shown.
      if (!game->faceUp(i)) continue;
      ++up;
      const Image* image =
          game->cardButtons[static_cast<std::size_t>(i)]->object().getComponent<Image>();
      memory->seen[i] = image->sprite;
    }
    if (up >= 2) settledShot(b, *age, "memory_match_play");
    if (b.shown("MemoryReward")) settledShot(b, *age, "memory_match_reward");
  });
}

}  // namespace

// All three games share one age and one watcher. A second watcher on the same age would count each
// frame twice and let shots through after five frames.
void addMinigameScreens(Autoplay& bot) {
  auto age = std::make_shared<SceneAge>();
  watchSceneAge(bot, age);
  addBalloon(bot, age);
  addRunner(bot, age);
  addMemoryMatch(bot, age);
}

}  // namespace lumora
