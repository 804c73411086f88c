/*
 * Drives the reels and the win display of a slot machine inside the engine, one small step per
 * frame. SlotGame::onFrame runs a spin: after a delay it hands each reel its final symbols, stops
 * the reels from left to right, checks for wins and then walks through the splashes those wins
 * call for. Each UISGReel scrolls by moving its own transform down and, once per symbol height,
 * jumping back up while its symbols shift one slot, so a few pooled objects look like an endless
 * strip. Symbols[0] is the bottom row and the extra last slot is where new symbols enter, above
 * the visible rows.
 */
#include "slot/slot_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_rect.h"
#include "slot/kiro_object_pool.h"

namespace Kiro {

namespace {
constexpr lumora::Color kGrey{0.5f, 0.5f, 0.5f, 1};
// Alpha 0 hides the win line and selection frame while keeping their objects; winLineStep shows
// them again by giving them a line's colour.
constexpr lumora::Color kHidden{1, 1, 1, 0};
}  // namespace

void EngineSymbolTemplate::addToPool(int size) {
  if (!template_) return;
  KiroObjectPool::AddPoolItem(engine_, template_, size);
  KiroObjectPool::CreatePool(engine_, template_, size);
}

// Returns null when the symbol has no template or one of another kind. Callers then leave the slot
// empty.
std::shared_ptr<const lumora::Template> templateOf(const Symbol& symbol) {
  if (auto* t = dynamic_cast<const EngineSymbolTemplate*>(symbol.template_.get())) return t->get();
  return nullptr;
}

Marker::Marker(std::int32_t index_, const Kiro::Line& line, lumora::SceneObject& object)
    : go(object), index(index_) {
  image = object.getComponent<lumora::Image>();
  if (lumora::SceneObject* child = object.findChild("Text"))
    text = child->getComponent<lumora::TextLabel>();
  if (image) image->color = toColor(line.color);
  // Lines are numbered from 1 on screen: index 0 shows "1".
  if (text) text->setText(std::to_string(index + 1));
}

// ---- UISGReel ---------------------------------------------------------------

void UISGReel::Init(SlotGame& script, std::int32_t x) {
  tr = &transform();
  game = script;
  ID = x;
  const auto slots = static_cast<std::size_t>(script.RowCount + 1);
  Symbols.assign(slots, nullptr);
  // Every slot sits at the origin until SlotGame::RepositionSymbols writes the real positions.
  SymbolPos.assign(slots, {});
  FinalValues.assign(static_cast<std::size_t>(script.RowCount), 0);
  if (script.Symbols.empty()) return;
  const auto tmpl = templateOf(script.Symbols[0]);
  if (!tmpl) return;
  for (std::size_t i = 0; i < slots; ++i) {
    lumora::SceneObject* obj = KiroObjectPool::Spawn(engine(), tmpl, &object());
    if (!obj) continue;
    obj->transform().setLocalPosition({});
    obj->transform().setLocalScale(1);
    obj->setName("Symbol" + std::to_string(i));
    Symbols[i] = obj;
  }
}

// Gives the pooled objects back but keeps the handles in Symbols, so a call must be followed by
// Init or by destroying the reel, as both callers in SlotGame do.
void UISGReel::returnSymbols() {
  for (auto& symbol : Symbols)
    if (lumora::SceneObject* obj = symbol.get()) KiroObjectPool::Unspawn(engine(), *obj);
  if (lumora::SceneObject* overlay = SymbolFC.get()) KiroObjectPool::Unspawn(engine(), *overlay);
  SymbolFC.reset();
}

void UISGReel::Spin() {
  SlotGame& machine = *game;
  Speed = 0;
  MinimumRotateDistance = machine.MinimumRotateDistance;
  // Counts the shifts of the stopping phase. Starting at -2 lets one more random symbol in before
  // the first final one, which enters at -1.
  StopOffset = -2;
  SpinCount = 0;
  bWildFCExist = false;
  lumora::Vec3 p = transform().localPosition();
  transform().setLocalPosition({p.x, 0, p.z});
  SetSymbol(machine.RowCount, GetRandom());
  InDamping = false;
  InSpin = true;
  InStop = false;
}

// Stores the column to land on, bottom row first. A full-column wild is shown as one overlay above
// ordinary wilds, so its cells are turned into plain wilds and only the flag remembers it;
// SymbolShiftDown makes the overlay from that flag.
void UISGReel::ApplyResult(const std::vector<std::int32_t>& values) {
  FinalValues = values;
  const SlotGame& machine = *game;
  const std::int32_t wild = machine.GetSymbolIdxByType(SymbolType::Wild);
  bWildFCExist = false;
  for (std::int32_t v : FinalValues)
    if (v >= 0 && v < static_cast<std::int32_t>(machine.Symbols.size()) &&
        machine.Symbols[v].type == SymbolType::WildFC)
      bWildFCExist = true;
  if (!bWildFCExist) return;
  for (std::int32_t& v : FinalValues)
    if (v >= 0 && v < static_cast<std::int32_t>(machine.Symbols.size()) &&
        machine.Symbols[v].type == SymbolType::WildFC)
      v = wild;
}

std::int32_t UISGReel::GetRandom() {
  return engine().random().range(0, static_cast<int>(game->Symbols.size()));
}

void UISGReel::SetSymbol(std::int32_t y, std::int32_t Value) {
  if (y < 0 || y >= static_cast<std::int32_t>(Symbols.size())) return;
  // The old object goes back to the pool before the value is checked, so a bad value leaves the
  // slot empty rather than showing the previous symbol.
  if (lumora::SceneObject* old = Symbols[y].get()) KiroObjectPool::Unspawn(engine(), *old);
  Symbols[y].reset();
  const SlotGame& machine = *game;
  if (Value < 0 || Value >= static_cast<std::int32_t>(machine.Symbols.size())) {
    log().error("UISGReel: no symbol " + std::to_string(Value));
    return;
  }
  const Symbol* symbol = &machine.Symbols[Value];
  // Random filler can pick a full-column wild too. It is drawn as a plain wild, because the tall
  // picture belongs to the overlay alone.
  if (symbol->type == SymbolType::WildFC)
    if (const Symbol* wild = machine.GetSymbolByType(SymbolType::Wild)) symbol = wild;
  const auto tmpl = templateOf(*symbol);
  if (!tmpl) return;
  lumora::SceneObject* obj = KiroObjectPool::Spawn(engine(), tmpl, &object());
  if (!obj) return;
  obj->transform().setLocalScale(1);
  obj->transform().setLocalPosition(SymbolPos[y]);
  Symbols[y] = obj;
}

void UISGReel::SetSymbolRandom() {
  for (std::size_t i = 0; i < Symbols.size(); ++i)
    SetSymbol(static_cast<std::int32_t>(i), GetRandom());
}

void UISGReel::SymbolScaleReset() {
  for (auto& symbol : Symbols)
    if (lumora::SceneObject* obj = symbol.get()) obj->transform().setLocalScale(1);
}

void UISGReel::moveOverlayDown(float step) {
  if (lumora::SceneObject* overlay = SymbolFC.get()) overlay->transform().translate({0, -step, 0});
}

// Moves every symbol down one slot and puts addedValue in the top one. The caller raises the reel
// by one step in the same frame, so on screen nothing jumps.
void UISGReel::SymbolShiftDown(std::int32_t addedValue) {
  SlotGame& machine = *game;
  const std::int32_t rows = machine.RowCount;
  const float step = machine.SymbolSizePlusMargin;
  ++SpinCount;
  bool overlayMade = false;
  // StopOffset is still -1 while the first final symbol enters, since onFrame raises it after this
  // call. The overlay therefore starts together with the bottom cell of its column.
  if (bWildFCExist && !SymbolFC && StopOffset == -1) {
    const Symbol* fc = machine.GetSymbolByType(SymbolType::WildFC);
    const auto tmpl = fc ? templateOf(*fc) : nullptr;
    lumora::SceneObject* overlay =
        tmpl ? KiroObjectPool::Spawn(engine(), tmpl, &object()) : nullptr;
    if (!overlay) {
      log().info("No Wild-FullColumn found!!!");
    } else {
      overlay->transform().setLocalScale(1);
      lumora::Vec3 p = SymbolPos[static_cast<std::size_t>(rows)];
      // Centres the overlay on a column whose bottom cell is in the top slot. With 3 rows that is
      // one step above the slot; three shifts later it has come down to the middle row.
      p.y += step * static_cast<float>(rows - 1) * 0.5f;
      overlay->transform().setLocalPosition(p);
      SymbolFC = overlay;
      overlayMade = true;
    }
  }
  // The overlay of the previous spin has scrolled out of view by now.
  if (SymbolFC && !overlayMade && SpinCount == rows) {
    KiroObjectPool::Unspawn(engine(), *SymbolFC);
    SymbolFC.reset();
  }
  if (lumora::SceneObject* bottom = Symbols.front().get())
    KiroObjectPool::Unspawn(engine(), *bottom);
  for (std::size_t i = 0; i + 1 < Symbols.size(); ++i) Symbols[i] = Symbols[i + 1];
  // The slot below now holds this object as well. Without the reset, SetSymbol would return a
  // symbol that is still on screen to the pool.
  Symbols.back().reset();
  SetSymbol(rows, addedValue);
  for (std::size_t i = 0; i < Symbols.size(); ++i)
    if (lumora::SceneObject* obj = Symbols[i].get()) {
      obj->transform().setLocalPosition(SymbolPos[i]);
      obj->setName("Symbol" + std::to_string(i));
    }
  // SetSymbol has just added a child to the reel, so the overlay is made the last child again.
  if (lumora::SceneObject* overlay = SymbolFC.get())
    overlay->setSiblingIndex(object().childCount() - 1);
}

// Moves the reel through four phases: free spinning until Stop was called and the minimum distance
// is used up, bringing in the final symbols, running past the rest position by DampingHeight, and
// easing back to it.
void UISGReel::onFrame() {
  if (!InSpin || !game) return;
  SlotGame& machine = *game;
  const std::int32_t rows = machine.RowCount;
  const float step = machine.SymbolSizePlusMargin;
  const float frame = static_cast<float>(engine().time().frameTime);
  // At most one shift is made per frame, so the capped step limits how far a slow frame can carry
  // the reel beyond it.
  const float dt = std::min(frame, kMaxMotionStep);
  lumora::Vec3 p = transform().localPosition();
  float y = p.y;

  if (!InStop || MinimumRotateDistance > 0) {
    Speed = std::min(Speed + machine.Acceleration * dt, machine.SpeedMax);
    const float move = Speed * dt;
    y -= move;
    // The distance shrinks only after Stop, so however long the reel has already spun, it still
    // travels this far before its final symbols enter.
    if (InStop) MinimumRotateDistance -= move;
    if (y < -step) {
      moveOverlayDown(step);
      y += step;
      SymbolShiftDown(GetRandom());
    }
  } else if (StopOffset < rows) {
    y -= Speed * dt;
    if (y < -step) {
      moveOverlayDown(step);
      // With 3 rows, offsets -1, 0 and 1 bring in FinalValues[0], [1] and [2], while -2 and 2
      // bring in random ones. After these five shifts the final values fill slots 0 to 2 and the
      // last random symbol waits above them.
      const std::int32_t entering = StopOffset >= -1 && StopOffset < rows - 1
                                        ? FinalValues[static_cast<std::size_t>(StopOffset + 1)]
                                        : GetRandom();
      y += step;
      SymbolShiftDown(entering);
      ++StopOffset;
    }
  } else if (!InDamping) {
    y -= Speed * dt;
    if (y < -machine.DampingHeight) InDamping = true;
  } else {
    // Each frame covers a share of the remaining way: from -20 with a share of 0.25 the reel goes
    // to -15. The cast drops the fraction, so anything nearer than 1 snaps to 0 and ends the spin.
    if (static_cast<int>(y) != 0) y += (0 - y) * std::clamp(machine.BoundSpeed * frame, 0.0f, 1.0f);
    if (static_cast<int>(y) == 0) {
      y = 0;
      InSpin = false;
      InStop = false;
    }
  }
  transform().setLocalPosition({p.x, y, p.z});
}

// ---- SlotGame -----------------------------------------------------------------

void SlotGame::onCreate() {
  instance = this;
  tr = &transform();
  SplashCount.fill(0);
  logger = &log();
  // From the engine's generator, so --seed repeats a session's grids and a
  // plain run draws new ones each time the machine is entered.
  randomInstance.seed(engine().random().next());
}

void SlotGame::onFirstFrame() {
  // Templates come before the reels, because Init takes its placeholders from the first symbol's
  // template.
  resolveTemplates();
  if (Reels.empty()) {
    SetReelCount(ReelCount);
  } else {
    ReelCount = static_cast<std::int32_t>(Reels.size());
  }
  Start();
  SetRandomSymbolToReel();
  MatchLineHide();
  if (line) line->points.assign(static_cast<std::size_t>(ReelCount + 2), {});
}

void SlotGame::onFrame() {
  winLineStep();
  if (InSpin)
    spinStep();
  else if (InResult && !InSplashShow)
    splashStep();
}

// ActiveReel is -1 while the reels spin freely, then the index of the reel being stopped. A reel
// is told to stop only when the one before it has completed; a null reel counts as completed.
void SlotGame::spinStep() {
  if (ActiveReel == -1) {
    SpinAge += static_cast<float>(engine().time().frameTime);
    if (SpinAge <= kResultDelay) return;
    ActiveReel = 0;
    ApplyResult();
    if (!Reels.empty() && Reels.front()) Reels.front()->Stop();
    return;
  }
  const auto count = static_cast<std::int32_t>(Reels.size());
  if (ActiveReel < count) {
    UISGReel* reel = Reels[static_cast<std::size_t>(ActiveReel)].get();
    if (reel && !reel->Completed()) return;
    ReelStopCallback.raise(ActiveReel);
    ++ActiveReel;
  }
  if (ActiveReel >= count) {
    InSpin = false;
    // Wins are worked out before the callback, so its listeners find the spin already evaluated.
    CheckWin();
    SpinEndCallback.raise();
  } else if (UISGReel* next = Reels[static_cast<std::size_t>(ActiveReel)].get()) {
    next->Stop();
  }
}

void SlotGame::splashStep() {
  if (SplashActive >= static_cast<std::int32_t>(SplashCount.size())) {
    InResult = false;
    SplashEndCallback.raise();
    MatchLineHide();
    return;
  }
  if (SplashActive < 0) SplashActive = 0;
  // SplashActive moves on only past a zero entry. Whatever ends a splash must therefore clear its
  // count as well as InSplashShow, as winLineStep does, or the same splash starts again.
  if (SplashCount[static_cast<std::size_t>(SplashActive)] == 0) {
    ++SplashActive;
    return;
  }
  InSplashShow = true;
  if (SplashActive != static_cast<std::int32_t>(SplashType::Line))
    SplashShowCallback.raise(SplashActive);
}

// Shows the winning lines one after another, WinShowPeriod seconds each, pulsing the symbols that
// won.
void SlotGame::winLineStep() {
  if (!InSplashShow || SplashActive != static_cast<std::int32_t>(SplashType::Line)) return;
  const auto& wins = gameResult.Wins;
  auto finish = [this] {
    WinOffset = 0;
    InSplashShow = false;
    SplashCount[static_cast<std::size_t>(SplashType::Line)] = 0;
  };
  if (WinOffset < 0 || WinOffset >= static_cast<std::int32_t>(wins.size())) {
    finish();
    return;
  }
  const WinItem& w = wins[static_cast<std::size_t>(WinOffset)];
  // An entry without a valid line ends the whole line splash, so wins listed after it are not
  // shown.
  if (w.Line < 0 || w.Line >= static_cast<std::int32_t>(Lines.size())) {
    finish();
    return;
  }
  const Kiro::Line& L = Lines[static_cast<std::size_t>(w.Line)];

  // A triangle wave that takes the scale from 1 to 1.2 and back WinShowBlinkCount times per
  // period. With a period of 2 s and 2 blinks, 0.5 s gives r = 1 and scale 1.2, and 1 s gives r =
  // 0 and scale 1.
  const float r =
      std::fmod(WinShowAge * 2 * static_cast<float>(WinShowBlinkCount) / WinShowPeriod, 2.0f);
  const float scale = (1 - std::abs(r - 1)) * 0.2f + 1;

  lumora::Vec3 highlight{};
  if (imgSelection) {
    imgSelection->color = toColor(L.color);
    if (w.Line < static_cast<std::int32_t>(Markers.size()))
      if (lumora::SceneObject* badge = Markers[static_cast<std::size_t>(w.Line)].go.get()) {
        imgSelection->transform().setLocalPosition(badge->transform().localPosition());
      }
    highlight = imgSelection->transform().localPosition();
  }

  const auto reels = static_cast<std::int32_t>(Reels.size());
  // One point per reel plus one at each end, so the line can reach the marker at either side.
  std::vector<lumora::Vec2> points(static_cast<std::size_t>(reels + 2));
  for (std::int32_t reel = 0; reel < reels; ++reel) {
    UISGReel* rc = Reels[static_cast<std::size_t>(reel)].get();
    if (!rc) continue;
    const std::int32_t row = L.Slots[static_cast<std::size_t>(reel)];
    if (row < 0 || row >= static_cast<std::int32_t>(rc->Symbols.size())) continue;
    lumora::SceneObject* cell = rc->Symbols[static_cast<std::size_t>(row)].get();
    if (!cell) continue;
    const lumora::Vec3 local = transform().worldToLocal(cell->transform().worldPosition());
    points[static_cast<std::size_t>(reel + 1)] = {local.x, local.y};
    const std::size_t at = static_cast<std::size_t>(reel * RowCount + row);
    if (at >= Deck.size()) continue;
    const std::int32_t shown = Deck[at];
    const bool wild = shown >= 0 && shown < static_cast<std::int32_t>(Symbols.size()) &&
                      isLineWild(Symbols[static_cast<std::size_t>(shown)].type);
    if (shown == w.SymbolIdx || wild) {
      // On a reel with an overlay the cells are covered by it, so the overlay pulses instead.
      lumora::SceneObject* target = rc->SymbolFC ? rc->SymbolFC.get() : cell;
      target->transform().setLocalScale({scale, scale, 1});
    }
  }
  // A marker left of centre starts the line and the last reel's point is doubled; otherwise the
  // first is doubled and the line ends at the marker.
  if (highlight.x < 0) {
    points.front() = {highlight.x, highlight.y};
    points.back() = points[static_cast<std::size_t>(reels)];
  } else {
    points.front() = points[1];
    points.back() = {highlight.x, highlight.y};
  }
  if (line) {
    line->color = toColor(L.color);
    line->points = std::move(points);
  }

  WinShowAge += static_cast<float>(engine().time().frameTime);
  if (WinShowAge > WinShowPeriod) {
    ++WinOffset;
    // Keeps the time left over, so the next win's pulse carries on without a drift.
    WinShowAge -= WinShowPeriod;
    if (WinOffset >= static_cast<std::int32_t>(wins.size())) finish();
  }
}

void SlotGame::resolveTemplates() {
  for (Symbol& symbol : Symbols) {
    if (symbol.template_) continue;
    if (auto tmpl = engine().resources().load<lumora::Template>(symbol.path))
      symbol.SetTemplate(std::make_shared<EngineSymbolTemplate>(engine(), tmpl));
  }
}

void SlotGame::onSymbolInserted(Symbol& symbol) {
  if (auto tmpl = engine().resources().load<lumora::Template>(symbol.path))
    symbol.SetTemplate(std::make_shared<EngineSymbolTemplate>(engine(), tmpl));
}

void SlotGame::onReelCountChanged() {
  for (auto& reel : Reels) {
    UISGReel* r = reel.get();
    if (!r || r->object().isDestroyed()) continue;
    // The symbols are children of the reel, so they go back to the pool before it is destroyed.
    r->returnSymbols();
    r->object().destroy();
  }
  Reels.clear();
  for (std::int32_t i = 0; i < ReelCount; ++i) {
    lumora::SceneObject& obj = engine().createObject("Reel" + std::to_string(i), &object());
    obj.addComponent<lumora::UiRect>();
    obj.transform().setLocalPosition({});
    obj.transform().setLocalScale(1);
    UISGReel& reel = obj.addComponent<UISGReel>();
    reel.Init(*this, i);
    Reels.emplace_back(reel);
  }
}

void SlotGame::onRowCountChanged() {
  for (std::size_t i = 0; i < Reels.size(); ++i) {
    UISGReel* r = Reels[i].get();
    if (!r || r->object().isDestroyed()) continue;
    r->returnSymbols();
    r->Init(*this, static_cast<std::int32_t>(i));
  }
}

void SlotGame::RepositionSymbols() {
  const std::int32_t step = SymbolSize + MarginSize;
  const auto xs = ReelPositions(static_cast<std::int32_t>(Reels.size()), step);
  const auto ys = SlotPositions(RowCount, step);
  for (std::size_t i = 0; i < Reels.size(); ++i) {
    UISGReel* reel = Reels[i].get();
    if (!reel || reel->object().isDestroyed()) continue;
    reel->transform().setLocalPosition({xs[i], 0, 0});
    for (std::size_t k = 0; k < reel->SymbolPos.size() && k < ys.size(); ++k) {
      reel->SymbolPos[k] = {0, ys[k], 0};
      if (lumora::SceneObject* symbol = reel->Symbols[k].get())
        symbol->transform().setLocalPosition(reel->SymbolPos[k]);
    }
  }
}

void SlotGame::MarkerCreate() {
  Markers.clear();
  if (!prefMarker) return;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    lumora::SceneObject& clone = engine().instantiate(*prefMarker, &object());
    char name[32];
    std::snprintf(name, sizeof name, "Marker %02zu", i);
    clone.setName(name);
    clone.transform().setLocalPosition({});
    clone.transform().setLocalScale(1);
    Markers.emplace_back(static_cast<std::int32_t>(i), Lines[i], clone);
  }
  std::vector<std::size_t> order(Markers.size());
  std::iota(order.begin(), order.end(), 0);
  // Shuffles the markers so that line numbers are spread over both sides. The upper bound of range
  // is exclusive, so index i - 1 may also stay in place.
  for (std::size_t i = order.size(); i > 1; --i)
    std::swap(order[i - 1],
              order[static_cast<std::size_t>(engine().random().range(0, static_cast<int>(i)))]);
  const int n = static_cast<int>(Markers.size());
  // Half of the markers go to each side, in two staggered columns. With 20, h is 10 and q is 5: k
  // = 0 lands at (-515, -110), k = 9 at (-489, 88) and k = 10 at (489, -110).
  const int h = n / 2, q = n / 4;
  for (int k = 0; k < n; ++k) {
    const bool even = k % 2 == 0;
    const float x = k < h ? (even ? -515.0f : -489.0f) : (even ? 489.0f : 515.0f);
    const float y = static_cast<float>(((k < h ? k : k - h) - q) * 22);
    if (lumora::SceneObject* go = Markers[order[static_cast<std::size_t>(k)]].go.get())
      go->transform().setLocalPosition({x, y, 0});
  }
}

