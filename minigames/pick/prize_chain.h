#pragma once

#include <array>

#include "engine/ref.h"
#include "engine/scene_object.h"

namespace lumora {

// The prize table of the piñata, the same as the zombie bonus' table.
inline constexpr std::array<int, 14> kPrizeTable = {500,  1000, 2000,  5000,  500,  1000, 2000,
                                                    5000, 1000, 10000, 20000, 2000, 1000, 15000};

// Hidden and shown again, so that its effects start over.
inline void showAfresh(const Ref<SceneObject>& o) {
  if (!o) return;
  o->setShown(false);
  o->setShown(true);
}

inline void setShown(const Ref<SceneObject>& o, bool shown) {
  if (o) o->setShown(shown);
}

}  // namespace lumora
