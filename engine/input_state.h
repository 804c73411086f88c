#pragma once

#include <array>
#include <string>

#include "engine/math.h"

namespace lumora {

// Keys the game asks about. Letters are their lowercase ASCII codes.
enum class Key : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Delete = 127,
  Left = 256,
  Right,
  Up,
  Down,
  Home,
  End,
  Count
};

inline Key letterKey(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return static_cast<Key>(c);
}

// This frame's input: the window writes it at the start of the frame, a test
// or the autoplay bot between frames; components and systems read it. The
// engine clears what was pressed at the end of each frame. The mouse is
// the one touch. Positions are in picture pixels (the 16:9 part of the
// window the game is drawn into, Engine::screenSize()), y down.
class InputState {
 public:
  // --- read -------------------------------------------------------------
  Vec2 pointer() const { return pointer_; }
  bool pointerHeld() const { return held_; }
  bool pointerPressedThisFrame() const { return pressed_; }
  bool pointerReleasedThisFrame() const { return released_; }
  float wheel() const { return wheel_; }
  bool keyPressed(Key k) const { return index(k) >= 0 && pressedKeys_[index(k)]; }
  bool keyHeld(Key k) const { return index(k) >= 0 && heldKeys_[index(k)]; }
  // The back key of a phone is Escape here.
  bool backPressed() const { return keyPressed(Key::Escape); }
  const std::string& text() const { return text_; }

  // --- write ----------------------------------------------------------
  void movePointer(Vec2 p) { pointer_ = p; }
  void pressPointer(Vec2 p) {
    pointer_ = p;
    held_ = pressed_ = true;
  }
  void releasePointer(Vec2 p) {
    pointer_ = p;
    held_ = false;
    released_ = true;
  }
  void scroll(float amount) { wheel_ += amount; }
  void pressKey(Key k) {
    if (index(k) < 0) return;
    pressedKeys_[index(k)] = heldKeys_[index(k)] = true;
  }
  void releaseKey(Key k) {
    if (index(k) >= 0) heldKeys_[index(k)] = false;
  }
  void typeText(const std::string& utf8) { text_ += utf8; }

  // What was pressed belongs to one frame only.
  void beginFrame() {
    pressed_ = released_ = false;
    wheel_ = 0;
    pressedKeys_.fill(false);
    text_.clear();
  }

 private:
  static int index(Key k) {
    int i = static_cast<int>(k);
    return i > 0 && i < static_cast<int>(Key::Count) ? i : -1;
  }
  Vec2 pointer_;
  bool held_ = false, pressed_ = false, released_ = false;
  float wheel_ = 0;
  std::array<bool, static_cast<int>(Key::Count)> pressedKeys_{};
  std::array<bool, static_cast<int>(Key::Count)> heldKeys_{};
  std::string text_;
};

}  // namespace lumora
