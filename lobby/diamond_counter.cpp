#include "lobby/diamond_counter.h"

#include <fmt/format.h>

#include <climits>

#include "engine/engine.h"
#include "lobby/count_up.h"

namespace lumora {

namespace {
constexpr const char* kDiamondsKey = "PlayerDiamonds";
constexpr int kStartingDiamonds = 5;
}  // namespace

bool DiamondCounter::exists() {
  return live(_instance);
}

bool DiamondCounter::live(const Ref<DiamondCounter>& counter) {
  return counter && !counter->object().isDestroyed();
}

DiamondCounter& DiamondCounter::Instance(Engine& engine) {
  if (live(_instance)) return *_instance;
  if (DiamondCounter* found = engine.findComponent<DiamondCounter>()) {
    _instance = found;
    // A counter that was inert while another owned the key has never read
    // it; one that now owns the key must hold the stored balance.
    found->Initialize();
    return *found;
  }
  SceneObject& holder = engine.createObject("DiamondCounter");
  DiamondCounter& counter = holder.addComponent<DiamondCounter>();
  // Made inside a scene construction, its creation is deferred: it takes
  // the key now so that callers see the stored balance at once.
  if (!live(_instance)) _instance = &counter;
  counter.Initialize();
  return counter;
}

void DiamondCounter::onCreate() {
  if (live(_instance) && !isShared()) return;
  _instance = this;
  Initialize();
}

void DiamondCounter::Initialize() {
  if (_isInitialized || !isShared()) return;
  LoadDiamonds();
  UpdateDisplay(false);
  _isInitialized = true;
  log().info(fmt::format("DiamondCounter initialized with {} diamonds", _diamondCount));
}

void DiamondCounter::LoadDiamonds() {
  _diamondCount = engine().prefs().getInt(kDiamondsKey, kStartingDiamonds);
  _displayedCount = _diamondCount;
}

void DiamondCounter::show(int figure) {
  _displayedCount = figure;
  if (_diamondText) _diamondText->setText(std::to_string(figure));
}

void DiamondCounter::UpdateDisplay(bool animate) {
  if (!isShared()) return;
  if (!_diamondText) {
    if (SceneObject* o = engine().findObject("DiamondText"))
      _diamondText = o->getComponent<TextLabel>();
    if (!_diamondText) {
      log().warning("DiamondText reference is missing!");
      return;
    }
  }
  if (!animate) {
    show(_diamondCount);
    return;
  }
  if (_countAnimation) stopSequence(_countAnimation);
  _countAnimation = startSequence(countUp(
      engine(), _displayedCount, _countDuration, [this] { return _diamondCount; },
      [this](int figure) { show(figure); }));
}

void DiamondCounter::store() {
  engine().prefs().setInt(kDiamondsKey, _diamondCount);
  engine().prefs().save();
}

// A counter that does not own the key changes nothing, whatever is called
// on it: only the shared counter's balance is the player's.
void DiamondCounter::Diamonds(int value) {
  if (!isShared() || !_isInitialized || value == _diamondCount) return;
  log().info(fmt::format("Changing diamonds from {} to {}", _diamondCount, value));
  _diamondCount = value;
  UpdateDisplay(true);
  store();
  OnDiamondsChanged.raise();
}

void DiamondCounter::AddDiamonds(int amount) {
  if (!isShared()) return;
  if (amount <= 0) {
    log().warning(fmt::format("Attempted to add invalid amount: {}", amount));
    return;
  }
  log().info(fmt::format("Adding {} diamonds (current: {})", amount, _diamondCount));
  // A balance at the top of the int range stays there instead of wrapping.
  Diamonds(_diamondCount > INT_MAX - amount ? INT_MAX : _diamondCount + amount);
}

bool DiamondCounter::SpendDiamonds(int amount) {
  if (!isShared()) return false;
  if (amount <= 0) {
    log().warning(fmt::format("Attempted to spend invalid amount: {}", amount));
    return false;
  }
  if (_diamondCount < amount) return false;
  log().info(fmt::format("Spending {} diamonds (current: {})", amount, _diamondCount));
  Diamonds(_diamondCount - amount);
  return true;
}

void DiamondCounter::DebugDiamondInfo() {
  log().info(fmt::format("Diamonds: {} (Displayed: {})", _diamondCount, _displayedCount));
  log().info(fmt::format("Stored PlayerDiamonds: {}", engine().prefs().getInt(kDiamondsKey, 0)));
  log().info(fmt::format("Instance: {}, Initialized: {}",
                         fmt::ptr(static_cast<const void*>(&object())),
                         _isInitialized ? "True" : "False"));
}

// Only the counter that owns the key writes it back, and only once it has
// read it, so an inert counter cannot overwrite the balance.
void DiamondCounter::onDestroy() {
  if (isShared() && _isInitialized) store();
}

void DiamondCounter::onAppQuit() {
  if (isShared() && _isInitialized) store();
}

}  // namespace lumora
