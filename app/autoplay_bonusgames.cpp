/*
 * Teaches the bot the bonus games and keeps score of them. Each game gets a screen whose action
 * taps its button or card, and an observer that copies the game component's coins and progress
 * every frame. When the component is gone, the observer books the round from that last copy, since
 * the game can no longer be asked. The state of such a pair lives in a shared_ptr captured by its
 * lambdas, so all copies of them see the same values. The card bonus also remembers the cards it
 * has seen face up and uses them to choose the next one.
 */
#include "app/autoplay_bonusgames.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/widgets.h"
#include "minigames/pick/pinata_script.h"
#include "minigames/pick/zizur_mini.h"
#include "minigames/zombie/zombie_mini_manager.h"

namespace lumora {

namespace {

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

template <class T>
T* find(Autoplay& bot) {
  return bot.engine().findComponent<T>();
}

// Frames the same component has been seen: shots wait for a settled scene.
template <class T>
struct Seen {
  // The component counted so far; when another one, or none, is found, the count starts over.
  Ref<T> current;
  int frames = 0;

  // Must be called once per frame, since each call adds one. A new component gives 1 on its first
  // call, so the test for fewer than 10 frames holds back screenshots for nine frames and lets the
  // tenth through.
  T* update(Autoplay& bot) {
    T* now = find<T>(bot);
    if (now != current.get()) {
      current = now;
      frames = 0;
    }
    ++frames;
    return now;
  }
};

// --- zombie bonus -------------------------------------------------------------

bool zombieBonus(Autoplay& bot) {
  // Both scenes share one screen and one tally; just their screenshots are told apart.
  return inScene(bot, "ZombieBonus") || inScene(bot, "ZombieBonus2");
}

void addZombieBonus(Autoplay& bot) {
  bot.addScreen({"zombie bonus",
                 zombieBonus,
                 {{"spin the free spin", 1, [](Autoplay& b) { return b.shown("SpinButton"); },
                   [](Autoplay& b) { b.tap("SpinButton"); }}},
                 0.5f,
                 1.5f});
  // A round is a bonus played to its last spin; it pays its total then.
  struct Watch {
    Seen<ZombieMiniManager> seen;
    std::string scene;
    // -1 means that no bonus is being watched, which keeps it distinct from 0, a bonus whose last
    // spin has been used.
    int coins = 0, freespins = -1;
    bool spinning = false;
  };
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch](Autoplay& b) {
    ZombieMiniManager* m = zombieBonus(b) ? watch->seen.update(b) : nullptr;
    if (!m) {
      // Books a round only if the last copy showed no spins left; a bonus left earlier counts for
      // nothing. With 350 coins and 0 spins last seen, the tally gains one round and 350 coins.
      if (!watch->scene.empty() && watch->freespins == 0) {
        GameTally& tally = b.stats().games["zombie bonus"];
        ++tally.rounds;
        tally.winnings += watch->coins;
        b.note(fmt::format("zombie bonus over: {} coins", watch->coins));
      }
      // Clearing the scene and the spins makes the booking above happen once, though this branch
      // runs on every frame outside the bonus.
      watch->scene.clear();
      watch->freespins = -1;
      return;
    }
    watch->scene = b.engine().activeSceneName();
    // Copied before the wait for a settled scene, so that a short visit still has its result on
    // record.
    watch->coins = m->coins;
    watch->freespins = m->freespins;
    // shot() saves a name once per run, so each of the two scenes needs names of its own.
    const bool bonus2 = watch->scene == "ZombieBonus2";
    if (watch->seen.frames < 10) return;
    if (m->bareffect && m->bareffect->shownInHierarchy())
      b.shot(bonus2 ? "zombie_bonus2_win" : "zombie_bonus_win");
    else if (m->bttns && !m->bttns->shownInHierarchy() && !m->lines->shownInHierarchy())
      b.shot(bonus2 ? "zombie_bonus2_spin" : "zombie_bonus_spin");
  });
}

// --- the Monkey panel and the Bell wheel's mini-game ---------------------------

