#pragma once

#include <string>
#include <variant>

#include "engine/ref.h"

namespace lumora {

class SceneObject;

// The one argument a method called by name may take: animation events,
// receivers of counters and the like pass one of these.
using CallArg =
    std::variant<std::monostate, int, float, double, bool, std::string, Ref<SceneObject>>;

// Converts a call's argument to the type the exposed method takes. Numbers
// convert between each other; anything else must match exactly.
template <class A>
bool convertCallArg(const CallArg& arg, A& out) {
  if constexpr (std::is_same_v<A, bool>) {
    if (auto* b = std::get_if<bool>(&arg)) return out = *b, true;
    if (auto* i = std::get_if<int>(&arg)) return out = *i != 0, true;
    return false;
  } else if constexpr (std::is_arithmetic_v<A>) {
    if (auto* i = std::get_if<int>(&arg)) return out = static_cast<A>(*i), true;
    if (auto* f = std::get_if<float>(&arg)) return out = static_cast<A>(*f), true;
    if (auto* d = std::get_if<double>(&arg)) return out = static_cast<A>(*d), true;
    return false;
  } else if constexpr (std::is_same_v<A, std::string>) {
    if (auto* s = std::get_if<std::string>(&arg)) return out = *s, true;
    return false;
  } else if constexpr (std::is_same_v<A, Ref<SceneObject>>) {
    if (auto* r = std::get_if<Ref<SceneObject>>(&arg)) return out = *r, true;
    if (std::holds_alternative<std::monostate>(arg)) return out = Ref<SceneObject>(), true;
    return false;
  } else {
    static_assert(sizeof(A) == 0,
                  "methods called by name take int, float, double, bool, "
                  "std::string or Ref<SceneObject>");
  }
}

}  // namespace lumora
