#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/ref.h"
#include "slot/kiro_bindings.h"
#include "slot/kiro_number.h"

namespace Kiro {

// The kit's settings and its gold balance. The fields are static: every kit
// screen shares them. The gold starts from the game's "Credit" and is never
// written back.
class KiroSetting : public lumora::Component {
 public:
  static inline lumora::Ref<KiroSetting> instance;
  static inline std::int32_t MusicVolume = 100;
  static inline std::int32_t SoundVolume = 100;
  static inline bool bFirstRun = false;
  static inline std::int32_t StageRunCount = 0;
  static inline std::int32_t ShowInstruction = 100;
  static inline KiroNumber Gold;

  void Load();
  void Save();
  bool MakeUIInsideScreen(lumora::Transform& tr);

  void onCreate() override;
  void onFrame() override;
  void onDestroy() override;
};

}  // namespace Kiro
