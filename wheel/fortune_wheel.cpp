/*
 * Runs the prize wheel from the click to the paid prize. onClickSpinNow spends the free spin and
 * StartSpin draws the segment at once; RotateWheel then merely turns the wheel to it, celebrates
 * and ends in payPrize, which credits the coins and rearms the timer. The spinning flag ties this
 * together: while it is set, closing and further spins are refused, and hiding the wheel settles
 * the prize immediately. Two endless light sequences, one for rest and one for a spin, replace
 * each other through AnimateWheel.
 */
#include "wheel/fortune_wheel.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "lobby/lobby_manager.h"
#include "monetization/ad_manager.h"
#include "wheel/fortune_wheel_config.h"
#include "wheel/timer_for_spin.h"
#include "wheel/wheel_parts.h"

namespace lumora::Tessaly {

namespace {

// Rim light slots left empty, behind the wheel's stand.
constexpr int kLightGapSlots = 7;

void show(const Ref<SceneObject>& object, bool shown) {
  if (object) object->setShown(shown);
}

// fmod keeps the sign of its argument, so negative angles need the extra turn: -90 becomes 270,
// and 450 becomes 90.
float wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  return r < 0 ? r + 360.0f : r;
}

}  // namespace

// The cached wheel may belong to a scene that is gone, so it is checked before use and looked up
// again if destroyed. The result is null when the scene has no wheel.
FortuneWheel* FortuneWheel::Instance(Engine& engine) {
  FortuneWheel* wheel = _instance.get();
  if (wheel && !wheel->object().isDestroyed()) return wheel;
  wheel = engine.findComponent<FortuneWheel>();
  _instance = wheel;
  return wheel;
}

void FortuneWheel::onCreate() {
  _instance = this;
  FortuneWheelConfig* config = FortuneWheelConfig::Instance(engine());
  if (!config) log().error("Fortune wheel: the scene has no FortuneWheelConfig");
  if (config) {
    dots = config->illuminatiDots;
    prizes_ = config->prizes;
  }
  _coins = engine().prefs().getInt(kCoinsKey, 0);
  if (timer4Spin) timer4Spin->object().setShown(true);
  if (spinButton) spinButton->onPress.add([this] { onClickSpinNow(); });
  if (closeButton) closeButton->onPress.add([this] { close(); });
  spinning = false;

  wheelParts.clear();
  if (wheelPartsParent)
    for (const auto& child : wheelPartsParent->children())
      if (auto* part = child->getComponent<WheelPart>()) wheelParts.emplace_back(part);
  const int prizes = rewardCount();
  if (prizes == 0) {
    log().error("Fortune wheel: no prizes are set, the wheel cannot be spun");
    if (spinButton) spinButton->interactable = false;
  }
  if (static_cast<int>(wheelParts.size()) > prizes && prizes > 0)
    log().warning(
        fmt::format("Fortune wheel: {} segments but {} prizes; the extra segments are hidden",
                    wheelParts.size(), prizes));
  // Whole degrees, since the division is between integers: 8 prizes give 45, 7 give 51 with 3
  // degrees left over at the end. StartSpin and segmentAt use the same step, so the three agree.
  anglePerReward = prizes > 0 ? static_cast<float>(360 / prizes) : 0;
  for (std::size_t i = 0; i < wheelParts.size(); ++i) {
    WheelPart& part = *wheelParts[i];
    const int index = static_cast<int>(i);
    // Segments are laid out backwards so that turning the wheel forward by i steps brings segment
    // i to the pointer.
    part.object().transform().setLocalRotation({0, 0, -anglePerReward * index});
    part.object().setShown(index < prizes);
    if (part.valueText && index < prizes && config)
      part.valueText->setText(config->GetValueFormated(prizes_[i]));
  }

  lightObjs.clear();
  if (lightsParent)
    for (const auto& child : lightsParent->children())
      if (auto* light = child->getComponent<DotLight>()) lightObjs.emplace_back(light);
  const int lights = lightCount();
  anglePerLight = static_cast<float>(360 / (lights + kLightGapSlots));
  for (int i = 0; i < lights; ++i) {
    // The gap follows the first seven lights. With 17 lights there are 24 slots of 15 degrees:
    // light 6 stands at 90, light 7 jumps to slot 14 at 210, and the last one takes slot 23 at
    // 345.
    const int slot = i < kLightGapSlots ? i : i + kLightGapSlots;
    lightObjs[i]->object().transform().setLocalRotation({0, 0, -anglePerLight * slot});
  }

  audSource.clear();
  // Several players let quick ticks overlap; PlayHitClip takes the first idle one.
  for (int i = 0; i < kTickPlayers; ++i) {
    SoundSource& player = object().addComponent<SoundSource>();
    player.loop = false;
    player.playOnCreate = false;
    audSource.emplace_back(player);
  }
  stopAllSequences();
  allLights(false);
}