void addBonusPanels(Autoplay& bot) {
  bot.addScreen({"bonus level panel",
                 [](Autoplay& b) { return b.shown("MiniPanel"); },
                 {{"play the bonus level", 1, [](Autoplay& b) { return b.shown("PlayButton"); },
                   [](Autoplay& b) { b.tap("PlayButton"); }}},
                 1.0f,
                 2.5f});
  // A player spins the wheel at the first bonus round of a run and takes
  // the mini-game at every second one.
  struct Wheel {
    int visits = 0;
    bool shown = false;
  };
  auto wheel = std::make_shared<Wheel>();
  bot.addObserver([wheel](Autoplay& b) {
    const bool shown = b.shown("WheelPanel");
    // Counts the moment the panel appears, not the frames it stays. The observer runs after the
    // frame, so the count is up to date before the bot next looks for its screen.
    if (shown && !wheel->shown) ++wheel->visits;
    wheel->shown = shown;
  });
  bot.addScreen(
      {"bonus wheel with a mini-game",
       [wheel](Autoplay& b) {
         // True on visits 2, 4, 6 and so on. On odd visits this screen steps aside, and a screen
         // registered later can take the wheel. A count of 0 also passes the first test, but then
         // the panel has not been shown yet.
         return wheel->visits % 2 == 0 && b.shown("WheelPanel") && b.shown("MiniGameButton");
       },
       {{"play the mini-game instead", 1, {}, [](Autoplay& b) { b.tap("MiniGameButton"); }}},
       0.8f,
       2.0f});
}

// --- piñata ---------------------------------------------------------------------

void addPinata(Autoplay& bot) {
  bot.addScreen({"pinata",
                 [](Autoplay& b) { return inScene(b, "Pinata"); },
                 {{"hit the pinata", 1, [](Autoplay& b) { return b.shown("TapButton"); },
                   [](Autoplay& b) { b.tap("TapButton"); }}},
                 0.4f,
                 1.2f});
  struct Watch {
    Seen<pinatascript> seen;
    // As in the zombie bonus, -1 marks that nothing is being watched and 0 that the last try is
    // used up.
    int coins = 0, spins = -1;
  };
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch](Autoplay& b) {
    pinatascript* p = inScene(b, "Pinata") ? watch->seen.update(b) : nullptr;
    if (!p) {
      // The round counts only when it was played to its last spin. Setting spins back to -1 below
      // keeps it from being booked again on the next frame.
      if (watch->spins == 0) {
        GameTally& tally = b.stats().games["pinata"];
        ++tally.rounds;
        tally.winnings += watch->coins;
        b.note(fmt::format("pinata over: {} coins", watch->coins));
      }
      watch->spins = -1;
      return;
    }
    watch->coins = p->coins;
    watch->spins = p->spins;
    // The values are already copied above; only the pictures wait for the scene to settle.
    if (watch->seen.frames < 10) return;
    if (p->Effects && p->Effects->shownInHierarchy())
      b.shot("pinata_prize");
    else if (p->bttn && p->bttn->shownInHierarchy())
      b.shot("pinata_play");
  });
}

// --- card bonus -----------------------------------------------------------------

bool cardScene(Autoplay& b) {
  return inScene(b, "Zizur Mini") || inScene(b, "CardBonus");
}

// What a player has seen of the cards this visit, by card object.
struct CardSight {
  // The component this memory belongs to; a different one means a new visit with nothing known
  // about its cards.
  Ref<ZizurMini> visit;
  // "A", "B", "star" or "villain".
  std::map<std::string, std::string> seen;
  // Object name of the card tapped last. Its kind is looked up in seen at the next turn, once the
  // observer has had a chance to see its face.
  std::string lastTurned;
};

// Reads the kind from the front side: first the sprite's name, then the label of the half. A half
// whose label is missing or differs from "HALF A" counts as B. The empty result, for a card
// without a front image, reads the same as not seen yet in nextCard.
std::string kindOf(const SceneObject& card) {
  const SceneObject* front = card.findChild("Front");
  const Image* face = front ? front->getComponent<Image>() : nullptr;
  if (!face) return "";
  if (face->sprite.find("villain") != std::string::npos) return "villain";
  if (face->sprite.find("star") != std::string::npos) return "star";
  const SceneObject* half = front->findChild("Half");
  const TextLabel* label = half ? half->getComponent<TextLabel>() : nullptr;
  return label && label->text == "HALF A" ? "A" : "B";
}

std::vector<CardFlip*> faceDown(Autoplay& b) {
  std::vector<CardFlip*> out;
  for (CardFlip* c : b.engine().findComponents<CardFlip>())
    if (!c->faceUp()) out.push_back(c);
  return out;
}

