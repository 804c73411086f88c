/*
 * Animates an object's position, scale, rotation or alpha over time. The helpers at the end fill
 * in a TweenSpec and start it on the object's Tweens component, which is added on first use. From
 * then on advance moves the running tweens forward, eases their progress and writes the values to
 * the object. A property has one started tween in charge: a new one replaces the old, at once or
 * when its delay runs out. Completion callbacks wait until the pass is over, because they may
 * change the running list.
 */
#include "engine/effects/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/graphic.h"
#include "engine/scene_object.h"
#include "engine/ui/widgets.h"

namespace lumora {

// Progress is clamped to 0 to 1 but the result is not: BackOut and ElasticOut pass 1 on the way,
// so callers must accept overshoot.
float applyEase(Ease ease, float t) {
  t = clamp01(t);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::QuadIn:
      return t * t;
    case Ease::QuadOut:
      return t * (2 - t);
    case Ease::QuadInOut:
      // Two parabolas that meet at the middle: 0.25 gives 0.125, 0.75 gives 0.875, and both halves
      // give 0.5 at 0.5.
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::CubicOut: {
      float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::BackOut: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      float u = t - 1;
      // u runs from -1 to 0. c3 being c1 + 1 makes the start 1 - c3 + c1 = 0, and halfway the
      // value is already about 1.088.
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::ElasticOut: {
      // At 1 the formula would give about 1.0005, so the ends are returned exactly.
      if (t <= 0 || t >= 1) return t;
      constexpr float c4 = 2 * 3.14159265f / 3;
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    }
  }
  return t;
}

namespace {
Vec3 mix(Vec3 a, Vec3 b, float t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}
}  // namespace

Tweens& Tweens::of(SceneObject& object) {
  if (Tweens* t = object.getComponent<Tweens>()) return *t;
  return object.addComponent<Tweens>();
}

Tweens::Id Tweens::start(TweenSpec plan) {
  // Starting without a delay also drops tweens on this property that still wait for theirs, and
  // their onDone does not run. A delayed tween leaves the others alone until advance starts it.
  if (plan.delay <= 0)
    std::erase_if(running_, [&](const Running& r) { return r.plan.property == plan.property; });
  Running r{nextId_++, std::move(plan), {}, 0, 0, false, false};
  // The delay is stored as negative elapsed time: with a delay of 0.5, one step of 0.6 puts the
  // tween 0.1 s in, so the excess is not lost.
  r.elapsed = -std::max(0.0, r.plan.delay);
  running_.push_back(std::move(r));
  return running_.back().id;
}

// The property keeps the last value written and onDone is not called; false means no such tween
// was running.
bool Tweens::stop(Id id) {
  return std::erase_if(running_, [id](const Running& r) { return r.id == id; }) > 0;
}

void Tweens::stopAll() {
  running_.clear();
}

bool Tweens::isRunning(Id id) const {
  return std::any_of(running_.begin(), running_.end(),
                     [id](const Running& r) { return r.id == id; });
}

Vec3 Tweens::read(TweenProperty property) const {
  const Transform& t = object().transform();
  switch (property) {
    case TweenProperty::Position:
      return t.localPosition();
    case TweenProperty::Scale:
      return t.localScale();
    case TweenProperty::Rotation:
      return t.localRotation();
    case TweenProperty::Alpha:
      // Alpha travels in x. A group takes precedence over a graphic here and in write, so a fade
      // starts from the value it will change.
      if (auto* group = getComponent<GroupAlpha>()) return {group->alpha, 0, 0};
      if (auto* g = getComponent<Graphic>()) return {g->alpha(), 0, 0};
      return {1, 0, 0};
  }
  return {};
}

void Tweens::write(TweenProperty property, Vec3 value) {
  Transform& t = object().transform();
  switch (property) {
    case TweenProperty::Position:
      return t.setLocalPosition(value);
    case TweenProperty::Scale:
      return t.setLocalScale(value);
    case TweenProperty::Rotation:
      return t.setLocalRotation(value);
    case TweenProperty::Alpha: {
      // An overshooting curve must not push alpha outside what it means.
      float a = clamp01(value.x);
      if (auto* group = getComponent<GroupAlpha>()) {
        group->alpha = a;
        return;
      }
      // With no group, all graphics on the object get the same alpha, though read takes it from
      // one.
      for (Graphic* g : object().getComponents<Graphic>()) g->setAlpha(a);
      return;
    }
  }
}

void Tweens::advance(float dt) {
  std::vector<std::function<void()>> finished;
  for (std::size_t i = 0; i < running_.size();) {
    Running& r = running_[i];
    if (r.replaced) {
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    r.elapsed += dt;
    if (r.elapsed < 0) {
      ++i;
      continue;
    }
    if (!r.started) {
      r.started = true;
      // Others are marked, not erased, because erasing would shift the elements under r and i.
      // Tweens still in their delay are left to take over later.
      for (Running& other : running_)
        if (&other != &r && other.started && other.plan.property == r.plan.property)
          other.replaced = true;
      // Read when the tween begins, not when it was created, so a delayed one sets out from
      // wherever the property is by then.
      r.from = r.plan.from.value_or(read(r.plan.property));
    }
    const TweenSpec& s = r.plan;
    const double length = std::max(0.0, s.seconds);
    bool ended = false;
    Vec3 value;
    // A loop of zero length is handled here as well: elapsed is at least 0, so it ends at once and
    // nothing is divided by zero.
    if (s.loop == TweenLoop::Once || length <= 0) {
      ended = r.elapsed >= length;
      value = ended ? s.to : mix(r.from, s.to, applyEase(s.ease, float(r.elapsed / length)));
    } else {
      if (r.elapsed >= length) {
        // Whole cycles at once: a long frame does not loop here for ever.
        double whole = std::floor(r.elapsed / length);
        // With a length of 1, an elapsed 2.5 adds 2 cycles and leaves 0.5. The cap keeps the
        // conversion to int in range.
        r.cycle += static_cast<int>(std::min(whole, 1e6));
        r.elapsed -= whole * length;
      }
      bool back = s.loop == TweenLoop::PingPong && r.cycle % 2 == 1;
      // With cycles at 0 or below this test fails, so the loop runs until it is stopped or
      // replaced.
      if (s.cycles > 0 && r.cycle >= s.cycles) {
        ended = true;
        // Ping-pong ends where its last way ends.
        bool atStart = s.loop == TweenLoop::PingPong && s.cycles % 2 == 0;
        // Two cycles go there and back and end at from; three end at to.
        value = atStart ? r.from : s.to;
      } else {
        float e = applyEase(s.ease, float(r.elapsed / length));
        // The way back applies the easing afresh from to towards from, not the forward curve in
        // reverse.
        value = back ? mix(s.to, r.from, e) : mix(r.from, s.to, e);
      }
    }
    write(s.property, value);
    if (ended) {
      // Copied before the erase, which invalidates r and s.
      if (s.onDone) finished.push_back(s.onDone);
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Replaced tweens at earlier indexes were already passed by the loop, so they are removed here.
  std::erase_if(running_, [](const Running& r) { return r.replaced; });
  // After the pass: a callback may start or stop tweens.
  for (auto& done : finished) done();
}

namespace {
Tweens::Id single(SceneObject& object, TweenProperty property, Vec3 to, double seconds, Ease ease) {
  TweenSpec plan;
  plan.property = property;
  plan.to = to;
  plan.seconds = seconds;
  plan.ease = ease;
  return Tweens::of(object).start(std::move(plan));
}
}  // namespace

Tweens::Id moveTo(SceneObject& object, Vec3 to, double seconds, Ease ease) {
  return single(object, TweenProperty::Position, to, seconds, ease);
}
Tweens::Id scaleTo(SceneObject& object, Vec3 to, double seconds, Ease ease) {
  return single(object, TweenProperty::Scale, to, seconds, ease);
}
Tweens::Id rotateTo(SceneObject& object, Vec3 eulerDegrees, double seconds, Ease ease) {
  return single(object, TweenProperty::Rotation, eulerDegrees, seconds, ease);
}
// The alpha goes in x, where write looks for it, and is clamped there to 0 to 1.
Tweens::Id fadeTo(SceneObject& object, float alpha, double seconds, Ease ease) {
  return single(object, TweenProperty::Alpha, {alpha, 0, 0}, seconds, ease);
}

}  // namespace lumora