void FortuneWheel::onShow() {
  _instance = this;
  if (!spinning) AnimateWheel(true);
  if (coinstext)
    coinstext->setText(engine().culture().format(engine().prefs().getInt(kCreditKey, 0), "N0"));
}

void FortuneWheel::onHide() {
  // The free spin was spent when the spin began: leaving the wheel (or the
  // scene) before the prize still pays it, for the segment it was to rest on.
  if (!spinning) return;
  // Stopped first, so that the sequence cannot reach GivePrize and pay a second time. The
  // celebration is awaited inside it and ends with it.
  if (rotation_) stopSequence(rotation_);
  setAngle(restAngle_);
  _selectReward = segmentAt(restAngle_);
  show(winParticles, false);
  payPrize(false);
}

void FortuneWheel::onFrame() {
  if (engine().input().backPressed()) close();
}

void FortuneWheel::onAppPause(bool paused) {
  if (!paused) return;
  engine().prefs().setInt(kCoinsKey, _coins);
  engine().prefs().save();
}

void FortuneWheel::close() {
  if (spinning) return;
  object().setShown(false);
}

void FortuneWheel::onClickSpinNow() {
  if (_coins < cost) return;
  if (spinning || rewardCount() == 0) return;
  if (!timer4Spin || !timer4Spin->freeSpinReady()) return;
  if (spinButton) spinButton->interactable = false;
  // The free spin is spent before the wheel starts to turn, and after all the refusals above, so a
  // refused click costs nothing.
  timer4Spin->Spinpress();
  StartSpin();
}

void FortuneWheel::StartSpin() {
  goldcoins = engine().prefs().getInt(kCreditKey, 0);
  // The draw settles the result before anything moves; the rotation is only its display.
  targetToStopOn = engine().random().range(0, rewardCount());
  if (spinning || rewardCount() == 0) return;
  AnimateWheel(false);
  const FortuneWheelConfig* config = FortuneWheelConfig::Instance(engine());
  const int duration = config ? config->duration : 0;
  const int turns = config ? config->speedMultiplier : 0;
  // The target angle includes the full turns: segment 3 of 8 with 5 turns is 135 + 1800 = 1935
  // degrees.
  rotation_ = startSequence(
      RotateWheel(static_cast<float>(duration), anglePerReward * targetToStopOn + 360.0f * turns));
  if (closeButton) closeButton->interactable = false;
}