void SlotGame::MatchLineHide() {
  if (line) line->color = kHidden;
  if (imgSelection) imgSelection->color = kHidden;
}

void SlotGame::SetRandomSymbolToReel() {
  for (auto& reel : Reels)
    if (UISGReel* r = reel.get()) r->SetSymbolRandom();
}

void SlotGame::onStarting() {
  MarkerCreate();
}

void SlotGame::onLinesSelected() {
  for (std::size_t i = 0; i < Markers.size() && i < Lines.size(); ++i) {
    // Line is the number of lines in play here: with 5, markers 0 to 4 are coloured and the rest
    // grey.
    const bool played = static_cast<std::int32_t>(i) < Line;
    if (lumora::Image* image = Markers[i].image.get())
      image->color = played ? toColor(Lines[i].color) : kGrey;
    if (lumora::TextLabel* text = Markers[i].text.get())
      text->color = played ? lumora::Color::white() : kGrey;
  }
}

void SlotGame::onSpinStarted() {
  MatchLineHide();
  for (auto& reel : Reels)
    if (UISGReel* r = reel.get()) {
      r->SymbolScaleReset();
      r->Spin();
    }
}

void SlotGame::onReelResult(std::int32_t reel, const std::vector<std::int32_t>& values,
                            bool longTravel) {
  if (reel < 0 || reel >= static_cast<std::int32_t>(Reels.size())) return;
  UISGReel* r = Reels[static_cast<std::size_t>(reel)].get();
  if (!r) return;
  r->ApplyResult(values);
  // Replaces the distance set by Spin, so it must come after Spin and before the reel has used up
  // its distance.
  if (longTravel) r->MinimumRotateDistance = MinimumRotateDistancePredict;
}

// Draws from the engine's generator, which the filler symbols and the marker shuffle also use, and
// leaves randomInstance untouched.
std::int32_t SlotGame::engineRandomRange(std::int32_t minInclusive, std::int32_t maxExclusive) {
  return engine().random().range(minInclusive, maxExclusive);
}

}  // namespace Kiro
