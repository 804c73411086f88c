#pragma once

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"

namespace lumora {

// The game's shared count of spins since the start of the local day. The
// first one created lives for the whole run; later copies remove their
// objects.
class SpinDataManager : public Component {
 public:
  static inline Ref<SpinDataManager> Instance;
  // Raised with the new count after every change.
  static inline Event<int> OnSpinCountChanged;
  static constexpr const char* SpinCountKey = "TotalSpins";
  static constexpr const char* LastResetDateKey = "LastResetDate";

  int SpinCount = 0;

  void onCreate() override;

  void IncrementSpinCount();
  void ResetSpinCount();
  void SetLeaderboardSpinCount(int spinCount);

 private:
  void dailyCheck();
  void store(int count);
};

}  // namespace lumora