Sequence FortuneWheel::RotateWheel(float time, float maxAngle) {
  spinning = true;
  // From where the wheel stands within one turn, so every spin runs forward
  // to its segment however far the last one went.
  const float start = wrap360(angle());
  float travel = maxAngle - start;
  // Adds as many full turns as a forward run needs. From 90 to a target of 0 without extra turns,
  // travel is -90, becomes 270, and the wheel rests at 360, the same place as 0.
  if (travel < 0) travel += 360.0f * std::ceil(-travel / 360.0f);
  restAngle_ = start + travel;
  // When no turn was added, the target is taken as it is, free of the rounding in start +
  // (maxAngle - start).
  if (travel == maxAngle - start) restAngle_ = maxAngle;
  const FortuneWheelConfig* config = FortuneWheelConfig::Instance(engine());
  auto curve = config && config->animationCurve
                   ? config->animationCurve
                   : std::function<float(float)>(FortuneWheelConfig::defaultCurve);
  double elapsed = 0;
  // With a duration of 0, as when there is no config, the loop is skipped, nothing is divided by
  // time, and the wheel goes straight to its resting angle.
  while (elapsed < time) {
    setAngle(start + travel * curve(static_cast<float>(elapsed / time)));
    elapsed += engine().time().frameTime;
    co_await nextFrame();
  }
  // Frames do not end exactly at the full time, so the last step is set by hand.
  setAngle(restAngle_);
  co_await celebrate();
}

Sequence FortuneWheel::celebrate() {
  show(winParticles, true);
  if (winParticles) {
    if (auto* burst = winParticles->getComponent<ParticleEmitter>()) burst->burst(60);
    if (auto* fanfare = winParticles->getComponent<SoundSource>()) fanfare->play();
  }
  co_await seconds(celebrationSeconds);
  show(winParticles, false);
  GivePrize();
}

void FortuneWheel::GivePrize() {
  payPrize(true);
}

void FortuneWheel::payPrize(bool celebrated) {
  if (celebrated) AnimateWheel(true);
  spinning = false;
  if (spinButton) spinButton->interactable = cost <= _coins;
  if (closeButton) closeButton->interactable = true;
  // Read before SelectedReward(0) below overwrites the segment.
  const int prize = prizeOf(_selectReward);
  // The balance as it stands now: other screens may have paid into it
  // while the wheel turned.
  PrefStore& prefs = engine().prefs();
  // Added in 64 bits and then clamped, because the preference holds an int: 2,147,483,600 plus 500
  // is stored as 2,147,483,647 and does not wrap to a negative balance.
  const std::int64_t sum = static_cast<std::int64_t>(prefs.getInt(kCreditKey, 0)) + prize;
  goldcoins = std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX);
  prefs.setInt(kCreditKey, static_cast<int>(goldcoins));
  if (coinstext) coinstext->setText(engine().culture().format(goldcoins, "N0"));
  log().info(fmt::format("Fortune wheel prize: {} coins from segment {}. Balance: {}", prize,
                         _selectReward, goldcoins));
  refreshLobbyCoins();
  // As spinning is already false, this also blanks the prize text.
  SelectedReward(0);
  // When a scene is torn down the timer may be destroyed before the wheel; the moment is then
  // stored without it.
  if (timer4Spin && !timer4Spin->object().isDestroyed())
    timer4Spin->DefaultSettings();
  else
    TimerForSpin::storeMoment(engine(), engine().clock().localNow());
  // A prize settled by leaving the wheel ends here, without an advertisement.
  if (!celebrated) return;
  AdManager* ads = AdManager::Instance.get();
  if (ads && !ads->object().isDestroyed()) ads->ShowInterstitialAd();
}

void FortuneWheel::refreshLobbyCoins() {
  LobbyManager* lobby = LobbyManager::instance.get();
  if (!lobby || lobby->object().isDestroyed() || !lobby->object().shownInHierarchy()) return;
  lobby->totalCoins = lobby->playerCoins = LobbyManager::PlayerCoins = static_cast<int>(goldcoins);
  if (lobby->coinstxt) lobby->UpdateCoinDisplay(true);
}

void FortuneWheel::SelectedReward(int index) {
  _selectReward = index;
  if (!selectedText) return;
  const FortuneWheelConfig* config = FortuneWheelConfig::Instance(engine());
  selectedText->setText(spinning && config ? config->GetValueFormated(prizeOf(index)) : "");
}

