#pragma once

#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "missions/world_time.h"

namespace lumora {

// Compares the device clock with the time service once a screen starts and
// warns, offering to quit, when they are more than five minutes apart or no
// time could be read. The daily rewards trust the device clock; this is
// where a player learns that it is off.
class ClockCheck : public TimeServiceClient {
 public:
  static constexpr double kToleranceSeconds = 5 * 60;

  Ref<SceneObject> panel;
  Ref<TextLabel> message;

  void onFirstFrame() override;
  void Quit();
  void Close();

 protected:
  void onWorldTime(const WebResponse& response) override;
  void onNoTimeService() override;

 private:
  void warn(const std::string& text);
};

}  // namespace lumora
