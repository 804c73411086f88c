#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_system.h"

namespace lumora {

// A named state: its clip's length is the state's length.
struct AnimatorState {
  std::string name;
  AnimationClip clip;
};

struct AnimatorCondition {
  enum class Kind { IsTrue, IsFalse, Trigger };
  std::string parameter;
  Kind kind;
};

// From a state (or, with an empty from, from any other state) to another
// once every condition holds and, with an exit time, the state has played
// that far (normalized: 1 is its end).
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::vector<AnimatorCondition> conditions;
  std::optional<float> exitTime;

  AnimatorTransition& whenTrue(std::string parameter);
  AnimatorTransition& whenFalse(std::string parameter);
  AnimatorTransition& onTrigger(std::string parameter);
  AnimatorTransition& atEnd() { return after(1.0f); }
  AnimatorTransition& after(float normalizedTime);
};

// A state machine over clips, defined by the scene builder:
//   auto& move = animator.addState("Move", 0.5f);
//   move.clip.events.push_back({1.0f, "CardMoveAnimationEnd"});
//   animator.addTrigger("Move");
//   animator.addTransition("Idle", "Move").onTrigger("Move");
//   animator.addTransition("Move", "Normal").atEnd();
// It starts in its default state (the first added) when created. Each
// animate stage takes at most one transition, then advances the state.
class Animator : public Animated {
 public:
  std::string defaultState;  // empty: the first state added

  AnimatorState& addState(std::string name, float length, bool loop = false);
  void addBool(std::string name, bool value = false);
  void addTrigger(std::string name);
  AnimatorTransition& addTransition(std::string from, std::string to);
  // Never taken into the state that is already playing.
  AnimatorTransition& addAnyStateTransition(std::string to);

  // Jumps to the state's start. An unknown state is an error in the log.
  void play(std::string_view state);
  // Unknown parameters are errors in the log and change nothing.
  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  // A trigger stays set until a transition uses it.
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);

  const std::string& currentState() const;
  bool isInState(std::string_view name) const { return current_ && current_->name == name; }
  float normalizedTime() const { return player_.normalizedTime(); }

  void onCreate() override;
  void advance(float dt) override;

 private:
  struct Parameter {
    std::string name;
    bool trigger;
    bool value;
  };
  Parameter* findParameter(std::string_view name, bool trigger);
  const Parameter* findParameter(std::string_view name, bool trigger) const;
  AnimatorState* findState(std::string_view name);
  void enter(AnimatorState& state);
  void enterDefault();
  bool holds(const AnimatorTransition& t);

  std::deque<AnimatorState> states_;  // stable addresses
  std::vector<Parameter> parameters_;
  std::deque<AnimatorTransition> transitions_;
  AnimatorState* current_ = nullptr;
  ClipPlayer player_;
};

// One looping clip that plays while the component is enabled and its object
// shown (a label's pulse); enabling it again starts the clip over.
class Animation : public Animated {
 public:
  Animation() { clip.loop = true; }
  AnimationClip clip;

  void play() { player_.start(clip); }
  void stop() { player_.stop(); }
  bool isPlaying() const { return player_.playing(); }

  void onShow() override { play(); }
  void advance(float dt) override;

 private:
  ClipPlayer player_;
};

}  // namespace lumora
