/*
 * Fills a scrolling pay table from a machine's data: one list of paying symbols and one of lines.
 * Show stores the machine in game and opens the dialog; onFirstFrame then reads game and builds
 * both lists, so the machine has to be set before that frame. Each builder stacks its rows
 * downwards and sizes its content to the rows made. Symbol pictures are read from a briefly
 * borrowed pooled copy of the symbol's template.
 */
#include "slotui/uisg_pay_table.h"

#include <string>

#include "engine/engine.h"
#include "slot/kiro_object_pool.h"
#include "slotui/kit_dialog.h"

namespace Kiro {

namespace {

constexpr float kSymbolRowHeight = 125;
constexpr float kLineRowHeight = 80;
constexpr float kContentWidth = 450;

// Gives null when either the child or its component is missing, so callers can skip parts a
// template lacks.
template <class T>
T* componentAt(lumora::SceneObject& root, std::string_view path) {
  lumora::SceneObject* o = root.findChild(path);
  return o ? o->getComponent<T>() : nullptr;
}

// Searches depth first, the object itself before its children, so the first image met on the way
// down wins.
lumora::Image* imageIn(lumora::SceneObject& root) {
  if (auto* image = root.getComponent<lumora::Image>()) return image;
  for (const auto& child : root.children())
    if (auto* image = imageIn(*child)) return image;
  return nullptr;
}

}  // namespace

void UISGPayTable::onCreate() {
  instance = this;
  object().setShown(false);
}

void UISGPayTable::Show(SlotGame& slot) {
  if (instance) instance->open(slot);
}

void UISGPayTable::open(SlotGame& slot) {
  game = slot;
  openKitDialog(*this, Dialog.get());
}

void UISGPayTable::Hide() {
  closeKitDialog(*this);
}

void UISGPayTable::OnButtonPrev() {
  kitClick();
}

void UISGPayTable::OnButtonNext() {
  kitClick();
}

void UISGPayTable::OnButtonBackToGame() {
  kitClick();
  Hide();
}

void UISGPayTable::ImageShow(int) {}

void UISGPayTable::onFirstFrame() {
  SlotGame* slot = game.get();
  if (!slot) return;
  buildSymbols(*slot);
  buildLines(*slot);
}

void UISGPayTable::onFrame() {
  if (takeBackKey(engine(), this)) Hide();
}

// The picture a reel shows for the symbol: the image on a copy of its template.
std::string UISGPayTable::spriteOf(const Symbol& symbol) {
  const auto tmpl = templateOf(symbol);
  if (!tmpl) return "";
  lumora::SceneObject* copy = KiroObjectPool::Spawn(engine(), tmpl, &object());
  if (!copy) return "";
  const lumora::Image* image = imageIn(*copy);
  // The sprite is copied out before Unspawn, because the image belongs to the copy that goes back
  // to the pool.
  std::string sprite = image ? image->sprite : "";
  KiroObjectPool::Unspawn(engine(), *copy);
  return sprite;
}

void UISGPayTable::buildSymbols(SlotGame& slot) {
  lumora::UiRect* content = rtSymbolScrollContent.get();
  if (!content || !symbolItemTemplate) return;
  const lumora::Culture& culture = engine().culture();
  int rows = 0;
  for (std::size_t s = 0; s < slot.Symbols.size(); ++s) {
    const Symbol& symbol = slot.Symbols[s];
    // Skipped symbols take up no row: if symbol 0 is not Normal, a Normal symbol 1 sits in row 0
    // but is still named Symbol1.
    if (symbol.type != SymbolType::Normal) continue;
    lumora::SceneObject& item = engine().instantiate(*symbolItemTemplate, &content->object());
    item.transform().setLocalPosition({0, -kSymbolRowHeight * static_cast<float>(rows), 0});
    item.transform().setLocalScale(1);
    item.setName("Symbol" + std::to_string(s));
    if (auto* image = componentAt<lumora::Image>(item, "Symbol")) image->sprite = spriteOf(symbol);
    for (int n = 2; n <= 6; ++n) {
      auto* text = componentAt<lumora::TextLabel>(item, "Text" + std::to_string(n));
      if (!text) continue;
      // The index is the count minus one: three in a row reads reward[2], and 1500 there gives "3
      // = 1,500". A reward of 0 blanks the label.
      const std::int32_t reward = symbol.reward[static_cast<std::size_t>(n - 1)];
      text->setText(reward == 0 ? "" : std::to_string(n) + " = " + culture.format(reward, "#,##0"));
    }
    ++rows;
  }
  content->size = {kContentWidth, kSymbolRowHeight * static_cast<float>(rows)};
}

void UISGPayTable::buildLines(SlotGame& slot) {
  lumora::UiRect* content = rtLineScrollContent.get();
  if (!content || !lineItemTemplate) return;
  auto showLine = [&slot](lumora::SceneObject& half, std::size_t i) {
    const Kiro::Line& line = slot.Lines[i];
    const lumora::Color color = toColor(line.color);
    if (auto* id = componentAt<lumora::TextLabel>(half, "ID")) {
      id->setText(std::to_string(i + 1));
      id->color = color;
    }
    // Each column colours the one cell the line passes through: a slot of 2 in column 0 colours
    // Row2/Image0.
    for (int c = 0; c < 5; ++c) {
      const std::string path = "Row" + std::to_string(line.Slots[static_cast<std::size_t>(c)]) +
                               "/Image" + std::to_string(c);
      if (auto* cell = componentAt<lumora::Image>(half, path)) cell->color = color;
    }
  };
  int rows = 0;
  // Lines go in pairs: five lines make three rows at 0, -80 and -160, the last with its right half
  // hidden, and a content height of 240.
  for (std::size_t i = 0; i < slot.Lines.size(); i += 2) {
    lumora::SceneObject& item = engine().instantiate(*lineItemTemplate, &content->object());
    item.transform().setLocalPosition({0, -kLineRowHeight * static_cast<float>(rows), 0});
    item.transform().setLocalScale(1);
    item.setName("Symbol" + std::to_string(i));
    if (lumora::SceneObject* left = item.findChild("Left")) showLine(*left, i);
    if (lumora::SceneObject* right = item.findChild("Right")) {
      if (i + 1 < slot.Lines.size())
        showLine(*right, i + 1);
      else
        right->setShown(false);
    }
    ++rows;
  }
  content->size = {kContentWidth, kLineRowHeight * static_cast<float>(rows)};
}

}  // namespace Kiro