// An index outside the prizes pays 0 instead of reading past the array.
int FortuneWheel::prizeOf(int segment) const {
  return segment >= 0 && segment < rewardCount() ? prizes_[segment] : 0;
}

int FortuneWheel::segmentAt(float at) const {
  const int n = rewardCount();
  if (n == 0 || anglePerReward <= 0) return 0;
  // Segment i stands under the pointer at i × anglePerReward; the nearest one wins.
  const float a = wrap360(at);
  int best = 0;
  float bestGap = 360;
  for (int i = 0; i < n; ++i) {
    const float d = std::fabs(a - anglePerReward * i);
    const float gap = std::min(d, 360.0f - d);
    // Distance is measured the shorter way round: at 350 degrees segment 0 is 10 away, not 350.
    // The small margin lets the lower index win a tie, so 22.5 with steps of 45 gives segment 0.
    if (gap < bestGap - 1e-3f) {
      best = i;
      bestGap = gap;
    }
  }
  return best;
}

float FortuneWheel::angle() const {
  return wheelToRotate ? wheelToRotate->transform().localRotation().z : restAngle_;
}

void FortuneWheel::setAngle(float z) {
  if (!wheelToRotate) return;
  Vec3 r = wheelToRotate->transform().localRotation();
  r.z = z;
  wheelToRotate->transform().setLocalRotation(r);
}

// If all players are busy, this tick is dropped and no running sound is cut off.
void FortuneWheel::PlayHitClip() {
  const FortuneWheelConfig* config = FortuneWheelConfig::Instance(engine());
  for (const Ref<SoundSource>& player : audSource) {
    if (!player || player->isPlaying()) continue;
    player->clip = config ? config->tingSound : nullptr;
    player->play();
    return;
  }
}

void FortuneWheel::HitStart(Image* sp) {
  PlayHitClip();
  if (!sp) return;
  TweenSpec pop;
  pop.property = TweenProperty::Scale;
  pop.from = Vec3{1.4f, 1.4f, 1};
  pop.to = {1, 1, 1};
  pop.seconds = 0.15;
  Tweens::of(sp->object()).start(pop);
}

void FortuneWheel::allLights(bool on) {
  for (const Ref<DotLight>& light : lightObjs)
    if (light) light->set(on, dots);
}

void FortuneWheel::AnimateWheel(bool playAnim) {
  // Both light sequences run for ever, so the old one must stop before another starts or they
  // would fight over the same lights. A hidden wheel starts none; onShow does that.
  if (lights_) stopSequence(lights_);
  lights_ = {};
  if (lightObjs.empty() || !object().shownInHierarchy()) return;
  lights_ = startSequence(playAnim ? restingLights() : chasingLights());
}

Sequence FortuneWheel::restingLights() {
  const int n = lightCount();
  while (true) {
    // Patterns 0 to 2 light the even, the odd or every third light; pattern 3 matches no test and
    // leaves them all on.
    const int pattern = engine().random().range(0, 4);
    for (int i = 0; i < n; ++i) {
      bool on = true;
      if (pattern == 0) on = i % 2 == 0;
      if (pattern == 1) on = i % 2 == 1;
      if (pattern == 2) on = i % 3 == 0;
      if (lightObjs[i]) lightObjs[i]->set(on, dots);
    }
    co_await seconds(0.2f);
  }
}

Sequence FortuneWheel::chasingLights() {
  const int n = lightCount();
  co_await seconds(0.05f);
  int at = 0;
  while (true) {
    allLights(false);
    if (lightObjs[at]) lightObjs[at]->set(true, dots);
    if (lightObjs[(at + 1) % n]) lightObjs[(at + 1) % n]->set(true, dots);
    co_await seconds(0.1f);
    // Moves on by the pair just lit and wraps round: with 17 lights, 16 is followed by 1.
    // AnimateWheel starts this only when there are lights, so n is not 0 here.
    at = (at + 2) % n;
  }
}

}  // namespace lumora::Tessaly
