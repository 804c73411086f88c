#pragma once

#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

class UiSystem;

// Something the event system routes the pointer to. Press = down and up on
// the same target without a drag in between.
class PointerTarget : public Component {
 public:
  virtual void pointerDown(Vec2 /*canvas*/) {}
  virtual void pointerUp(Vec2 /*canvas*/) {}
  virtual void press() {}
  // Called each frame while this target holds the pointer, when it takes
  // drags itself (a slider).
  virtual bool takesHeldPointer() const { return false; }
  virtual void pointerHeld(Vec2 /*canvas*/) {}
  // Drags and wheel turns that start over this target or its children.
  virtual bool takesDrags() const { return false; }
  virtual void drag(Vec2 /*canvasDelta*/) {}
  virtual void wheel(float /*amount*/) {}

 protected:
  UiSystem* ui() const;
};

struct ControlColors {
  Color normal = Color::white();
  Color highlighted = Color::rgba8(245, 245, 245);
  Color pressed = Color::rgba8(200, 200, 200);
  Color selected = Color::rgba8(245, 245, 245);
  Color disabled = Color::rgba8(200, 200, 200, 128);
  float multiplier = 1;
  float fadeTime = 0.1f;  // seconds of real time
};

enum class ControlState { Normal, Highlighted, Pressed, Selected, Disabled };

// A control with colour states that tint its target graphic (by default the
// UiGraphic on its own object).
class Selectable : public PointerTarget {
 public:
  bool interactable = true;
  ControlColors colors;
  Ref<UiGraphic> targetGraphic;

  // Not interactable itself or inside a group that is not.
  bool isInteractable() const;
  ControlState state() const;

  void onCreate() override;
  void onFrame() override;

 private:
  Color targetTint() const;
  Color fadeFrom_, fadeTo_;
  float fadeElapsed_ = 0;
  bool fading_ = false;
};

class Button : public Selectable {
 public:
  Event<> onPress;
  void press() override;
};

class Toggle;

// Keeps at most one of its toggles on.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  const std::vector<Ref<Toggle>>& toggles() const { return toggles_; }

 private:
  friend class Toggle;
  void add(Toggle& t);
  void turnedOn(Toggle& t);
  bool anyOtherOn(const Toggle& t) const;
  std::vector<Ref<Toggle>> toggles_;
};

class Toggle : public Selectable {
 public:
  bool isOn = false;
  Event<bool> onChange;
  Ref<ToggleGroup> group;
  // Shown while on.
  Ref<SceneObject> checkmark;

  void setOn(bool on);
  void press() override;
  void onCreate() override;

 private:
  void refresh();
};

// A horizontal slider from minValue (left) to maxValue (right).
class Slider : public Selectable {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Event<float> onChange;
  Ref<UiRect> fillRect;    // its right anchor follows the value
  Ref<UiRect> handleRect;  // its anchors follow the value

  float value() const { return value_; }
  void setValue(float v);
  float normalizedValue() const;
  void setNormalizedValue(float t);

  void onCreate() override;
  bool takesHeldPointer() const override { return true; }
  void pointerDown(Vec2 canvas) override { pointerHeld(canvas); }
  void pointerHeld(Vec2 canvas) override;

 private:
  void refresh();
  float value_ = 0;
};

// One line of editable text. Typed text goes to the field that was pressed
// last; Return or a press elsewhere ends the edit.
class InputField : public Selectable {
 public:
  std::string text;
  Ref<TextLabel> textLabel;    // shows the text (masked) and the caret
  Ref<TextLabel> placeholder;  // shown while the text is empty
  bool password = false;
  std::string maskCharacter = "*";
  int characterLimit = 0;  // in characters; 0 is none
  Event<const std::string&> onChange;
  Event<const std::string&> onEndEdit;

  bool isFocused() const;
  std::size_t caret() const { return caret_; }
  // What the text label shows, without the caret.
  std::string displayText() const;

  void setText(std::string t);
  void onCreate() override;
  void onFrame() override;

 private:
  void refreshLabels(bool focused);
  std::size_t caret_ = std::string::npos;  // a byte offset at a character boundary
  bool wasFocused_ = false;
  double focusTime_ = 0;
};

// Scrolls its content vertically inside its own rectangle. The content is
// anchored at the top; normalized position 1 shows its top, 0 its bottom.
class ScrollView : public PointerTarget {
 public:
  Ref<UiRect> content;
  float scrollSensitivity = 60;  // canvas units per wheel step

  float verticalNormalizedPosition() const;
  void setVerticalNormalizedPosition(float v);
  // How far the content can move: its height beyond the view's.
  float scrollRange() const;

  bool takesDrags() const override { return true; }
  void drag(Vec2 canvasDelta) override;
  void wheel(float amount) override;
  void onCreate() override;
  void onLateFrame() override { clampContent(); }

 private:
  void moveContent(float y);
  void clampContent() { moveContent(contentY()); }
  float contentY() const;
};

}  // namespace lumora
