#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// A row of cosmetic items bought with diamonds one after another and then
// chosen freely. Item 0 is free; the choice is stored and shown by showing
// the chosen item's object. BackgroundSelector and IconSelector differ in
// their keys, their texts and how a chosen button looks.
class CosmeticSelector : public Component {
 public:
  std::vector<Ref<Button>> selectionButtons;
  std::vector<Ref<Image>> lockImages;
  std::vector<Ref<Button>> unlockButtons;
  int unlockCost = 5;
  Color selectedColor{1, 1, 1, 1};
  Color unselectedColor{0.7f, 0.7f, 0.7f, 0.8f};
  Color lockedSequenceColor{1, 0, 0, 1};

  int _lastDiamondCount = 0;
  int _currentSelectedIndex = 0;

  void onFirstFrame() override;
  void onFrame() override;

  bool isUnlocked(int index) const;
  void unlock(int index);
  void select(int index);
  void LoadAndUpdateUI();
  void UpdateUnlockButtons();
  void UpdateSelectionVisuals();

 protected:
  struct Keys {
    const char* unlockedFormat;  // "…_{}"
    const char* selected;
    const char* outOfOrder;  // "… {} first!"
  };
  virtual std::vector<Ref<SceneObject>>& items() = 0;
  virtual Keys keys() const = 0;
  // Icon unlock buttons also need their item to be still locked.
  virtual bool unlockNeedsLocked() const { return false; }
  virtual void rememberLabels() {}
  virtual void styleSelection(int index, bool chosen) = 0;

 private:
  int count() { return static_cast<int>(items().size()); }
  int diamonds() const;
  // The unlock buttons' own normal colours, given back once they are in turn.
  std::vector<Color> unlockNormalColors_;
};

class BackgroundSelector : public CosmeticSelector {
 public:
  std::vector<Ref<SceneObject>> backgrounds;
  std::vector<std::string> _originalButtonTexts;

  bool IsBackgroundUnlocked(int index) const { return isUnlocked(index); }
  void UnlockBackground(int index) { unlock(index); }
  void SelectBackground(int index) { select(index); }

 protected:
  std::vector<Ref<SceneObject>>& items() override { return backgrounds; }
  Keys keys() const override {
    return {"BackgroundUnlocked_{}", "SelectedBackground", "You must unlock background {} first!"};
  }
  void rememberLabels() override;
  void styleSelection(int index, bool chosen) override;

 private:
  TextLabel* buttonLabel(int index) const;
};

class IconSelector : public CosmeticSelector {
 public:
  std::vector<Ref<SceneObject>> icons;

  bool IsIconUnlocked(int index) const { return isUnlocked(index); }
  void UnlockIcon(int index) { unlock(index); }
  void SelectIcon(int index) { select(index); }

 protected:
  std::vector<Ref<SceneObject>>& items() override { return icons; }
  Keys keys() const override {
    return {"IconUnlocked_{}", "SelectedIcon", "You must unlock icon {} first!"};
  }
  bool unlockNeedsLocked() const override { return true; }
  void styleSelection(int index, bool chosen) override;
};

// Marks an icon's unlock button; it has no behaviour of its own.
class IconUnlockButton : public Component {};

}  // namespace lumora
