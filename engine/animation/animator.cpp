/*
 * Runs a state machine in which each state owns one clip. Builders add states, parameters and
 * transitions, and game code then sets parameters by name. Each advance() looks for one transition
 * that holds, clears the triggers it used, enters its target and plays the current clip by the
 * frame's time. Deques keep the references returned by the add methods, and current_, valid while
 * more are added.
 */
#include "engine/animation/animator.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/scene_object.h"

namespace lumora {

AnimatorTransition& AnimatorTransition::whenTrue(std::string parameter) {
  conditions.push_back({std::move(parameter), AnimatorCondition::Kind::IsTrue});
  return *this;
}
AnimatorTransition& AnimatorTransition::whenFalse(std::string parameter) {
  conditions.push_back({std::move(parameter), AnimatorCondition::Kind::IsFalse});
  return *this;
}
AnimatorTransition& AnimatorTransition::onTrigger(std::string parameter) {
  conditions.push_back({std::move(parameter), AnimatorCondition::Kind::Trigger});
  return *this;
}
AnimatorTransition& AnimatorTransition::after(float normalizedTime) {
  exitTime = normalizedTime;
  return *this;
}

AnimatorState& Animator::addState(std::string name, float length, bool loop) {
  AnimatorState& s = states_.emplace_back();
  s.name = std::move(name);
  s.clip.length = length;
  s.clip.loop = loop;
  return s;
}

void Animator::addBool(std::string name, bool value) {
  parameters_.push_back({std::move(name), false, value});
}

void Animator::addTrigger(std::string name) {
  parameters_.push_back({std::move(name), true, false});
}

AnimatorTransition& Animator::addTransition(std::string from, std::string to) {
  AnimatorTransition& t = transitions_.emplace_back();
  t.from = std::move(from);
  t.to = std::move(to);
  return t;
}

AnimatorTransition& Animator::addAnyStateTransition(std::string to) {
  return addTransition("", std::move(to));
}

Animator::Parameter* Animator::findParameter(std::string_view name, bool trigger) {
  return const_cast<Parameter*>(std::as_const(*this).findParameter(name, trigger));
}

// The kind is part of the key, so a bool and a trigger may share a name without being confused.
const Animator::Parameter* Animator::findParameter(std::string_view name, bool trigger) const {
  for (const Parameter& p : parameters_)
    if (p.name == name && p.trigger == trigger) return &p;
  log().error(fmt::format("{}: animator has no {} parameter '{}'", object().name(),
                          trigger ? "trigger" : "bool", name));
  return nullptr;
}

AnimatorState* Animator::findState(std::string_view name) {
  for (AnimatorState& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

void Animator::setBool(std::string_view name, bool value) {
  if (Parameter* p = findParameter(name, false)) p->value = value;
}

bool Animator::getBool(std::string_view name) const {
  const Parameter* p = findParameter(name, false);
  return p && p->value;
}

void Animator::setTrigger(std::string_view name) {
  if (Parameter* p = findParameter(name, true)) p->value = true;
}

void Animator::resetTrigger(std::string_view name) {
  if (Parameter* p = findParameter(name, true)) p->value = false;
}

const std::string& Animator::currentState() const {
  // Gives the returned reference something lasting to point at while no state is playing.
  static const std::string none;
  return current_ ? current_->name : none;
}

void Animator::play(std::string_view state) {
  AnimatorState* s = findState(state);
  if (!s) {
    log().error(fmt::format("{}: animator has no state '{}'", object().name(), state));
    return;
  }
  enter(*s);
}

// Entering the state that is already playing restarts its clip, which is how play() can replay it.
void Animator::enter(AnimatorState& state) {
  current_ = &state;
  player_.start(state.clip);
}

void Animator::enterDefault() {
  if (!defaultState.empty())
    play(defaultState);
  else if (!states_.empty())
    enter(states_.front());
}

void Animator::onCreate() {
  Animated::onCreate();
  // Added at run time, the animator is created before its states exist;
  // it then starts at its first advance.
  if (!current_) enterDefault();
}

// Reads triggers without clearing them, since a transition that holds is not yet taken. An exit
// time counts whole passes: in a looping state of 0.5 s, after(2) waits for 1 s. A parameter that
// does not exist makes the transition fail without a log line, as this runs every frame.
bool Animator::holds(const AnimatorTransition& t) {
  if (t.from.empty() ? isInState(t.to) : !isInState(t.from)) return false;
  if (t.exitTime && player_.normalizedTime() < *t.exitTime) return false;
  for (const AnimatorCondition& c : t.conditions) {
    const Parameter* p = nullptr;
    for (const Parameter& q : parameters_)
      if (q.name == c.parameter && q.trigger == (c.kind == AnimatorCondition::Kind::Trigger))
        p = &q;
    if (!p) return false;
    if (c.kind == AnimatorCondition::Kind::IsFalse ? p->value : !p->value) return false;
  }
  return true;
}

void Animator::advance(float dt) {
  if (!current_) enterDefault();
  if (!current_) return;
  // Transitions from any state are looked at first.
  const AnimatorTransition* taken = nullptr;
  // Pass 0 looks at transitions with an empty from, pass 1 at those naming a state. Within a pass
  // the one added first wins.
  for (int pass = 0; pass < 2 && !taken; ++pass)
    for (const AnimatorTransition& t : transitions_)
      if (t.from.empty() == (pass == 0) && holds(t)) {
        taken = &t;
        break;
      }
  if (taken) {
    // When the target does not exist the triggers stay set and the current state plays on.
    AnimatorState* to = findState(taken->to);
    if (!to) {
      log().error(fmt::format("{}: animator has no state '{}'", object().name(), taken->to));
    } else {
      for (const AnimatorCondition& c : taken->conditions)
        if (c.kind == AnimatorCondition::Kind::Trigger)
          if (Parameter* p = findParameter(c.parameter, true)) p->value = false;
      enter(*to);
    }
  }
  // A state just entered receives the whole dt. A 0.5 s state at 0.49 with dt 0.02 stops at 0.5;
  // an atEnd() transition is then taken in the next frame, and the new state begins with that
  // frame's time.
  player_.advance(dt, *this);
}

void Animation::advance(float dt) {
  // The result can be dropped because nothing here touches the clip or the component afterwards.
  player_.advance(dt, *this);
}

}  // namespace lumora
