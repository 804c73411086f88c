// The autoplay bot in the shop, on the simulated store: it buys on the sheet,
// sometimes cancels, and leaves.
#include <gtest/gtest.h>

#include "app/autoplay.h"
#include "engine/ui/ui_system.h"
#include "platform/services/simulated_store.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

TEST(AutoplayStore, TheBotBuysOnTheSheetCancelsSometimesAndGoesBack) {
  EngineOptions eo;
  eo.seed = 11;
  Engine engine(eo);
  LogCapture logs(engine.log());
  // Taps need the interface, not pictures.
  engine.addSystem(std::make_unique<UiSystem>(engine));
  registerScenes(engine.buildTable());
  engine.services().install<Purchasing>(std::make_unique<SimulatedStore>(engine, ""));
  // The shop goes back to the menu family's shop, a quick scene to leave.
  engine.prefs().setInt("lastscene", 14);
  ASSERT_TRUE(engine.loadSceneNow("Shop"));
  Autoplay bot(engine, "");
  addGameScreens(bot);

  auto said = [&](const std::string& line) { return logs.contains("Autoplay: " + line); };
  int visits = 1;
  // The test plays the lobby's part: it opens the shop again whenever the
  // bot has left it, until the bot has done everything once.
  for (int frame = 0; frame < 30 * 240; ++frame) {
    bot.beforeFrame();
    engine.frame(1.0 / 30);
    bot.afterFrame();
    if (said("buy on the sheet") && said("cancel on the sheet") && visits > 1) break;
    if (engine.activeSceneName() == "MenuShop") {
      engine.loadScene("Shop");
      ++visits;
    }
  }
  EXPECT_TRUE(said("on the screen purchase sheet"));
  EXPECT_TRUE(said("buy on the sheet"));
  EXPECT_TRUE(said("cancel on the sheet"));
  EXPECT_GT(visits, 1) << "the bot never left the shop";
  EXPECT_TRUE(logs.contains("Purchase Complete - Product: "));
  EXPECT_TRUE(logs.contains("Reason: UserCancelled"));
  EXPECT_GT(engine.prefs().getInt("Credit") + engine.prefs().getInt("PlayerDiamonds"), 0);
}

}  // namespace
}  // namespace lumora
