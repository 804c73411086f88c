#include "scenes/startup_scene.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "monetization/advert_managers.h"

namespace lumora {

namespace {

class Heartbeat : public Component {
 public:
  void onCreate() override { expose("Beat", &Heartbeat::Beat); }
  void onFirstFrame() override { callRepeating("Beat", 1.0f, 1.0f); }
  void Beat() {
    log().info(fmt::format("Startup: game time {:.1f} s, frame {}", engine().time().gameTime,
                           engine().time().frameCount));
  }
};

}  // namespace

void buildStartupScene(Scene& scene) {
  scene.createObject("Heartbeat").addComponent<Heartbeat>();
  addAdvertManagers(scene);
}

}  // namespace lumora
