/*
 * Runs a row of buyable items whose ownership and choice live in the preference store. Button
 * presses reach unlock or select, which write the store first and repaint from it afterwards.
 * onFirstFrame must record the buttons' own labels and colours before the first repaint, because
 * repainting overwrites them. The diamond balance is polled once a frame, and a change refreshes
 * the unlock buttons alone.
 */
#include "lobby/cosmetic_selector.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "lobby/diamond_counter.h"

namespace lumora {

namespace {

// An index outside the list gives null, so the button and lock lists may be shorter than the item
// row and callers need one null test.
template <class T>
T* at(const std::vector<Ref<T>>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[index].get() : nullptr;
}

// Alpha is scaled with the colour and nothing is clamped: 0.7 and alpha 0.8 by 1.1 give 0.77 and
// 0.88.
Color scaled(Color c, float by) {
  return {c.r * by, c.g * by, c.b * by, c.a * by};
}

}  // namespace

int CosmeticSelector::diamonds() const {
  return DiamondCounter::Instance(engine()).Diamonds();
}

void CosmeticSelector::onFirstFrame() {
  rememberLabels();
  for (int i = 0; i < static_cast<int>(selectionButtons.size()); ++i)
    if (Button* b = selectionButtons[i].get()) b->onPress.add([this, i] { select(i); });
  unlockNormalColors_.clear();
  for (int i = 0; i < static_cast<int>(unlockButtons.size()); ++i) {
    Button* b = unlockButtons[i].get();
    // An empty slot still gets an entry, so the colour at position i belongs to button i.
    unlockNormalColors_.push_back(b ? b->colors.normal : Color::white());
    if (b) b->onPress.add([this, i] { unlock(i); });
  }
  _lastDiamondCount = diamonds();
  _currentSelectedIndex = engine().prefs().getInt(keys().selected, 0);
  // A stored choice this row has no item for shows the free one.
  if (_currentSelectedIndex < 0 || _currentSelectedIndex >= count()) _currentSelectedIndex = 0;
  LoadAndUpdateUI();
  UpdateSelectionVisuals();
}

void CosmeticSelector::onFrame() {
  const int now = diamonds();
  if (now == _lastDiamondCount) return;
  _lastDiamondCount = now;
  UpdateUnlockButtons();
}

// With nothing stored, item 0 reads as owned and the others as locked. The index fills the key's
// format, so background 2 is read from "BackgroundUnlocked_2".
bool CosmeticSelector::isUnlocked(int index) const {
  return engine().prefs().getInt(fmt::format(fmt::runtime(keys().unlockedFormat), index),
                                 index == 0 ? 1 : 0) == 1;
}

void CosmeticSelector::LoadAndUpdateUI() {
  for (int i = 0; i < count(); ++i) {
    const bool unlocked = isUnlocked(i);
    if (Image* lock = at(lockImages, i)) lock->object().setShown(!unlocked);
    if (Button* b = at(selectionButtons, i)) b->interactable = unlocked;
  }
  UpdateUnlockButtons();
}

void CosmeticSelector::UpdateUnlockButtons() {
  const int held = diamonds();
  for (int i = 0; i < static_cast<int>(unlockButtons.size()); ++i) {
    Button* b = unlockButtons[i].get();
    if (!b) continue;
    // With items 0 and 1 owned, item 2 is next in turn and can be bought from 5 diamonds at the
    // default cost. Item 3 stays disabled in the locked colour however many diamonds are held.
    const bool previous = i == 0 || isUnlocked(i - 1);
    const bool locked = !isUnlocked(i);
    b->object().setShown(locked);
    b->interactable = held >= unlockCost && previous && (!unlockNeedsLocked() || locked);
    if (!previous)
      b->colors.normal = lockedSequenceColor;
    else if (i < static_cast<int>(unlockNormalColors_.size()))
      b->colors.normal = unlockNormalColors_[i];
  }
}

void CosmeticSelector::unlock(int index) {
  if (index < 0 || index >= count()) return;
  if (index > 0 && !isUnlocked(index - 1)) {
    // The index doubles as the previous item's number counted from one: pressing index 2 too early
    // names item 2, which is index 1.
    log().info(fmt::format(fmt::runtime(keys().outOfOrder), index));
    return;
  }
  // An item already owned costs nothing again; the press still chooses it.
  if (isUnlocked(index)) {
    select(index);
    return;
  }
  // Spending is the last step that can refuse. The item is marked as owned after it succeeds, so a
  // refusal leaves both the diamonds and the item as they were.
  if (!DiamondCounter::Instance(engine()).SpendDiamonds(unlockCost)) return;
  engine().prefs().setInt(fmt::format(fmt::runtime(keys().unlockedFormat), index), 1);
  engine().prefs().save();
  LoadAndUpdateUI();
  // select tests ownership in the store, so the unlocked key has to be written before this call.
  select(index);
}

void CosmeticSelector::select(int index) {
  if (index < 0 || index >= count() || !isUnlocked(index)) return;
  _currentSelectedIndex = index;
  engine().prefs().setInt(keys().selected, index);
  engine().prefs().save();
  UpdateSelectionVisuals();
}

// Objects that are not chosen are hidden as well, which leaves one item showing after a change of
// choice.
void CosmeticSelector::UpdateSelectionVisuals() {
  for (int i = 0; i < count(); ++i) {
    const bool chosen = i == _currentSelectedIndex;
    if (SceneObject* item = items()[i].get()) item->setShown(chosen);
    styleSelection(i, chosen);
  }
}

// --- backgrounds ------------------------------------------------------------------

TextLabel* BackgroundSelector::buttonLabel(int index) const {
  Button* b = at(selectionButtons, index);
  return b ? b->object().getComponentInChildren<TextLabel>(true) : nullptr;
}

void BackgroundSelector::rememberLabels() {
  _originalButtonTexts.clear();
  for (int i = 0; i < static_cast<int>(selectionButtons.size()); ++i) {
    TextLabel* label = buttonLabel(i);
    // A missing label is stored as an empty string to keep the texts in step with the button
    // indexes.
    _originalButtonTexts.push_back(label ? label->text : std::string());
  }
}

void BackgroundSelector::styleSelection(int index, bool chosen) {
  Button* b = at(selectionButtons, index);
  if (!b) return;
  if (TextLabel* label = buttonLabel(index)) {
    if (chosen)
      label->setText("SELECTED");
    else if (index < static_cast<int>(_originalButtonTexts.size()))
      label->setText(_originalButtonTexts[index]);
  }
  b->colors.normal = chosen ? selectedColor : unselectedColor;
}

// --- icons ----------------------------------------------------------------------------

void IconSelector::styleSelection(int index, bool chosen) {
  Button* b = at(selectionButtons, index);
  if (!b) return;
  b->colors.normal = chosen ? selectedColor : unselectedColor;
  b->colors.highlighted = chosen ? selectedColor : scaled(unselectedColor, 1.1f);
  // Taken from the normal colour set just above, so the order matters: an unselected 0.7 is
  // highlighted at 0.77 and pressed at 0.63.
  b->colors.pressed = scaled(b->colors.normal, 0.9f);
  const float s = chosen ? 1.1f : 1.0f;
  b->object().transform().setLocalScale({s, s, s});
}

}  // namespace lumora