// The card to turn: the other half right after one (a card not seen yet
// when it is unknown; the same half again would break the pair), the star,
// a known half to start a pair, else one not seen yet; a known villain only
// when nothing else is left.
CardFlip* nextCard(Autoplay& b, const CardSight& sight) {
  // After an A the search goes: known B, star, unseen card, then whatever lies first. With no half
  // to complete it goes: star, known A, known B, unseen card, and a villain last.
  std::vector<CardFlip*> down = faceDown(b);
  auto known = [&sight](const CardFlip* c) {
    auto it = sight.seen.find(c->object().name());
    return it == sight.seen.end() ? std::string() : it->second;
  };
  auto first = [&down, &known](const std::string& kind) -> CardFlip* {
    for (CardFlip* c : down)
      if (known(c) == kind) return c;
    return nullptr;
  };
  const auto last = sight.seen.find(sight.lastTurned);
  const std::string half = last == sight.seen.end() ? "" : last->second;
  const std::string want = half == "A" ? "B" : half == "B" ? "A" : "";
  if (!want.empty()) {
    if (CardFlip* c = first(want)) return c;
  }
  if (CardFlip* c = first("star")) return c;
  // With one half open, known cards of the same half are skipped here and an unseen card is tried,
  // as it may be the missing one.
  if (want.empty()) {
    if (CardFlip* c = first("A")) return c;
    if (CardFlip* c = first("B")) return c;
  }
  if (CardFlip* c = first("")) return c;
  // Null tells the caller that no card is face down, which makes the action impossible.
  return down.empty() ? nullptr : down.front();
}

void addCardBonus(Autoplay& bot) {
  auto sight = std::make_shared<CardSight>();
  bot.addScreen({"card bonus",
                 cardScene,
                 {{"turn a card", 1,
                   [sight](Autoplay& b) {
                     // No card is turned once a win is scheduled.
                     const ZizurMini* z = find<ZizurMini>(b);
                     return z && !z->winScheduled() && nextCard(b, *sight);
                   },
                   [sight](Autoplay& b) {
                     // Not checked for null: the bot asks the condition above in the same
                     // beforeFrame call, so a card is known to be there.
                     CardFlip* card = nextCard(b, *sight);
                     sight->lastTurned = card->object().name();
                     auto it = sight->seen.find(sight->lastTurned);
                     b.note("turns " + sight->lastTurned + " (" +
                            (it == sight->seen.end() ? "not seen yet" : it->second) + ")");
                     b.tap(sight->lastTurned);
                   }}},
                 0.5f,
                 1.3f});
  struct Watch {
    Seen<ZizurMini> seen;
    int coins = 0;
    bool won = false, visiting = false;
  };
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch, sight](Autoplay& b) {
    ZizurMini* z = cardScene(b) ? watch->seen.update(b) : nullptr;
    // A visit ends by its win, paid as it leaves, or by the time.
    if (z != sight->visit.get() || (!z && watch->visiting)) {
      // Reached when the component changes, and also when both pointers are null while a visit is
      // still marked as running. The result is booked before the reset below wipes it.
      if (watch->visiting) {
        GameTally& tally = b.stats().games["card bonus"];
        ++tally.rounds;
        tally.winnings += watch->won ? watch->coins : 0;
        b.note(watch->won ? fmt::format("card bonus won: {} coins", watch->coins)
                          : std::string("card bonus: time is up"));
      }
      sight->visit = z;
      sight->seen.clear();
      sight->lastTurned.clear();
      watch->won = false;
      watch->visiting = z != nullptr;
    }
    if (!z) return;
    watch->coins = z->coins;
    // Stays true for the rest of the visit once coins have been seen.
    watch->won = watch->won || z->coins > 0;
    // Notes every card that is face up, not just the one the bot tapped, and does so from the
    // first frame of the visit.
    for (CardFlip* c : b.engine().findComponents<CardFlip>())
      if (c->faceUp()) sight->seen[c->object().name()] = kindOf(c->object());
    const bool second = inScene(b, "CardBonus");
    if (watch->seen.frames < 10) return;
    if (z->popup && z->popup->shownInHierarchy())
      b.shot(second ? "card_bonus_win" : "zizur_mini_win");
    else if (b.shown("Front"))
      b.shot(second ? "card_bonus_play" : "zizur_mini_play");
  });
}

}  // namespace

// The bot asks screens in this order, so the panels come ahead of the bonus scenes.
void addBonusGameScreens(Autoplay& bot) {
  addBonusPanels(bot);
  addZombieBonus(bot);
  addPinata(bot);
  addCardBonus(bot);
}

}  // namespace lumora
