#include <gtest/gtest.h>

#include "app/autoplay.h"
#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

// Notes the taps and keys the bot gives the game.
class Probe : public Component {
 public:
  explicit Probe(std::vector<std::string>& journal) : journal_(journal) {}
  void onFrame() override {
    if (engine().input().keyPressed(letterKey('a'))) journal_.push_back("a");
  }
  void onPointerDown() override { journal_.push_back("tapped " + object().name()); }

 private:
  std::vector<std::string>& journal_;
};

class AutoplayBotTest : public ::testing::Test {
 protected:
  AutoplayBotTest() : engine(options()), bot(engine, "") {
    engine.setScreenSize({1280, 720});
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    registerScenes(engine.buildTable());
    engine.buildTable().add(100, "BotProbe", [this](Scene& s) {
      SceneObject& cam = s.createObject("Camera");
      cam.addComponent<Camera2D>().orthographicSize = 4;
      cam.transform().setLocalPosition({3, 2, 0});
      SceneObject& coin = s.createObject("Coin");
      coin.transform().setLocalPosition({5, 1, 0});
      coin.addComponent<CircleCollider>().radius = 0.3f;
      coin.addComponent<Probe>(journal);
      SceneObject& canvas = ui::fill(s, nullptr, "Canvas");
      ui::button(s, &canvas, "Go", {-600, 300}, {200, 80}, "Go").onPress.add([this] {
        journal.push_back("pressed Go");
      });
    });
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }

  std::vector<std::string> journal;
  Engine engine;
  Autoplay bot;
  UiSystem* ui;
};

TEST_F(AutoplayBotTest, ReadsAndTapsTheImmediateModeButtonsOfTheLastFrame) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  engine.frame(1.0 / 60);
  std::vector<DrawnButton> buttons = bot.drawnButtons();
  // The demo draws a box and a button; only the button is one.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].text, "Click me");
  EXPECT_GT(buttons[0].rect.w, 0);
  EXPECT_FALSE(bot.tapDrawnButton("Click you"));
  EXPECT_TRUE(bot.tapDrawnButton("Click me"));
  engine.frame(1.0 / 60);
  engine.frame(1.0 / 60);
  ASSERT_EQ(bot.drawnButtons().size(), 1u);
  EXPECT_EQ(bot.drawnButtons()[0].text, "Clicked 1");
}

TEST_F(AutoplayBotTest, TapsWindowPointsWorldPointsCollidersByNameAndPressesKeys) {
  ASSERT_TRUE(engine.loadSceneNow(100));
  engine.frame(1.0 / 60);
  auto centre = ui->screenCentre(*engine.findObject("Go"));
  ASSERT_TRUE(centre);
  bot.tapAt(*centre);
  engine.frame(1.0 / 60);
  EXPECT_TRUE(bot.tapWorld({5.2f, 1.1f}));
  engine.frame(1.0 / 60);
  EXPECT_TRUE(bot.tapWorld({6.0f, 1.0f}));  // beside the coin: nothing hears it
  engine.frame(1.0 / 60);
  EXPECT_TRUE(bot.tap("Coin"));
  engine.frame(1.0 / 60);
  bot.pressKey(letterKey('a'));
  engine.frame(1.0 / 60);
  EXPECT_EQ(journal, (std::vector<std::string>{"pressed Go", "tapped Coin", "tapped Coin", "a"}));
}

}  // namespace
}  // namespace lumora
