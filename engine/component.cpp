/*
 * Carries out a component's requests by passing them through its object to the engine, its log and
 * its scheduler. Methods exposed by name are looked up in the component's own table, both for
 * direct calls and before a delayed or repeated call is handed to the scheduler. Logging and
 * scheduling follow object_, so they need a component that is attached to an object.
 */
#include "engine/component.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora {

Component::~Component() = default;

Transform& Component::transform() const {
  return object_->transform();
}
Engine& Component::engine() const {
  return object_->engine();
}
Logger& Component::log() const {
  return engine().log();
}

void Component::setEnabled(bool enabled) {
  // Setting the same value again stops here, so the engine hears of real changes only.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  engine().componentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
  return created_ && enabled_ && object_->shownInHierarchy() && !object_->isDestroyed();
}

// The first entry of a name wins. The pointer goes into exposed_ and may dangle once another
// expose makes the vector grow.
const Component::Exposed* Component::findExposed(std::string_view name) const {
  for (const Exposed& e : exposed_)
    if (e.name == name) return &e;
  return nullptr;
}

bool Component::hasExposed(std::string_view name) const {
  return findExposed(name) != nullptr;
}

bool Component::callByName(std::string_view name, const CallArg& arg) {
  const Exposed* e = findExposed(name);
  if (!e) {
    log().error(fmt::format("{}: no method named '{}'", object_->name(), name));
    return false;
  }
  // Copy: the method may expose more methods and move the table.
  auto call = e->call;
  // The wrappers made by expose return false before the method runs, when the argument does not
  // convert.
  if (!call(*this, arg)) {
    log().error(fmt::format("{}: method '{}' cannot take that argument", object_->name(), name));
    return false;
  }
  return true;
}

void Component::callLater(std::string_view name, float seconds) {
  if (!hasExposed(name)) {
    log().error(
        fmt::format("{}: cannot call '{}' later: no method of that name", object_->name(), name));
    return;
  }
  engine().scheduler().callLater(*this, name, seconds);
}

void Component::callRepeating(std::string_view name, float delay, float interval) {
  if (!hasExposed(name)) {
    log().error(
        fmt::format("{}: cannot repeat '{}': no method of that name", object_->name(), name));
    return;
  }
  engine().scheduler().callRepeating(*this, name, delay, interval);
}

void Component::cancelCalls() {
  engine().scheduler().cancelCalls(*this);
}
void Component::cancelCall(std::string_view name) {
  engine().scheduler().cancelCall(*this, name);
}
bool Component::isCallPending(std::string_view name) const {
  return engine().scheduler().isCallPending(*this, name);
}

// Only the object's state is tested here, so a disabled component on a shown object is not turned
// away. A refusal returns a default handle.
SequenceHandle Component::startSequence(Sequence sequence) {
  // Like a hidden object, a destroyed one runs nothing new.
  if (!object_->shownInHierarchy() || object_->isDestroyed()) {
    log().warning(
        fmt::format("{}: a sequence cannot start while the object is hidden", object_->name()));
    return {};
  }
  return engine().scheduler().start(*this, std::move(sequence));
}

void Component::stopSequence(SequenceHandle handle) {
  engine().scheduler().stop(handle);
}
void Component::stopAllSequences() {
  engine().scheduler().stopAll(*this);
}

}  // namespace lumora
