/*
 * Defines the base for behaviour on a scene object: virtual hooks with empty bodies, state flags,
 * and a table that lets methods be called by a string. expose wraps a member function in a uniform
 * callable and adds it to exposed_; callByName finds it there, and delayed calls check their name
 * against the same table. The flags and the object pointer are private but open to SceneObject and
 * Engine as friends.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/call_arg.h"
#include "engine/ref.h"
#include "engine/sequence.h"

namespace lumora {

class Engine;
class SceneObject;
class Transform;
class Logger;
class Collider;
struct Collision;
class InterfacePass;

// Behaviour attached to a scene object. The engine calls the hooks; the
// component's public fields are filled by its scene builder.
class Component : public Handled {
 public:
  Component() = default;
  ~Component() override;

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  Engine& engine() const;
  Logger& log() const;

  // A disabled component keeps its object but gets no frame hooks.
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // True only after creation, while the component is enabled and its object is shown and not
  // destroyed.
  bool isActiveAndEnabled() const;
  bool isCreated() const { return created_; }

  // --- hooks -----------------------------------------------------------
  virtual void onCreate() {}
  virtual void onShow() {}
  virtual void onHide() {}
  virtual void onFirstFrame() {}
  virtual void onFrame() {}
  virtual void onLateFrame() {}
  virtual void onPhysicsStep() {}
  virtual void onContactEnter(Collider&) {}
  virtual void onContactStay(Collider&) {}
  virtual void onContactExit(Collider&) {}
  virtual void onCollision(const Collision&) {}
  virtual void onPointerDown() {}
  virtual void onInterfacePass(InterfacePass&) {}
  virtual void onDestroy() {}
  virtual void onAppPause(bool /*paused*/) {}
  virtual void onAppFocus(bool /*focused*/) {}
  virtual void onAppQuit() {}
  virtual void onLowMemory() {}

  // --- methods by name -------------------------------------------------
  template <class C>
  void expose(std::string name, void (C::*method)());
  template <class C, class A>
  void expose(std::string name, void (C::*method)(A));
  bool hasExposed(std::string_view name) const;
  // Calls the exposed method; false (and an error in the log) when this
  // component has no such method or the argument does not fit.
  bool callByName(std::string_view name, const CallArg& arg = {});

  // --- delayed calls (game time) ----------------------------------------
  void callLater(std::string_view name, float seconds);
  void callRepeating(std::string_view name, float delay, float interval);
  void cancelCalls();
  void cancelCall(std::string_view name);
  bool isCallPending(std::string_view name) const;

  // --- sequences ---------------------------------------------------------
  SequenceHandle startSequence(Sequence sequence);
  void stopSequence(SequenceHandle handle);
  void stopAllSequences();

  // --- neighbours ---------------------------------------------------------
  template <class T>
  T* getComponent() const;

 private:
  friend class SceneObject;
  friend class Engine;

  // One method callable by name. The wrapper in call hides the component's class and the argument
  // type, so methods of different signatures share one vector.
  struct Exposed {
    std::string name;
    bool takesArg;
    std::function<bool(Component&, const CallArg&)> call;
  };
  const Exposed* findExposed(std::string_view name) const;

  // Null during construction, so object(), transform(), engine() and log(), which follow it
  // unchecked, cannot be used in a constructor; expose can, as it touches only exposed_.
  SceneObject* object_ = nullptr;
  std::vector<Exposed> exposed_;
  bool enabled_ = true;
  bool created_ = false;
  bool shownNotified_ = false;
  bool firstFrameDone_ = false;
  bool creating_ = false;  // inside onCreate
};

template <class C>
void Component::expose(std::string name, void (C::*method)()) {
  static_assert(std::is_base_of_v<Component, C>);
  // The cast is unchecked: it holds when the method belongs to the component's own class or a base
  // of it, since callByName passes the table's owner. An argument sent to a method without a
  // parameter is ignored and the call succeeds.
  exposed_.push_back({std::move(name), false, [method](Component& self, const CallArg&) {
                        (static_cast<C&>(self).*method)();
                        return true;
                      }});
}

template <class C, class A>
void Component::expose(std::string name, void (C::*method)(A)) {
  static_assert(std::is_base_of_v<Component, C>);
  using Arg = std::remove_cvref_t<A>;
  // A method taking const std::string& receives a local std::string that lives only for the call.
  // An int 3 reaches a float method as 3.0f; a string sent to an int method returns false and the
  // method does not run.
  exposed_.push_back({std::move(name), true, [method](Component& self, const CallArg& arg) {
                        Arg value{};
                        if (!convertCallArg(arg, value)) return false;
                        (static_cast<C&>(self).*method)(value);
                        return true;
                      }});
}

}  // namespace lumora
