/*
 * Drives the widgets from pointer, keyboard and UiSystem state. Each frame a Selectable works out
 * its state and eases its graphic's tint toward that state's colour; subclasses that override
 * onCreate or onFrame call the Selectable version first. The value setters return early when
 * nothing changes and raise onChange last, so a handler reads the new value and setting an equal
 * one raises nothing. ScrollView keeps no position of its own: it reads and writes its content's
 * local y.
 */
#include "engine/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/ui_system.h"

namespace lumora {

// --- Selectable ---------------------------------------------------------------

bool Selectable::isInteractable() const {
  if (!interactable) return false;
  UiSystem* sys = ui();
  return !sys || sys->interactableInTree(object());
}

ControlState Selectable::state() const {
  if (!isInteractable()) return ControlState::Disabled;
  UiSystem* sys = ui();
  if (!sys) return ControlState::Normal;
  // The order of these tests is the priority. A press whose pointer has slid off the control fails
  // the hover half and falls through to Selected or Normal.
  if (sys->pressTarget() == this && sys->hovered() == this) return ControlState::Pressed;
  if (sys->selected() == this) return ControlState::Selected;
  if (sys->hovered() == this) return ControlState::Highlighted;
  return ControlState::Normal;
}

Color Selectable::targetTint() const {
  Color c;
  switch (state()) {
    case ControlState::Normal:
      c = colors.normal;
      break;
    case ControlState::Highlighted:
      c = colors.highlighted;
      break;
    case ControlState::Pressed:
      c = colors.pressed;
      break;
    case ControlState::Selected:
      c = colors.selected;
      break;
    case ControlState::Disabled:
      c = colors.disabled;
      break;
  }
  // Only the top is capped, and alpha is scaled too: a multiplier of 2 turns 0.4 into 0.8 and 0.6
  // into 1.
  float m = colors.multiplier;
  return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m),
          std::min(1.0f, c.a * m)};
}

void Selectable::onCreate() {
  if (!targetGraphic) targetGraphic = getComponent<UiGraphic>();
  fadeTo_ = targetTint();
  // The first tint is set at once; with fadeTo_ already equal to it, the first frame starts no
  // fade.
  if (targetGraphic) targetGraphic->tint = fadeTo_;
}

void Selectable::onFrame() {
  UiGraphic* g = targetGraphic.get();
  if (!g) return;
  Color want = targetTint();
  if (!(want == fadeTo_)) {
    // A change in mid-fade starts from the tint now on screen, so the colour does not jump.
    fadeFrom_ = g->tint;
    fadeTo_ = want;
    fadeElapsed_ = 0;
    fading_ = true;
  }
  if (!fading_) return;
  // Colour fades run on real time so that a paused game still shows presses.
  fadeElapsed_ += static_cast<float>(engine().time().unscaledFrameTime);
  // A fadeTime of 0 finishes at once instead of dividing by zero; with 0.1, 0.025 seconds elapsed
  // give t = 0.25.
  float t = colors.fadeTime > 0 ? clamp01(fadeElapsed_ / colors.fadeTime) : 1;
  g->tint = {lerp(fadeFrom_.r, fadeTo_.r, t), lerp(fadeFrom_.g, fadeTo_.g, t),
             lerp(fadeFrom_.b, fadeTo_.b, t), lerp(fadeFrom_.a, fadeTo_.a, t)};
  if (t >= 1) fading_ = false;
}

// --- Button ---------------------------------------------------------------

void Button::press() {
  if (isInteractable()) onPress.raise();
}

// --- Toggle ----------------------------------------------------------------

void ToggleGroup::add(Toggle& t) {
  std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r; });
  if (std::find(toggles_.begin(), toggles_.end(), Ref<Toggle>(t)) == toggles_.end())
    toggles_.emplace_back(t);
}

void ToggleGroup::turnedOn(Toggle& on) {
  // Walks a copy because setOn raises onChange, and a handler that adds a toggle to the group
  // would invalidate iterators into toggles_. Turning one off does not call back into turnedOn, so
  // this ends.
  for (const Ref<Toggle>& r : std::vector<Ref<Toggle>>(toggles_))
    if (r && r.get() != &on && r->isOn) r->setOn(false);
}

bool ToggleGroup::anyOtherOn(const Toggle& t) const {
  return std::any_of(toggles_.begin(), toggles_.end(),
                     [&](const Ref<Toggle>& r) { return r && r.get() != &t && r->isOn; });
}

void Toggle::onCreate() {
  Selectable::onCreate();
  if (group) {
    group->add(*this);
    // When several toggles of a group start on, the last one created stays on and the earlier ones
    // are switched off.
    if (isOn) group->turnedOn(*this);
  }
  refresh();
}

