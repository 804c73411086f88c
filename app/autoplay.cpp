/*
 * Plays the game unattended and keeps its books. Before a frame, beforeFrame finds the first
 * registered screen in front, lets a random think time pass and performs one weighted random
 * action; afterFrame then runs the observers and saves the screenshots asked for. Beside that
 * loop, the preference store's change event leads to storeChanged, which books a balance change to
 * the screen beforeFrame last saw. At the end finish prints the totals and checks them against the
 * store; a mismatch is a fault, so ok() is read after finish. The engine must outlive the bot,
 * whose destructor still uses its store.
 */
#include "app/autoplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "engine/driver/tap.h"
#include "engine/engine.h"
#include "engine/render/render_system.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_system.h"

namespace lumora {

namespace {

// A choice not yet tried on a screen weighs this much more: a player new to
// the game looks at everything once.
constexpr int kNovelty = 5;
// The diamond counter's gift to a new player, before anything is stored.
constexpr int kStartingDiamonds = 5;

std::string whole(Engine& engine, long long n) {
  return engine.culture().format(static_cast<double>(n), "N0");
}

}  // namespace

Autoplay::Autoplay(Engine& engine, std::string shotDir)
    : engine_(engine), shotDir_(std::move(shotDir)) {
  // The position in this array is also the index into ScreenTally's won and spent, and it sets the
  // column order of the summary table.
  balances_[0] = {"Credit", "coins", 0};
  balances_[1] = {"PlayerDiamonds", "💎", kStartingDiamonds};
  balances_[2] = {"NewAllGold", "gold", std::nullopt};
  for (FollowedBalance& b : balances_) {
    // This tests whether a default exists, not its value: coins, with a default of 0, open at
    // once, while gold, with none, opens here only if its key is already stored.
    b.open = b.missing || engine_.prefs().hasKey(b.key);
    if (b.open) b.start = b.last = engine_.prefs().getInt(b.key, b.missing.value_or(0));
  }
  storeToken_ = engine_.prefs().changed.add([this](std::string_view key) { storeChanged(key); });
}

// The callback registered in the constructor captures this, so it has to be gone before the object
// is.
Autoplay::~Autoplay() {
  engine_.prefs().changed.remove(storeToken_);
}

// An empty key stands for a change to the whole store, so every followed balance is read again.
// The change goes to the screen named by the latest beforeFrame, so coins paid while a scene is
// being left still count for the screen that was left.
void Autoplay::storeChanged(std::string_view key) {
  for (std::size_t i = 0; i < balances_.size(); ++i) {
    FollowedBalance& b = balances_[i];
    if (!key.empty() && key != b.key) continue;
    const std::string screen = lastScreen_.empty() ? "(no screen known)" : lastScreen_;
    if (!b.open) {
      // The first stored value becomes the start and not a win, since there is no earlier value to
      // compare it with.
      if (!engine_.prefs().hasKey(b.key)) continue;
      b.open = true;
      b.start = b.last = engine_.prefs().getInt(b.key, 0);
      note(fmt::format("{} opens at {} on {}", b.key, whole(engine_, b.start), screen));
      continue;
    }
    const long long now = engine_.prefs().getInt(b.key, b.missing.value_or(0));
    const long long delta = now - b.last;
    // Moved on before the early exit and the bookkeeping, so the next event measures from this
    // value. With last at 100 and 130 now stored, 30 is booked as won; a later 110 books 20 as
    // spent.
    b.last = now;
    if (delta == 0) continue;
    // Indexing creates the row if it is new. It must then be listed in screenOrder_ as well, as
    // finish prints just the listed rows; this is how changes made before any screen is known get
    // a line.
    ScreenTally& tally = tallies_[screen];
    if (tally.visits == 0 &&
        std::find(screenOrder_.begin(), screenOrder_.end(), screen) == screenOrder_.end())
      screenOrder_.push_back(screen);
    (delta > 0 ? b.won : b.spent) += delta > 0 ? delta : -delta;
    (delta > 0 ? tally.won[i] : tally.spent[i]) += delta > 0 ? delta : -delta;
    note(fmt::format("{} {}{} on {}, now {}", b.key, delta > 0 ? "+" : "-",
                     whole(engine_, delta > 0 ? delta : -delta), screen, whole(engine_, now)));
  }
}

void Autoplay::fault(const std::string& text) {
  ++faults_;
  engine_.log().error("Autoplay: " + text);
}

void Autoplay::addScreen(BotScreen screen) {
  screens_.push_back(std::move(screen));
}

void Autoplay::addObserver(std::function<void(Autoplay&)> observer) {
  observers_.push_back(std::move(observer));
}

// The order of registration is the priority: the first screen that says yes wins, and one without
// an inFront function is passed over. The pointer leads into screens_, so no screen may be added
// while it is in use.
const BotScreen* Autoplay::screenInFront() {
  for (const BotScreen& s : screens_)
    if (s.inFront && s.inFront(*this)) return &s;
  return nullptr;
}

void Autoplay::beforeFrame() {
  const BotScreen* screen = screenInFront();
  std::string name = screen ? screen->name : std::string();
  // Screens are told apart by name alone. Going from a known screen to none is a change too: it
  // closes the time of the old screen, and the seconds until the next one are booked to nobody.
  if (name != lastScreen_) {
    const double now = engine_.time().unscaledTime;
    if (!lastScreen_.empty()) tallies_[lastScreen_].seconds += now - screenSince_;
    screenSince_ = now;
    lastScreen_ = name;
    if (screen) {
      note(fmt::format("on the screen {}", name));
      if (tallies_[name].visits++ == 0 &&
          std::find(screenOrder_.begin(), screenOrder_.end(), name) == screenOrder_.end())
        screenOrder_.push_back(name);
    }
    // A new screen is looked at before anything is pressed on it, on unscaled
    // time: a game frozen by its time scale is still looked at.
    if (screen)
      nextActionAt_ =
          engine_.time().unscaledTime + engine_.random().range(screen->thinkMin, screen->thinkMax);
    return;
  }
  if (!screen || engine_.time().unscaledTime < nextActionAt_) return;
  // A script playing alongside has the pointer this frame; the bot waits one.
  if (engine_.input().pointerPressedThisFrame()) return;

  // Tried actions are kept by screen name for the whole run, so the novelty bonus does not come
  // back on a later visit.
  std::set<std::string>& tried = tried_[name];
  std::vector<std::pair<const BotAction*, int>> possible;
  int total = 0;
  for (const BotAction& a : screen->actions)
    if (a.weight > 0 && (!a.possible || a.possible(*this))) {
      // With a tried action of weight 4 and an untried one of weight 2, the weights are 4 and 2 *
      // 5 = 10, total 14. Rolls 0 to 3 take the first, and rolls 4 to 13 become 0 to 9 and take
      // the second.
      const int weight = tried.count(a.name) ? a.weight : a.weight * kNovelty;
      possible.emplace_back(&a, weight);
      total += weight;
    }
  // The time for the next action stays as it is, so a screen with nothing to do is asked again
  // next frame. This also keeps an empty range away from pick.
  if (possible.empty()) return;
  int roll = pick(0, total);
  const BotAction* chosen = possible.back().first;
  for (const auto& [a, weight] : possible) {
    if (roll < weight) {
      chosen = a;
      break;
    }
    roll -= weight;
  }
  // Counted and logged before acting, so whatever the action itself logs follows its name. An
  // action must not add screens, because screen is read again below for the next think time.
  ++actions_;
  ++tallies_[name].actions;
  tried.insert(chosen->name);
  note(chosen->name);
  chosen->act(*this);
  nextActionAt_ =
      engine_.time().unscaledTime + engine_.random().range(screen->thinkMin, screen->thinkMax);
}

// Observers run first so that a shot they ask for is taken from the frame just drawn. They must
// not add observers, as that could invalidate the loop over observers_.
void Autoplay::afterFrame() {
  for (auto& observer : observers_) observer(*this);
  if (wantedShots_.empty()) return;
  RenderSystem* render = engine_.system<RenderSystem>();
  if (!render || shotDir_.empty()) {
    wantedShots_.clear();
    return;
  }
  std::error_code ec;
  // This overload reports a filesystem error through ec instead of throwing, so it cannot end the
  // run; a picture that cannot be saved is logged below.
  std::filesystem::create_directories(shotDir_, ec);
  for (const std::string& name : wantedShots_) {
    std::string path = (std::filesystem::path(shotDir_) / (name + ".png")).string();
    std::string error;
    if (render->saveScreenshot(path, error)) {
      saved_[name] = path;
      note(fmt::format("screenshot {}", path));
    } else {
      engine_.log().warning(fmt::format("Autoplay: cannot save {}: {}", path, error));
    }
  }
  // Failed names are dropped as well, but they are not in saved_, so an observer that asks again
  // gets another try.
  wantedShots_.clear();
}

// Checks one balance in two ways: the stored value against the chain, and the sum over the screens
// against the totals. Starting at 5 with 10 won and 3 spent, the store must hold 12 and the rows
// must add up to 10 and 3.
bool Autoplay::chainHolds(std::size_t i, std::string& text) const {
  const FollowedBalance& b = balances_[i];
  if (!b.open) {
    // A balance that never opened holds only while its key is still absent; a key found now means
    // that a value arrived without storeChanged noticing.
    const bool holds = !engine_.prefs().hasKey(b.key);
    text = fmt::format("{}: never stored: {}", b.key, holds ? "adds up" : "does not add up");
    return holds;
  }
  const long long stored = engine_.prefs().getInt(b.key, b.missing.value_or(0));
  const long long chained = b.start + b.won - b.spent;
  // The screens' rows share out the same totals.
  long long tableWon = 0, tableSpent = 0;
  for (const auto& [screen, t] : tallies_) {
    tableWon += t.won[i];
    tableSpent += t.spent[i];
  }
  const bool holds = stored == chained && tableWon == b.won && tableSpent == b.spent;
  text = fmt::format("{}: {} at the start + {} won - {} spent = {}; stored {}: {}", b.key,
                     whole(engine_, b.start), whole(engine_, b.won), whole(engine_, b.spent),
                     whole(engine_, chained), whole(engine_, stored),
                     holds ? "adds up" : "does not add up");
  return holds;
}

std::string Autoplay::finish() {
  if (!lastScreen_.empty()) {
    tallies_[lastScreen_].seconds += engine_.time().unscaledTime - screenSince_;
    // Moving the mark forward keeps a second call from adding the same seconds again.
    screenSince_ = engine_.time().unscaledTime;
  }
  std::string line =
      fmt::format("Autoplay summary: {} actions, {} spins, {} wins, {} free spins, balance {}",
                  actions_, stats_.spins, stats_.wins, stats_.freeSpins,
                  engine_.culture().format(stats_.balance, "#,##0.00"));
  for (const auto& [game, tally] : stats_.games)
    line += fmt::format("; {}: {} rounds, {} won", game, tally.rounds, tally.winnings);
  engine_.log().info(line);
  std::string out = line;

  // The least width is the length of the heading "screen"; longer screen names widen the first
  // column.
  std::size_t width = 6;
  for (const std::string& name : screenOrder_) width = std::max(width, name.size());
  auto row = [&](const std::vector<std::string>& cells) {
    std::string r = fmt::format("| {:<{}} |", cells[0], width);
    for (std::size_t c = 1; c < cells.size(); ++c)
      r += fmt::format(" {:>{}} |", cells[c], c <= 3 ? 7 : 11);
    engine_.log().info("Autoplay screens " + r);
    out += "\n" + r;
  };
  std::vector<std::string> head{"screen", "visits", "seconds", "actions"};
  for (const FollowedBalance& b : balances_) {
    head.push_back(b.label + " won");
    head.push_back(b.label + " spent");
  }
  row(head);
  for (const std::string& name : screenOrder_) {
    // at() relies on a rule kept where names are listed: a name enters screenOrder_ only after its
    // tally exists.
    const ScreenTally& t = tallies_.at(name);
    std::vector<std::string> cells{name, std::to_string(t.visits), fmt::format("{:.0f}", t.seconds),
                                   std::to_string(t.actions)};
    for (std::size_t i = 0; i < balances_.size(); ++i) {
      cells.push_back(whole(engine_, t.won[i]));
      cells.push_back(whole(engine_, t.spent[i]));
    }
    row(cells);
  }
  for (std::size_t i = 0; i < balances_.size(); ++i) {
    std::string chain;
    const bool holds = chainHolds(i, chain);
    out += "\nAutoplay balance chain: " + chain;
    if (holds)
      engine_.log().info("Autoplay balance chain: " + chain);
    else
      fault("the balance chain breaks: " + chain);
  }
  return out;
}

namespace {

// Climbs from the object to the nearest ancestor, itself included, whose pointer target is created
// and active, so a label inside a button leads to the button.
PointerTarget* targetOf(SceneObject* o) {
  for (; o; o = o->parent())
    if (auto* t = o->getComponent<PointerTarget>(); t && t->isCreated() && t->isActiveAndEnabled())
      return t;
  return nullptr;
}

// A point of the widget that a press reaches it at: its middle, or, when
// something lies over that (a banner over a corner button), the nearest
// part left in view, as a player would tap it.
std::optional<Vec2> visiblePoint(UiSystem& ui, SceneObject& object) {
  std::optional<Vec2> centre = ui.screenCentre(object);
  const UiNode* n = centre ? ui.node(object) : nullptr;
  PointerTarget* wanted = n ? targetOf(&object) : nullptr;
  // Without a node or a target there is nothing to compare hits with, so the middle is used
  // unchecked; it is empty when the object has no screen position.
  if (!wanted) return centre;
  const CanvasView view = ui.view();
  auto reaches = [&](Vec2 local) { return ui.targetAt(n->toCanvas.apply(local)) == wanted; };
  const Vec2 mid{(n->min.x + n->max.x) / 2, (n->min.y + n->max.y) / 2};
  if (reaches(mid)) return centre;
  // Eight steps give a 7 by 7 grid of inner points, leaving out the edges: on a widget from 0 to
  // 80 they lie at 10, 20 and so on to 70. Squared distance is enough to find the one nearest the
  // middle.
  constexpr int kSteps = 8;
  std::optional<Vec2> best;
  float bestDistance = 0;
  for (int i = 1; i < kSteps; ++i)
    for (int j = 1; j < kSteps; ++j) {
      const Vec2 p{n->min.x + (n->max.x - n->min.x) * i / kSteps,
                   n->min.y + (n->max.y - n->min.y) * j / kSteps};
      const float d = (p.x - mid.x) * (p.x - mid.x) + (p.y - mid.y) * (p.y - mid.y);
      if (reaches(p) && (!best || d < bestDistance)) {
        best = view.toScreen(n->toCanvas.apply(p));
        bestDistance = d;
      }
    }
  return best ? best : centre;
}

}  // namespace

// The widget is tried first; an object without a screen point there, or an engine without a UI
// system, falls through to the collider route below.
bool Autoplay::tap(const std::string& objectName) {
  UiSystem* ui = engine_.system<UiSystem>();
  if (SceneObject* object = ui ? engine_.findObject(objectName) : nullptr) {
    if (std::optional<Vec2> point = visiblePoint(*ui, *object)) {
      tapScreen(engine_, *point);
      return true;
    }
  }
  const SceneObject* object = engine_.findObject(objectName);
  std::string problem;
  std::optional<Vec2> point = object ? tapPoint(engine_, *object, problem) : std::nullopt;
  if (point) tapScreen(engine_, *point);
  return point.has_value();
}

void Autoplay::tapAt(Vec2 windowPoint) {
  tapScreen(engine_, windowPoint);
}

bool Autoplay::tapWorld(Vec2 world) {
  std::optional<Vec2> point = worldToScreen(engine_, world);
  if (point) tapScreen(engine_, *point);
  return point.has_value();
}

void Autoplay::pressKey(Key key) {
  engine_.input().pressKey(key);
  // Released in the same call, so the key is not left held when the screen changes.
  engine_.input().releaseKey(key);
}

std::vector<DrawnButton> Autoplay::drawnButtons() const {
  std::vector<DrawnButton> out;
  const UiSystem* ui = engine_.system<UiSystem>();
  if (const InterfacePass* pass = ui ? ui->interfacePass() : nullptr)
    for (const InterfacePass::Command* b : pass->buttons()) out.push_back({b->text, b->rect});
  return out;
}

bool Autoplay::tapDrawnButton(std::string_view text) {
  // Buttons sharing a text are not told apart: the first in the pass's order is tapped.
  for (const DrawnButton& b : drawnButtons())
    if (b.text == text) {
      tapAt({b.rect.x + b.rect.w / 2, b.rect.y + b.rect.h / 2});
      return true;
    }
  return false;
}

bool Autoplay::shown(const std::string& objectName) const {
  return engine_.findObject(objectName) != nullptr;
}

int Autoplay::pick(int min, int max) {
  return engine_.random().range(min, max);
}

void Autoplay::note(const std::string& text) {
  engine_.log().info("Autoplay: " + text);
}

void Autoplay::shot(const std::string& name) {
  // Observers may ask on every frame; a name already waiting or saved is ignored.
  if (saved_.count(name) ||
      std::find(wantedShots_.begin(), wantedShots_.end(), name) != wantedShots_.end())
    return;
  wantedShots_.push_back(name);
}

}  // namespace lumora
