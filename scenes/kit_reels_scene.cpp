/*
 * Sets up a slot machine that plays without a player: the builder fills a SlotGame from a JSON
 * file, registers a picture template per symbol and hands the machine its badge, line and
 * selection widgets. A driver component then polls the machine each frame, waits out a pause and
 * starts the next spin, while results come back through the machine's spin-end callback. Creation
 * order is also drawing order, so covers, overlay and labels must follow the machine.
 */
#include "scenes/kit_reels_scene.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "scenes/kit_scene_parts.h"
#include "slot/machine_file.h"
#include "slot/slot_game.h"

namespace lumora {

namespace {

using namespace Kiro;

const Color kGold = Color::rgba8(255, 209, 102);
const Color kCover = Color::rgba8(24, 16, 52);
constexpr float kMachineY = 20;

std::string assetDir() {
  // An unset or empty variable falls through to the path fixed at build time.
  if (const char* dir = std::getenv("LUMORA_ASSET_DIR"); dir && *dir) return dir;
  return LUMORA_ASSET_DIR;
}

// A symbol shown by its picture under sprites/kit/, named like the symbol.
void addSymbolTemplate(Engine& engine, const std::string& name) {
  // A name registered earlier is left as it is, so a second call for the same symbol changes
  // nothing.
  if (engine.resources().load<Template>(name)) return;
  std::string file = name;
  // tolower needs a value in the unsigned char range, hence the inner cast; a symbol named Cherry
  // ends up at sprites/kit/cherry.svg.
  for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto t = std::make_shared<Template>();
  t->name = name;
  t->build = [file](SceneObject& root) {
    root.addComponent<UiRect>().size = {150, 150};
    Image& image = root.addComponent<Image>();
    image.sprite = "sprites/kit/" + file + ".svg";
    image.preserveAspect = true;
    image.raycastTarget = false;
  };
  engine.resources().add<Template>(name, t);
}

// Spins whenever the machine is idle, after a short look at the last result,
// and shows the gold and the win.
class KitReelsDriver : public Component {
 public:
  // Must be set before the first frame: unlike the two labels, it is used without a test.
  Ref<SlotGame> machine;
  Ref<TextLabel> gold;
  Ref<TextLabel> win;
  float pause = 0.6f;

  void onFrame() override {
    SlotGame& m = *machine;
    if (!m.inPlay()) return;
    // Runs once, since a second add would report each spin twice.
    if (!started_) {
      // After the machine's own start, which selects the fewest lines.
      started_ = true;
      m.LineSet(static_cast<std::int32_t>(m.Lines.size()));
      m.SpinEndCallback.add([this] { reportSpin(); });
    }
    const Culture& culture = engine().culture();
    if (gold) gold->setText("Gold <color=yellow>" + culture.format(m.Gold, "#,##0") + "</color>");
    // Holding the clock at zero here makes the pause count from the moment the result is over.
    if (m.InSpin || m.InResult) {
      idle_ = 0;
      return;
    }
    idle_ += static_cast<float>(engine().time().frameTime);
    if (idle_ < pause) return;
    // A balance short of the bet is topped up before the spin: 40 gold against a bet of 100
    // becomes 1040.
    if (m.Gold < m.TotalBet) m.Gold += 1000;
    if (win) win->setText("");
    m.Spin();
  }

 private:
  void reportSpin() {
    const SlotGame& m = *machine;
    ++spins_;
    const auto lines = m.gameResult.Wins.size();
    log().info("KitReels spin " + std::to_string(spins_) + " at frame " +
               std::to_string(engine().time().frameCount) + ": " + std::to_string(lines) +
               " winning lines, " + engine().culture().format(m.gameResult.SpinWin, "#,##0") +
               " gold");
    // A losing spin leaves the label empty, as it was cleared when the spin began.
    if (win && lines > 0)
      win->setText("Win <color=yellow>" + engine().culture().format(m.gameResult.SpinWin, "#,##0") +
                   "</color>");
  }

  bool started_ = false;
  float idle_ = 0;
  int spins_ = 0;
};

}  // namespace

void buildKitReels(Scene& scene) {
  Engine& engine = scene.engine();
  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  Image& bg = root.addComponent<Image>();
  bg.sprite = "sprites/kit/background.svg";
  bg.raycastTarget = false;
  ui::panel(scene, &root, "Frame", {0, 0}, {1140, 1080}, kCover).raycastTarget = false;

  SceneObject& machineObject = ui::rect(scene, &root, "Machine", {0, kMachineY}, {925, 555});
  SlotGame& machine = machineObject.addComponent<SlotGame>();
  // A failed read is logged, and the scene is still built with whatever the machine then holds.
  if (const std::string error = readMachineFile(assetDir() + "/machines/kit_fruit.json", machine);
      !error.empty())
    engine.log().error("KitReels: " + error);
  // The engine's generator, so that --seed decides the grids too.
  machine.rngType = RNGType::EngineRandom;
  for (const Symbol& symbol : machine.Symbols) addSymbolTemplate(engine, symbol.path);

  machine.prefMarker = kit::badgeTemplate();

  // The symbols scroll through the spare slot above the window and below it;
  // covers drawn over the machine keep that out of sight.
  ui::panel(scene, &root, "CoverTop", {0, kMachineY + 390}, {1140, 220}, kCover).raycastTarget =
      false;
  // The machine's rectangle ends at 20 - 277.5 = -257.5 and this cover spans -480 to -260, so it
  // begins just below the machine and hides what scrolls out there.
  ui::panel(scene, &root, "CoverBottom", {0, kMachineY - 390}, {1140, 220}, kCover).raycastTarget =
      false;
  // Lies within the upper cover, which spans 300 to 520, so it has to be created after it.
  ui::label(scene, &root, "Title", {0, 450}, {1200, 100}, "Fruit Parade", 72, kGold);

  // Drawn over the reels, in the machine's own frame.
  SceneObject& overlay = ui::rect(scene, &root, "WinOverlay", {0, kMachineY}, {925, 555});
  SceneObject& lineObject = ui::rect(scene, &overlay, "WinLine", {0, 0}, {0, 0});
  Polyline& line = lineObject.addComponent<Polyline>();
  line.thickness = 6;
  machine.line = &line;
  Image& selection = ui::panel(scene, &overlay, "Selection", {0, 0}, {56, 30}, Color::white(),
                               "sprites/kit/selection.svg");
  selection.raycastTarget = false;
  machine.imgSelection = &selection;

  TextLabel& gold = ui::label(scene, &root, "GoldText", {-300, -400}, {560, 80}, "", 48);
  TextLabel& win = ui::label(scene, &root, "WinText", {300, -400}, {560, 80}, "", 48);
  auto& driver = root.addComponent<KitReelsDriver>();
  driver.machine = &machine;
  driver.gold = &gold;
  driver.win = &win;
}

}  // namespace lumora