void Toggle::setOn(bool on) {
  if (on == isOn) return;
  isOn = on;
  // isOn is already set here, and the others raise their onChange(false) before this toggle raises
  // its onChange(true).
  if (on && group) group->turnedOn(*this);
  refresh();
  onChange.raise(on);
}

// The group's rule that one must stay on is applied here and not in setOn, so code can still
// switch off the last one.
void Toggle::press() {
  if (!isInteractable()) return;
  // In a group that must keep one on, the one that is on stays on.
  if (isOn && group && !group->allowSwitchOff && !group->anyOtherOn(*this)) return;
  setOn(!isOn);
}

void Toggle::refresh() {
  if (checkmark) checkmark->setShown(isOn);
}

// --- Slider ------------------------------------------------------------------

void Slider::onCreate() {
  Selectable::onCreate();
  // Ordering the limits first allows a reversed range; std::clamp is undefined when its low bound
  // exceeds its high one.
  value_ = std::clamp(value_, std::min(minValue, maxValue), std::max(minValue, maxValue));
  refresh();
}

float Slider::normalizedValue() const {
  // Equal limits give 0 instead of dividing by zero. A reversed range works: from 10 to 0, the
  // value 7.5 gives -2.5 / -10 = 0.25.
  return maxValue == minValue ? 0 : clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::setNormalizedValue(float t) {
  setValue(lerp(minValue, maxValue, clamp01(t)));
}

void Slider::setValue(float v) {
  // A NaN would pass through the clamp and, being unequal to itself, count as a change on every
  // call.
  if (!std::isfinite(v)) return;
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  if (wholeNumbers) v = std::round(v);
  if (v == value_) return;
  value_ = v;
  refresh();
  onChange.raise(v);
}

void Slider::pointerHeld(Vec2 canvas) {
  if (!isInteractable()) return;
  UiSystem* sys = ui();
  const UiNode* n = sys ? sys->node(object()) : nullptr;
  Affine2 inv;
  if (!n || !n->toCanvas.invert(inv)) return;
  // Brings the pointer into the slider's own space, undoing rotation and scale, so it compares
  // with min and max. With min.x -100 and max.x 100, p.x = 50 gives 150 / 200 = 0.75.
  Vec2 p = inv.apply(canvas);
  float w = n->max.x - n->min.x;
  if (w > 0) setNormalizedValue((p.x - n->min.x) / w);
}

void Slider::refresh() {
  float t = normalizedValue();
  if (fillRect) fillRect->anchorMax.x = t;
  // Both anchors move together so the handle shifts without being stretched.
  if (handleRect) handleRect->anchorMin.x = handleRect->anchorMax.x = t;
}

// --- InputField ------------------------------------------------------------

bool InputField::isFocused() const {
  UiSystem* sys = ui();
  return sys && sys->selected() == this && isInteractable();
}

std::string InputField::displayText() const {
  if (!password) return text;
  std::string out;
  for (std::size_t i = utf8Length(text); i > 0; --i) out += maskCharacter;
  return out;
}

void InputField::setText(std::string t) {
  // Cuts at a character boundary: a limit of 2 on "éab" gives byte offset 3 and keeps "éa".
  if (characterLimit > 0) t.resize(utf8Offset(t, static_cast<std::size_t>(characterLimit)));
  if (t == text) return;
  text = std::move(t);
  caret_ = text.size();
  onChange.raise(text);
}

void InputField::onCreate() {
  Selectable::onCreate();
  // Typed text such as "<b>" must appear as written, not act as a tag.
  if (textLabel) textLabel->richText = false;
  if (placeholder) placeholder->richText = false;
  caret_ = text.size();
  refreshLabels(false);
}

void InputField::onFrame() {
  Selectable::onFrame();
  bool focused = isFocused();
  if (focused && !wasFocused_) {
    focusTime_ = engine().time().unscaledTime;
    caret_ = text.size();
  }
  // Covers a field that loses the selection or stops being interactable during an edit.
  if (!focused && wasFocused_) onEndEdit.raise(text);
  wasFocused_ = focused;
  // text is public and may have been shortened directly; a caret beyond its end would make the
  // erase and insert below throw.
  if (caret_ > text.size()) caret_ = text.size();
  if (focused) {
    const InputState& in = engine().input();
    // Compared once after all edits, so a frame with several of them raises onChange at most once.
    std::string before = text;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: in "aé", from 3 to 1.
    // nextChar makes the same trip forward, from 1 to 3.
    auto prevChar = [&](std::size_t at) {
      while (at > 0 && (static_cast<unsigned char>(text[--at]) & 0xC0) == 0x80) {
      }
      return at;
    };
    auto nextChar = [&](std::size_t at) {
      if (at < text.size()) ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      return at;
    };
    if (in.keyPressed(Key::Backspace) && caret_ > 0) {
      std::size_t from = prevChar(caret_);
      text.erase(from, caret_ - from);
      caret_ = from;
    }
    if (in.keyPressed(Key::Delete) && caret_ < text.size())
      text.erase(caret_, nextChar(caret_) - caret_);
    if (in.keyPressed(Key::Left)) caret_ = prevChar(caret_);
    if (in.keyPressed(Key::Right)) caret_ = nextChar(caret_);
    if (in.keyPressed(Key::Home)) caret_ = 0;
    if (in.keyPressed(Key::End)) caret_ = text.size();
    // Control characters (a pasted line break, a tab) do not belong in one line.
    std::string typed;
    // The cast matters: where char is signed, bytes of multi-byte characters are negative and
    // would be dropped as control characters.
    for (char c : in.text())
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) typed += c;
    if (characterLimit > 0) {
      // The min keeps the unsigned subtraction from wrapping when the text already exceeds the
      // limit. A limit of 5 leaves room for 2 after 3 characters and for 0 after 7.
      std::size_t room = static_cast<std::size_t>(characterLimit) -
                         std::min<std::size_t>(characterLimit, utf8Length(text));
      typed.resize(utf8Offset(typed, room));
    }
    text.insert(caret_, typed);
    caret_ += typed.size();
    if (text != before) onChange.raise(text);
    if (in.keyPressed(Key::Return)) {
      if (UiSystem* sys = ui()) sys->select(nullptr);
      // Clearing wasFocused_ as well keeps the next frame from raising onEndEdit a second time.
      focused = wasFocused_ = false;
      onEndEdit.raise(text);
    }
  }
  refreshLabels(focused);
}

