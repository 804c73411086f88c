/*
 * Builds the two ranking screens from one function template, since they differ only in their board
 * component, their titles and the tab that is lit. The template lays out the widgets, gives the
 * board a row template, a parent for the rows, a message label and the scroll view, and connects
 * the buttons to the board's methods. Loading and filling the list is left to the board, and the
 * countdown to its own timer component. Buttons hold checked references, so a press after the
 * board has gone does nothing.
 */
#include "scenes/leaderboard_scenes.h"

#include <memory>
#include <type_traits>

#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "online/leaderboard.h"
#include "online/leaderboard_reset_timer.h"
#include "online/leaderboard_top_spinners.h"
#include "online/vertical_layout.h"

namespace lumora {

namespace {

const Color kBackground = Color::rgba8(16, 20, 40);
const Color kRow = Color::rgba8(44, 52, 88);
const Color kTabOn = Color::rgba8(230, 170, 40);
const Color kTabOff = Color::rgba8(60, 70, 110);
constexpr float kRowWidth = 1440;
constexpr float kRowHeight = 88;

// One ranking line. The boards find its widgets by order: labels rank,
// name, value; images row, divider, flag, three medals, player badge,
// buyer's mark.
std::shared_ptr<const Template> rowTemplate() {
  // Because widgets are found by position, adding, removing or reordering a label or panel in this
  // function changes which one a board fills.
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "LeaderboardRow";
  tmpl->build = [](SceneObject& row) {
    Scene& scene = row.scene();
    row.addComponent<UiRect>().size = {kRowWidth, kRowHeight};
    row.addComponent<Image>().color = kRow;
    // With a row height of 88 the centre is -43, so the 2 high strip lies exactly along the inside
    // of the bottom edge.
    ui::panel(scene, &row, "Divider", {0, -kRowHeight / 2 + 1}, {kRowWidth, 2},
              Color::rgba8(255, 255, 255, 40));
    ui::panel(scene, &row, "Flag", {-470, 0}, {84, 56}, Color::white(), "online/flags/default.svg");
    const char* medals[] = {"online/medal_gold.svg", "online/medal_silver.svg",
                            "online/medal_bronze.svg"};
    // The three medals and the rank label share one spot at x = -640, so a filled row has to show
    // just one of the four.
    for (int i = 0; i < 3; ++i)
      ui::panel(scene, &row, "Medal" + std::to_string(i + 1), {-640, 0}, {76, 76}, Color::white(),
                medals[i]);
    TextLabel& rank = ui::label(scene, &row, "Rank", {-640, 0}, {120, 70}, "", 34);
    rank.bold = true;
    TextLabel& name = ui::label(scene, &row, "Name", {-110, 0}, {560, 70}, "", 34);
    name.alignment = TextAlign::Left;
    TextLabel& value = ui::label(scene, &row, "Value", {420, 0}, {380, 70}, "", 34);
    value.alignment = TextAlign::Right;
    ui::panel(scene, &row, "PlayerBadge", {580, 0}, {64, 64}, Color::white());
    ui::panel(scene, &row, "PurchasedBadge", {665, 0}, {64, 64}, Color::white());
    // Turns off presses for everything inside the row but keeps them for the row's own image. The
    // cast is needed because raycastTarget is reached through UiGraphic and the search returns
    // plain Graphic pointers.
    for (Graphic* g : row.getComponentsInChildren<Graphic>(true))
      if (auto* ui = dynamic_cast<UiGraphic*>(g); ui && &g->object() != &row)
        ui->raycastTarget = false;
  };
  return tmpl;
}

// The back key leaves a board for the lobby, as its back button does.
class BoardBackKey : public Component {
 public:
  void onFrame() override {
    if (engine().input().backPressed()) engine().loadScene("Game_Lobby");
  }
};

// Moves the list a page at a time: the mouse wheel's counterpart for the
// page buttons.
void bindPaging(Button& up, Button& down, Ref<ScrollView> view) {
  auto page = [view](float direction) {
    // Leaves when there is nothing to scroll, which also avoids dividing by zero; the negated
    // comparison refuses a NaN range as well.
    if (!view || !(view->scrollRange() > 0)) return;
    // Turns a page of 600 units into a share of the scroll range: with a range of 2400 each press
    // moves the position by 0.25. Up adds and down subtracts, as 1 is the top.
    float step = 600 / view->scrollRange();
    view->setVerticalNormalizedPosition(view->verticalNormalizedPosition() + direction * step);
  };
  up.onPress.add([page] { page(1); });
  down.onPress.add([page] { page(-1); });
}

// coinsActive must agree with Board: the flag picks the tab colours and which tab reloads, while
// the type decides where the other tab leads.
template <class Board>
Board& buildBoard(Scene& scene, const char* rootName, const char* title, bool coinsActive) {
  SceneObject& root = ui::fill(scene, nullptr, rootName);
  root.addComponent<Image>().color = kBackground;
  root.addComponent<BoardBackKey>();
  // The title and Back keep clear of the top banner.
  root.addComponent<SafeArea>();
  ui::label(scene, &root, "Title", {0, 470}, {900, 90}, title, 60).bold = true;

  Button& back = ui::button(scene, &root, "BackButton", {-820, 470}, {220, 80}, "Back",
                            Color::rgba8(90, 96, 120));
  Button& coinsTab = ui::button(scene, &root, "CoinsTab", {-170, 370}, {320, 76}, "Top Coins",
                                coinsActive ? kTabOn : kTabOff);
  Button& spinsTab = ui::button(scene, &root, "SpinsTab", {170, 370}, {320, 76}, "Top Spinners",
                                coinsActive ? kTabOff : kTabOn);

  ui::label(scene, &root, "ResetLabel", {620, 470}, {500, 40}, "Resets in", 28,
            Color::rgba8(180, 190, 220));
  TextLabel& timerText = ui::label(scene, &root, "ResetTimerText", {620, 425}, {500, 50},
                                   "--d --h --m --s", 36, Color::rgba8(255, 220, 120));
  auto& timer = scene.createObject("ResetTimer", &root).addComponent<LeaderboardResetTimer>();
  timer.timerText = &timerText;

  SceneObject& view = ui::rect(scene, &root, "RankingList", {0, -90}, {1480, 800});
  view.addComponent<Image>().color = Color::rgba8(0, 0, 0, 60);
  ScrollView& scroll = view.addComponent<ScrollView>();
  // Starts with no height and no rows; the board adds its rows under this object.
  SceneObject& content = ui::rect(scene, &view, "Content", {0, 0}, {kRowWidth, 0});
  VerticalLayout& layout = content.addComponent<VerticalLayout>();
  layout.spacing = 6;
  layout.paddingTop = 10;
  layout.paddingBottom = 10;
  scroll.content = content.getComponent<UiRect>();

  Button& up = ui::button(scene, &root, "ScrollUpButton", {860, 120}, {110, 110}, "▲");
  Button& down = ui::button(scene, &root, "ScrollDownButton", {860, -300}, {110, 110}, "▼");
  bindPaging(up, down, &scroll);

  TextLabel& message = ui::label(scene, &root, "MessageText", {0, -90}, {1200, 80}, "", 44,
                                 Color::rgba8(255, 120, 120));
  message.raycastTarget = false;

  // Created after the widgets it points to, and given all of them before the function returns.
  Board& board = scene.createObject("Board", &root).addComponent<Board>();
  board.rowTemplate = rowTemplate();
  board.rowParent = content.getComponent<UiRect>();
  board.messageText = &message;
  board.scrollRect = &scroll;

  Ref<Board> ref(board);
  back.onPress.add([ref] {
    if (ref) ref->GoToMainMenu();
  });
  // The open tab reloads its list; the other one switches boards.
  (coinsActive ? coinsTab : spinsTab).onPress.add([ref] {
    if (ref) ref->GetLeaderboard();
  });
  (coinsActive ? spinsTab : coinsTab).onPress.add([ref] {
    if (!ref) return;
    // Decided at compile time, so each board needs only the method that leads to the other one; a
    // plain if would demand both from each type.
    if constexpr (std::is_same_v<Board, Leaderboard>)
      ref->GoToSpinners();
    else
      ref->GoToCoinsTotal();
  });
  return board;
}

}  // namespace

void buildLeaderboardScene(Scene& scene) {
  // true marks the coins tab as the open one, matching the Leaderboard type.
  buildBoard<Leaderboard>(scene, "CoinsBoard", "Monthly Top Coins", true);
}

void buildLeaderboardSpinScene(Scene& scene) {
  buildBoard<LeaderboardTopSpinners>(scene, "SpinsBoard", "Monthly Top Spinners", false);
}

}  // namespace lumora
