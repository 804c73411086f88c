/*
 * Finds and caches the scene's config, formats amounts and supplies the default spin easing.
 */
#include "wheel/fortune_wheel_config.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora::Tessaly {

FortuneWheelConfig* FortuneWheelConfig::Instance(Engine& engine) {
  FortuneWheelConfig* config = _instance.get();
  if (config && !config->object().isDestroyed()) return config;
  config = engine.findComponent<FortuneWheelConfig>();
  _instance = config;
  return config;
}

std::string FortuneWheelConfig::GetValueFormated(std::int64_t val) const {
  return engine().culture().format(val, "{0:n0}");
}

float FortuneWheelConfig::defaultCurve(float t) {
  // Written as a negated test so that NaN also gives 0.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  const float u = 1 - t;
  // Halfway through the time, 1 - 0.5^4 = 0.9375 of the turn is already done.
  return 1 - u * u * u * u;
}

}  // namespace lumora::Tessaly