void InputField::refreshLabels(bool focused) {
  if (placeholder) placeholder->object().setShown(text.empty() && !focused);
  if (!textLabel) return;
  std::string shown = displayText();
  if (focused) {
    // The caret shows for the first half of each second since focus: on at 1.3, off at 1.7.
    bool caretOn = std::fmod(engine().time().unscaledTime - focusTime_, 1.0) < 0.5;
    std::size_t at = caret_;
    // caret_ counts bytes of the real text, so it is converted to a position among the masks:
    // after "é" it is 2, but one "*" precedes the caret.
    if (password) at = utf8Length(std::string_view(text).substr(0, caret_)) * maskCharacter.size();
    shown.insert(std::min(at, shown.size()), caretOn ? "|" : " ");
  }
  textLabel->text = std::move(shown);
}

// --- ScrollView ----------------------------------------------------------------

void ScrollView::onCreate() {
  if (!content) return;
  // With pivot and anchors at the top, a local y of 0 shows the top of the content and a larger y
  // moves it up.
  content->pivot.y = 1;
  content->anchorMin.y = content->anchorMax.y = 1;
}

float ScrollView::scrollRange() const {
  if (!content) return 0;
  const UiRect* own = getComponent<UiRect>();
  float viewH = own ? own->computedSize().y : 0;
  // Anchors together leave size.y as the height: 900 in a view of 600 gives a range of 300.
  // Anchors fully apart add the view's height from the last layout.
  float contentH = content->size.y + (content->anchorMax.y - content->anchorMin.y) * viewH;
  return std::max(0.0f, contentH - viewH);
}

float ScrollView::contentY() const {
  return content ? content->transform().localPosition().y : 0;
}

void ScrollView::moveContent(float y) {
  if (!content) return;
  float range = scrollRange();
  // Every move ends here, so the offset stays within 0 and the range; onLateFrame repeats it in
  // case the range has shrunk.
  y = std::isfinite(y) ? std::clamp(y, 0.0f, range) : 0;
  Vec3 p = content->transform().localPosition();
  if (p.y != y) content->transform().setLocalPosition({p.x, y, p.z});
}

float ScrollView::verticalNormalizedPosition() const {
  float range = scrollRange();
  // Content that fits counts as being at the top. With a range of 300, an offset of 75 gives 0.75.
  return range > 0 ? 1 - clamp01(contentY() / range) : 1;
}

void ScrollView::setVerticalNormalizedPosition(float v) {
  moveContent((1 - clamp01(v)) * scrollRange());
}

void ScrollView::drag(Vec2 delta) {
  moveContent(contentY() + delta.y);
}

void ScrollView::wheel(float amount) {
  // A positive amount moves toward the top: 1 step at 60 lowers the offset by 60.
  moveContent(contentY() - amount * scrollSensitivity);
}

}  // namespace lumora
