/*
 * Declares a message box with one shared instance: callers use the static Show, and the private
 * open and hideAfterPop do the showing and the delayed close.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ui/controls.h"

namespace Kiro {

// Decides which answer buttons open lays out; these numbers are not the answers passed to the
// callback.
enum class MsgType : std::int32_t { None = -1, Ok = 0, OkCancel = 1, Max = 2 };

// The kit's message box for questions and errors. Answers: 0 OK, 1 Cancel,
// -1 closed; the back key closes it without an answer.
class UISGMessage : public lumora::Component {
 public:
  static inline lumora::Ref<UISGMessage> instance;
  lumora::Ref<lumora::Image> Dialog;
  lumora::Ref<lumora::TextLabel> Title;
  lumora::Ref<lumora::TextLabel> Info;
  lumora::Ref<lumora::Button> buttonOk;
  lumora::Ref<lumora::Button> buttonCancel;
  lumora::Ref<lumora::Button> buttonExit;
  MsgType Type = MsgType::Ok;
  lumora::Event<int> ButtonCallback;

  static void Show(const std::string& title, const std::string& info, MsgType type,
                   std::function<void(int)> _Callback = {});

  void OnButtonOk();
  void OnButtonCancel();
  void OnButtonClose();
  void Callback(int value);
  void Hide();

  void onCreate() override;
  void onFrame() override;

 private:
  void open(const std::string& title, const std::string& info, MsgType type,
            std::function<void(int)> callback);
  lumora::Sequence hideAfterPop();
  // The delayed close in progress, kept so that open can stop it before it shuts a box shown
  // again.
  lumora::SequenceHandle hiding_;
};

}  // namespace Kiro
