/*
 * Builds the kit's two slot machine scenes with one shared routine, which differs between them
 * only by a MachineArt record of file, title, scale and pictures. The routine reads the machine
 * file into a SlotGame first, because the symbol templates, the frame and the pay table all take
 * their sizes from it. It then lays out the reels, the bars with their controls and the dialogs
 * from back to front, and hands pointers to these widgets to the components that run the game.
 * Those components and widgets live in the same scene, so the plain references held by the press
 * handlers rely on that shared lifetime.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/animation/animator.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "scenes/kit_scene_parts.h"
#include "scenes/kit_scenes.h"
#include "slot/machine_file.h"
#include "slot/slot_game.h"
#include "slot/ui_card.h"
#include "slot/ui_double_game.h"
#include "slotui/kit_dialog.h"
#include "slotui/scene_slot_game.h"
#include "slotui/uisg_pay_table.h"
#include "slotui/uisg_splash.h"

namespace lumora {

namespace {

using namespace Kiro;
using namespace kit;

// The window the reels show through: the bars above and below it hide the
// symbols scrolling in and out.
constexpr float kReelsCentreY = 10;
// The window runs from -280 to 300, so it is 580 units high and its middle is (300 - 280) / 2 =
// 10, which is kReelsCentreY. Moving either edge means working out the centre again.
constexpr float kTopBarBottom = 300;
constexpr float kBottomBarTop = -280;
const Color kBar = Color::rgba8(24, 14, 56);
const Color kCellOff = Color::rgba8(70, 62, 110);

// What sets one machine's scene apart from the other's. The keys of sprites have to match the
// symbol names in the machine file, since addSymbolTemplates looks pictures up by them.
struct MachineArt {
  const char* file;                            // under assets/machines
  const char* title;                           // as the lobby names it
  float scale;                                 // of the machine, so that its rows fit the window
  std::map<std::string, std::string> sprites;  // symbol name to picture
};

const MachineArt kFruit{"kit_fruit.json",
                        "Fruit Parade",
                        1.0f,
                        {{"Cherry", "cherry"},
                         {"Lemon", "lemon"},
                         {"Orange", "orange"},
                         {"Grape", "grape"},
                         {"Melon", "melon"},
                         {"Bell", "bell"},
                         {"Seven", "seven"},
                         {"Wild", "wild"},
                         {"Scatter", "scatter"}}};

// The scale below 1 shrinks the reels and their overlay together, while the bars and dialogs keep
// their full size.
const MachineArt kGems{"kit_gems.json",
                       "Gem Vault",
                       0.76f,
                       {{"Amethyst", "amethyst"},
                        {"Topaz", "topaz"},
                        {"Emerald", "emerald"},
                        {"Sapphire", "sapphire"},
                        {"Ruby", "ruby"},
                        {"Diamond", "diamond"},
                        {"Crown", "crown"},
                        {"Wild", "gem_wild"},
                        {"Wild2X", "wild2x"},
                        {"Wild3X", "wild3x"},
                        {"Vault", "vault"},
                        {"Scatter", "gem_scatter"},
                        {"Key", "key"}}};

// The assets folder, as lumora finds it: LUMORA_ASSET_DIR when set.
std::string machinePath(const char* file) {
  // An unset variable gives null and a set but empty one gives "", and both fall back to the
  // folder compiled in through the macro of the same name.
  const char* dir = std::getenv("LUMORA_ASSET_DIR");
  return std::string(dir && *dir ? dir : LUMORA_ASSET_DIR) + "/machines/" + file;
}

std::string spritePath(const std::string& name) {
  return "sprites/kit/" + name + ".svg";
}

// Symbols are found by path; both machines have a "Wild" and a "Scatter",
// so each machine's symbols live under its own folder. Templates are made
// once per run, so the object pool keeps reusing the same copies.
void addSymbolTemplates(Engine& engine, SlotGame& slot, const MachineArt& art) {
  // The distance from one symbol to the next, gap included. The slot must already hold its machine
  // file's values, as the sizes and the symbol list both come from it.
  const float step = static_cast<float>(slot.SymbolSize + slot.MarginSize);
  for (Symbol& symbol : slot.Symbols) {
    // The bare name is kept before path is overwritten, because it is the key for the picture.
    // "Cherry" of the fruit machine becomes "kit/kit_fruit.json/Cherry". The change is made in the
    // slot itself, so this function must run once per loaded slot: a second run would take the
    // long path for the name and find no picture.
    const std::string name = symbol.path;
    symbol.path = std::string("kit/") + art.file + "/" + name;
    // The path is rewritten before this check, so a slot built on a later visit still points at
    // the templates registered on the first one.
    if (engine.resources().has<Template>(symbol.path)) continue;
    auto it = art.sprites.find(name);
    // A symbol with no entry in the art's map still gets a template, drawn with the frame picture.
    const std::string sprite = spritePath(it != art.sprites.end() ? it->second : "frame");
    // A full-column wild covers every visible row of its reel.
    const float height =
        symbol.type == SymbolType::WildFC
            ? step * static_cast<float>(slot.RowCount) - static_cast<float>(slot.MarginSize)
            : static_cast<float>(slot.SymbolSize);
    const float width = static_cast<float>(slot.SymbolSize);
    auto tmpl = std::make_shared<Template>();
    tmpl->name = name;
    // The picture and size are captured by value, because the template stays registered after this
    // function and its slot reference are gone. For a full-column wild the height leaves out the
    // gap after the last row: with symbols of 100, gaps of 10 and 3 rows, 110 × 3 - 10 = 320.
    tmpl->build = [sprite, width, height](SceneObject& root) {
      root.addComponent<UiRect>().size = {width, height};
      Image& image = root.addComponent<Image>();
      image.sprite = sprite;
      image.raycastTarget = false;
    };
    engine.resources().add<Template>(symbol.path, tmpl);
  }
}

// One row of the pay table's symbol list: the picture and what 2 to 6 in a
// row pay. Rows hang from the top of the list.
std::shared_ptr<const Template> symbolRowTemplate() {
  // The objects are made when build runs, not here, so one template can give a row for each
  // symbol. Build fills in no picture or text, which leaves both to the user of the row.
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "SymbolRow";
  tmpl->build = [](SceneObject& root) {
    Engine& engine = root.engine();
    UiRect& rect = root.addComponent<UiRect>();
    // Both anchors and the pivot sit at the top centre, so a row's position is measured down from
    // the top edge of the list and does not shift when the list grows.
    rect.setAnchors({0.5f, 1}, {0.5f, 1});
    rect.pivot = {0.5f, 1};
    rect.size = {450, 125};
    SceneObject& picture = engine.createObject("Symbol", &root);
    picture.addComponent<UiRect>().size = {104, 104};
    picture.transform().setLocalPosition({-150, 0, 0});
    picture.addComponent<Image>().raycastTarget = false;
    for (int n = 2; n <= 6; ++n) {
      SceneObject& text = engine.createObject("Text" + std::to_string(n), &root);
      text.addComponent<UiRect>().size = {260, 24};
      // The five labels are stacked at 48, 24, 0, -24 and -48. At 24 units each they take 120 of
      // the row's 125.
      text.transform().setLocalPosition({80, 48 - 24.0f * static_cast<float>(n - 2), 0});
      TextLabel& label = text.addComponent<TextLabel>();
      label.fontSize = 22;
      label.alignment = TextAlign::Left;
      label.color = kGold;
      label.raycastTarget = false;
    }
  };
  return tmpl;
}

// One row of the pay table's line list: two lines, each its number and a
// small grid of the machine's rows with the line's cells lit.
std::shared_ptr<const Template> lineRowTemplate(int rows) {
  // The row count is captured by value, since build runs after this function has returned.
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "LineRow";
  tmpl->build = [rows](SceneObject& root) {
    Engine& engine = root.engine();
    UiRect& rect = root.addComponent<UiRect>();
    rect.setAnchors({0.5f, 1}, {0.5f, 1});
    rect.pivot = {0.5f, 1};
    rect.size = {450, 80};
    // The rows share 68 units whatever their number, so the row's height stays 80. Three rows give
    // a pitch of about 22.7 and cells about 19.7 high, the other 3 units being the gap between
    // rows.
    const float pitch = 68.0f / static_cast<float>(rows);
    for (const char* side : {"Left", "Right"}) {
      SceneObject& half = engine.createObject(side, &root);
      half.addComponent<UiRect>().size = {220, 76};
      // The halves are 220 wide at 113 either side of the middle, so they span -223 to -3 and 3 to
      // 223, just inside the row's 450.
      half.transform().setLocalPosition({std::string(side) == "Left" ? -113.0f : 113.0f, 0, 0});
      SceneObject& id = engine.createObject("ID", &half);
      id.addComponent<UiRect>().size = {50, 40};
      id.transform().setLocalPosition({-82, 0, 0});
      TextLabel& label = id.addComponent<TextLabel>();
      label.fontSize = 28;
      label.bold = true;
      label.raycastTarget = false;
      for (int r = 0; r < rows; ++r) {
        SceneObject& row = engine.createObject("Row" + std::to_string(r), &half);
        row.addComponent<UiRect>().size = {150, pitch};
        // Row 0 is the bottom row, as on the reels.
        row.transform().setLocalPosition(
            {25, (static_cast<float>(r) - static_cast<float>(rows - 1) / 2) * pitch, 0});
        // The grid has five columns whatever the machine's reel count. They are centred at -58,
        // -29, 0, 29 and 58; cells 26 wide on a step of 29 leave gaps of 3.
        for (int c = 0; c < 5; ++c) {
          SceneObject& cell = engine.createObject("Image" + std::to_string(c), &row);
          cell.addComponent<UiRect>().size = {26, pitch - 3};
          cell.transform().setLocalPosition({(static_cast<float>(c) - 2) * 29, 0, 0});
          Image& image = cell.addComponent<Image>();
          // All cells start unlit, so whoever fills the row has to colour only those on the line.
          image.color = kCellOff;
          image.raycastTarget = false;
        }
      }
    }
  };
  return tmpl;
}

// A label that takes no presses, so that text lying over a button or another control does not
// catch the press meant for it.
TextLabel& quietLabel(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos,
                      Vec2 size, const std::string& text, float fontSize,
                      Color color = Color::white()) {
  TextLabel& label = ui::label(scene, parent, name, pos, size, text, fontSize, color);
  label.raycastTarget = false;
  return label;
}

// A value with its caption above it, in a dark box.
TextLabel& valueBox(Scene& scene, SceneObject& parent, const std::string& name, Vec2 pos,
                    float width, const std::string& caption) {
  Image& box = ui::panel(scene, &parent, name, pos, {width, 78}, Color::rgba8(12, 6, 32));
  box.raycastTarget = false;
  quietLabel(scene, &box.object(), "Caption", {0, 22}, {width, 30}, caption, 22,
             Color::rgba8(170, 160, 220));
  // Only the value label is returned, as the caption never changes. It starts empty for the screen
  // to write to.
  return quietLabel(scene, &box.object(), "Value", {0, -12}, {width, 44}, "", 36, kGold);
}

// The splash component sits on the panel itself, while the pay table and the double game put
// theirs on the panel's parent. Info and Info2 start empty, and only the title has fixed text.
UISGSplash& splashDialog(Scene& scene, SceneObject& root) {
  Image& panel = ui::panel(scene, &root, "SplashDialog", {0, kReelsCentreY}, {900, 420},
                           Color::white(), "sprites/kit/panel.svg");
  auto& splash = panel.object().addComponent<UISGSplash>();
  splash.Dialog = &panel;
  splash.Title = &quietLabel(scene, &panel.object(), "Title", {0, 140}, {800, 70},
                             "<color=yellow>★</color> Lumora <color=yellow>★</color>", 44);
  splash.Info = &quietLabel(scene, &panel.object(), "Info", {0, 20}, {840, 130}, "", 96);
  splash.Info->bold = true;
  splash.Info2 = &quietLabel(scene, &panel.object(), "Info2", {0, -120}, {840, 70}, "", 48);
  return splash;
}

UISGPayTable& payTableDialog(Scene& scene, SceneObject& root, int rows) {
  Image& panel = modalPanel(scene, root, "PayTableDialog", {1280, 920});
  // The component goes on the panel's parent, the modal's cover, so that it belongs to the whole
  // dialog and not just to the box on it.
  auto& table = panel.object().parent()->addComponent<UISGPayTable>();
  table.Dialog = &panel;
  table.symbolItemTemplate = symbolRowTemplate();
  // The line grids are built for this row count, so it must be the one read from the machine file.
  table.lineItemTemplate = lineRowTemplate(rows);
  quietLabel(scene, &panel.object(), "Title", {0, 390}, {1000, 80},
             "Pay <color=yellow>Table</color>", 60);
  ScrollView* views[2] = {};
  const struct {
    const char* name;
    float x;
    const char* caption;
  } lists[] = {{"SymbolList", -300, "Symbols pay × bet per line"}, {"LineList", 300, "Lines"}};
  for (int i = 0; i < 2; ++i) {
    quietLabel(scene, &panel.object(), std::string(lists[i].name) + "Caption", {lists[i].x, 320},
               {560, 44}, lists[i].caption, 30, Color::rgba8(170, 160, 220));
    Image& view = ui::panel(scene, &panel.object(), lists[i].name, {lists[i].x, -20}, {500, 620},
                            Color::rgba8(16, 10, 40));
    ScrollView& scroll = view.object().addComponent<ScrollView>();
    // The content starts with no height because it holds no rows yet. Its width of 450 matches the
    // width of the row templates.
    SceneObject& content = ui::rect(scene, &view.object(), "Content", {0, 0}, {450, 0});
    scroll.content = content.getComponent<UiRect>();
    (i == 0 ? table.rtSymbolScrollContent : table.rtLineScrollContent) = scroll.content;
    views[i] = &scroll;
  }
  // The page buttons step both lists by a quarter of their length.
  auto page = [views](float by) {
    for (ScrollView* view : views)
      view->setVerticalNormalizedPosition(
          std::clamp(view->verticalNormalizedPosition() + by, 0.0f, 1.0f));
  };
  Button& prev = kitButton(scene, &panel.object(), "PayTablePrev", {-420, -390}, {200, 80}, "▲");
  Button& next = kitButton(scene, &panel.object(), "PayTableNext", {-200, -390}, {200, 80}, "▼");
  Button& back = kitButton(scene, &panel.object(), "PayTableBack", {300, -390}, {380, 80},
                           "Back to Game", kGreen);
  prev.onPress.add([&table, page] {
    table.OnButtonPrev();
    page(0.25f);
  });
  next.onPress.add([&table, page] {
    table.OnButtonNext();
    page(-0.25f);
  });
  back.onPress.add([&table] { table.OnButtonBackToGame(); });
  return table;
}

// Builds one card at any width from a layout drawn for 200 by 280. Every place, size and font is
// multiplied by the same k, so a history card 88 wide has k = 0.44 and is 123.2 high. The corner
// marks are mirrored through the centre by changing the sign of both coordinates.
UICard& card(Scene& scene, SceneObject& parent, const std::string& name, Vec2 pos, float width) {
  const float k = width / 200;
  SceneObject& obj = ui::rect(scene, &parent, name, pos, {200 * k, 280 * k});
  UICard& c = obj.addComponent<UICard>();
  // The suits are in the same order as the suit buttons of doubleGameDialog, whose position in the
  // list is the guess they send. A change of order here has to be made there too.
  c.Sprites = {"sprites/kit/suit_clover.svg", "sprites/kit/suit_heart.svg",
               "sprites/kit/suit_spade.svg", "sprites/kit/suit_diamond.svg"};
  Image& front = ui::panel(scene, &obj, "Front", {0, 0}, {200 * k, 280 * k}, Color::white(),
                           "sprites/kit/card_front.svg");
  front.raycastTarget = false;
  c.Front = &front;
  // Both helpers capture by reference, which is sound because they are called only before this
  // function returns.
  auto icon = [&](const char* n, Vec2 p, float size) -> Image& {
    Image& i = ui::panel(scene, &front.object(), n, {p.x * k, p.y * k}, {size * k, size * k},
                         Color::white());
    i.raycastTarget = false;
    return i;
  };
  auto number = [&](const char* n, Vec2 p) -> TextLabel& {
    return quietLabel(scene, &front.object(), n, {p.x * k, p.y * k}, {60 * k, 50 * k}, "", 44 * k);
  };
  c.IconCenter = &icon("IconCenter", {0, 0}, 110);
  c.NumberTopLeft = &number("NumberTopLeft", {-64, 108});
  c.IconTopLeft = &icon("IconTopLeft", {-64, 66}, 34);
  c.NumberBottomRight = &number("NumberBottomRight", {64, -108});
  c.IconBottomRight = &icon("IconBottomRight", {64, -66}, 34);
  Image& back = ui::panel(scene, &obj, "Back", {0, 0}, {200 * k, 280 * k}, Color::white(),
                          "sprites/kit/card_back.svg");
  back.raycastTarget = false;
  c.Back = &back;
  // Cards start face up, as UICard does; the dialog turns the ones to guess.
  back.object().setShown(false);
  return c;
}

// Builds the dialog in which a win is staked on the colour or the suit of a card. UIDoubleGame and
// the Animator share the cover object: the buttons call the game, the game holds the animator, and
// the Move and Hide clips carry named events for their last key. The layout and the clips depend
// on each other, so moving or resizing a card here means changing the keys below as well.
UIDoubleGame& doubleGameDialog(Scene& scene, SceneObject& root) {
  Image& panel = modalPanel(scene, root, "DoubleDialog", {1400, 900});
  SceneObject& cover = *panel.object().parent();
  auto& game = cover.addComponent<UIDoubleGame>();
  game.Dialog = &panel;
  game.Title = &quietLabel(scene, &panel.object(), "Title", {0, 380}, {1200, 80}, "", 56);
  quietLabel(scene, &panel.object(), "HistoryCaption", {370, 300}, {560, 40}, "Last cards", 28,
             Color::rgba8(170, 160, 220));
  // The history runs left to right at x = 170, 270, 370, 470 and 570, so the last card is the one
  // the Move animation ends on.
  for (int i = 0; i < 5; ++i)
    game.CardsRight[static_cast<std::size_t>(i)] =
        &card(scene, panel.object(), "CardRight" + std::to_string(i),
              {170 + 100.0f * static_cast<float>(i), 200}, 88);
  game.CardDeck = &card(scene, panel.object(), "CardDeck", {-480, 140}, 170);
  const Vec2 centre{-170, 140};
  game.CardCenter = &card(scene, panel.object(), "CardCenter", centre, 200);

  Image& colours = ui::panel(scene, &panel.object(), "DoubleBackground", {-330, -210}, {600, 260},
                             Color::white());
  colours.raycastTarget = false;
  game.DoubleBackground = &colours;
  game.DoubleText = &quietLabel(scene, &colours.object(), "DoubleText", {0, 70}, {580, 100}, "", 34,
                                Color::rgba8(20, 12, 48));
  Image& suits =
      ui::panel(scene, &panel.object(), "QuadBackground", {330, -210}, {600, 260}, Color::white());
  suits.raycastTarget = false;
  game.QuadBackground = &suits;
  game.QuadText = &quietLabel(scene, &suits.object(), "QuadText", {0, 70}, {580, 100}, "", 34,
                              Color::rgba8(20, 12, 48));
  const Color red = Color::rgba8(210, 40, 50), black = Color::rgba8(30, 30, 36);
  Button& guessRed =
      kitButton(scene, &colours.object(), "DoubleRed", {-140, -50}, {240, 100}, "Red", red);
  Button& guessBlack =
      kitButton(scene, &colours.object(), "DoubleBlack", {140, -50}, {240, 100}, "Black", black);
  // The numbers are the guess: 0 for red and 1 for black, the same order in which the two buttons
  // enter game.Buttons.
  guessRed.onPress.add([&game] { game.OnButtonDouble(0); });
  guessBlack.onPress.add([&game] { game.OnButtonDouble(1); });
  // This starts the list that the suits and Take Win are added to, so the order is colours at 0
  // and 1, suits at 2 to 5 and Take Win at 6.
  game.Buttons = {&guessRed, &guessBlack};
  const struct {
    const char* name;
    const char* text;
    Color color;
  } suitButtons[] = {{"QuadClover", "♣", black},
                     {"QuadHeart", "♥", red},
                     {"QuadSpade", "♠", black},
                     {"QuadDiamond", "♦", red}};
  for (int s = 0; s < 4; ++s) {
    Button& b = kitButton(scene, &suits.object(), suitButtons[s].name,
                          {-210 + 140.0f * static_cast<float>(s), -50}, {120, 100},
                          suitButtons[s].text, suitButtons[s].color);
    // The suit number is captured by value because s changes with each pass and is gone after the
    // loop, while the game itself is captured by reference.
    b.onPress.add([&game, s] { game.OnButtonQuad(s); });
    game.Buttons.emplace_back(b);
  }
  Button& take =
      kitButton(scene, &panel.object(), "DoubleTake", {0, -390}, {420, 90}, "Take Win", kGreen);
  take.onPress.add([&game] { game.OnButtonTake(); });
  game.Buttons.emplace_back(take);

  // Show and Normal put the centre card in its place; Move slides it to the
  // history row, Hide shrinks the dialog away.
  auto& anim = cover.addComponent<Animator>();
  // The card's place as a 3D point for the clips. Track paths start from the cover, which holds
  // the animator, so they depend on the object names "Panel" and "CardCenter"; renaming either
  // would leave the tracks without their object.
  const Vec3 home{centre.x, centre.y, 0};
  auto& normal = anim.addState("Normal", 1.0f, true);
  // Normal holds the centre card at its place and full size, which undoes the shift and the
  // shrinking that Move leaves behind.
  normal.clip.tracks.push_back(Track::position("Panel/CardCenter", {{0, home}, {1, home}}));
  normal.clip.tracks.push_back(Track::scale("Panel/CardCenter", {{0, {1, 1, 1}}, {1, {1, 1, 1}}}));
  auto& show = anim.addState("Show", 0.2f);
  show.clip.tracks.push_back(Track::position("Panel/CardCenter", {{0, home}, {1, home}}));
  // The panel grows from 0.9 to full size, which also brings it back from the 0.85 at which Hide
  // leaves it.
  show.clip.tracks.push_back(Track::scale("Panel", {{0, {0.9f, 0.9f, 1}}, {1, {1, 1, 1}}}));
  auto& move = anim.addState("Move", 0.6f);
  // The guessed card joins the history row as its newest, smaller card.
  move.clip.tracks.push_back(
      Track::position("Panel/CardCenter", {{0, home}, {0.5f, home}, {1, {570, 200, 0}}}));
  // The end values are those of the newest history card: x = 170 + 100 × 4 = 570, y = 200 and
  // scale 88 / 200 = 0.44. The sliding card therefore covers that card exactly when it arrives. Up
  // to the middle key it stays still, which leaves time to see it.
  move.clip.tracks.push_back(Track::scale(
      "Panel/CardCenter", {{0, {1, 1, 1}}, {0.5f, {1, 1, 1}}, {1, {0.44f, 0.44f, 1}}}));
  // The event sits on the last key, so it comes once the card has reached the history row and not
  // while it is still on its way.
  move.clip.events.push_back({1.0f, "CardMoveAnimationEnd"});
  auto& hide = anim.addState("Hide", 0.25f);
  hide.clip.tracks.push_back(Track::scale("Panel", {{0, {1, 1, 1}}, {1, {0.85f, 0.85f, 1}}}));
  hide.clip.events.push_back({1.0f, "Hide"});
  anim.addTransition("Show", "Normal").atEnd();
  game.animator = &anim;
  return game;
}

void buildKitMachine(Scene& scene, const MachineArt& art) {
  Engine& engine = scene.engine();
  SceneObject& root = kitCanvas(scene, "sprites/kit/background.svg");

  // Made right after the canvas so that it lies behind the machine and the bars. It starts hidden,
  // and the screen component gets its object further down to show it.
  Image& freeSpinBackground = ui::panel(scene, &root, "FreeSpinBackground", {0, 0}, {1920, 1080},
                                        Color::white(), "sprites/kit/freespin_background.svg");
  freeSpinBackground.raycastTarget = false;
  freeSpinBackground.object().setShown(false);

  // The machine, its frame behind the reels and, in a twin of its space above
  // the reels it makes at start, the win line and the badge highlight.
  SceneObject& machine = ui::rect(scene, &root, "Machine", {0, kReelsCentreY}, {1, 1});
  machine.transform().setLocalScale(art.scale);
  SlotGame& slot = machine.addComponent<SlotGame>();
  // This has to come before anything that uses the slot's symbols, sizes or counts. A failed read
  // is logged and the building goes on with whatever values the slot then holds.
  const std::string error = readMachineFile(machinePath(art.file), slot);
  if (!error.empty()) engine.log().error(std::string("Kit machine ") + art.file + ": " + error);
  addSymbolTemplates(engine, slot, art);
  slot.prefMarker = badgeTemplate();
  const float step = static_cast<float>(slot.SymbolSize + slot.MarginSize);
  // The frame is measured from the loaded machine, with 35 units to spare at each side and 8 above
  // and below. As a child of the machine it is scaled along with the reels.
  Image& frame = ui::panel(scene, &machine, "Frame", {0, 0},
                           {step * static_cast<float>(slot.ReelCount) + 70,
                            step * static_cast<float>(slot.RowCount) + 16},
                           Color::white(), "sprites/kit/frame.svg");
  frame.raycastTarget = false;
  SceneObject& overlay = ui::rect(scene, &root, "MachineOverlay", {0, kReelsCentreY}, {1, 1});
  // The overlay has the same centre and scale as the machine, so a point in one is the same point
  // in the other. If only one of them were changed, the win line would no longer pass through the
  // symbols.
  overlay.transform().setLocalScale(art.scale);
  SceneObject& lineObject = ui::rect(scene, &overlay, "WinLine", {0, 0}, {1, 1});
  Polyline& line = lineObject.addComponent<Polyline>();
  line.thickness = 8;
  slot.line = &line;
  Image& selection = ui::panel(scene, &overlay, "Selection", {0, 0}, {60, 30}, Color::white(),
                               "sprites/kit/selection.svg");
  selection.raycastTarget = false;
  slot.imgSelection = &selection;

  // Bars over the rows scrolling in above and out below.
  Image& top = ui::panel(scene, &root, "TopBar", {0, (540 + kTopBarBottom) / 2},
                         {1920, 540 - kTopBarBottom}, kBar);
  Image& bottom = ui::panel(scene, &root, "BottomBar", {0, (-540 + kBottomBarTop) / 2},
                            {1920, 540 + kBottomBarTop}, kBar);
  SceneObject& topBar = top.object();
  SceneObject& bottomBar = bottom.object();
  // Children are placed relative to the bar's centre, so this turns the canvas height 390 into 390
  // - 420 = -30.
  const float topY = 390 - (540 + kTopBarBottom) / 2;

  // After the machine, so that the machine is set up when the screen starts.
  auto& screen = scene.createObject("SlotScreen", &root).addComponent<SceneSlotGame>();
  screen.Slot = &slot;
  screen.FreeSpinBackground = &freeSpinBackground.object();
  quietLabel(scene, &topBar, "Title", {0, topY}, {700, 90}, art.title, 64, kGold).bold = true;
  Button& lobby = kitButton(scene, &topBar, "BackToLobby", {-780, topY}, {300, 86}, "Kit Lobby");
  lobby.onPress.add([&engine] {
    // The click is asked for before the load, as the load leaves this scene. The name has to match
    // the row for the kit lobby in the build table.
    kitClick();
    engine.loadScene("Lobby");
  });
  // The buttons handed to the screen get no press handler here, unlike the lobby button, so what
  // they do is up to the screen component.
  screen.btnMenu = &kitButton(scene, &topBar, "btnMenu", {-470, topY}, {260, 86}, "Options");
  Image& goldBox =
      ui::panel(scene, &topBar, "GoldBox", {560, topY}, {420, 86}, Color::rgba8(12, 6, 32));
  goldBox.raycastTarget = false;
  ui::panel(scene, &goldBox.object(), "Coin", {-170, 0}, {64, 64}, Color::white(),
            "sprites/kit/coin.svg")
      .raycastTarget = false;
  screen.textGold =
      &quietLabel(scene, &goldBox.object(), "GoldText", {30, 0}, {340, 70}, "", 48, kGold);
  screen.btnBuy = &kitButton(scene, &topBar, "btnBuy", {850, topY}, {160, 86}, "Shop", kGreen);

  // Again relative to the bar's centre: -280 + 410 - 28 = 102, which is 28 units below the bar's
  // top edge. The values then lie at 18 and the buttons at -82, so all three rows move together
  // when kBottomBarTop changes.
  const float infoY = kBottomBarTop - (-540 + kBottomBarTop) / 2 - 28;
  screen.textInfo = &quietLabel(scene, &bottomBar, "textInfo", {0, infoY}, {1000, 50}, "", 38,
                                Color::rgba8(140, 240, 170));
  const float valueY = infoY - 84, buttonY = valueY - 100;
  screen.textLine = &valueBox(scene, bottomBar, "LineBox", {-560, valueY}, 200, "LINES");
  screen.textBet = &valueBox(scene, bottomBar, "BetBox", {-330, valueY}, 200, "BET");
  screen.textTotalBet =
      &valueBox(scene, bottomBar, "TotalBetBox", {-100, valueY}, 220, "TOTAL BET");
  screen.textTotalWin = &valueBox(scene, bottomBar, "WinBox", {210, valueY}, 340, "WIN");
  // Raised by 50 to -32, midway between the value and button rows, which is also the height of the
  // spin button.
  screen.btnPayTable =
      &kitButton(scene, &bottomBar, "btnPayTable", {-820, buttonY + 50}, {230, 90}, "Pay Table");
  screen.btnLines = &kitButton(scene, &bottomBar, "btnLines", {-560, buttonY}, {200, 80}, "Lines");
  screen.btnBet = &kitButton(scene, &bottomBar, "btnBet", {-330, buttonY}, {200, 80}, "Bet");
  screen.btnMaxLine =
      &kitButton(scene, &bottomBar, "btnMaxLine", {-100, buttonY}, {220, 80}, "Max Lines");
  screen.btnDouble = &kitButton(scene, &bottomBar, "btnDouble", {210, buttonY}, {340, 80},
                                "Double Up", Color::rgba8(200, 120, 20));
  Image& autoBox = ui::panel(scene, &bottomBar, "toggleAutoSpin", {500, valueY}, {120, 64},
                             Color::white(), "sprites/kit/toggle_off.svg");
  Image& autoOn = ui::panel(scene, &autoBox.object(), "On", {0, 0}, {120, 64}, Color::white(),
                            "sprites/kit/toggle_on.svg");
  // The "on" picture lies over the whole "off" picture, so it must let presses through to the
  // toggle on the box beneath. Being the checkmark, it is the part that stands for the toggle's
  // state.
  autoOn.raycastTarget = false;
  Toggle& autoSpin = autoBox.object().addComponent<Toggle>();
  autoSpin.checkmark = &autoOn.object();
  screen.toggleAutoSpin = &autoSpin;
  quietLabel(scene, &bottomBar, "AutoSpinLabel", {500, buttonY}, {200, 60}, "Auto-spin", 32);
  screen.btnSpin = &kitButton(scene, &bottomBar, "btnSpin", {770, (valueY + buttonY) / 2},
                              {300, 170}, "SPIN", kGreen);

  // The dialogs come last so that they lie over the reels and the bars. The references they return
  // are not needed here, as each function has already joined its widgets to its own component.
  splashDialog(scene, root);
  payTableDialog(scene, root, slot.RowCount);
  doubleGameDialog(scene, root);
  kitDialogs(scene, root);
}

}  // namespace

void buildKitFruitMachine(Scene& scene) {
  buildKitMachine(scene, kFruit);
}

void buildKitGemMachine(Scene& scene) {
  buildKitMachine(scene, kGems);
}

}  // namespace lumora
