/*
 * Shows one shared message box and hands the player's answer back to whoever asked. The static
 * Show forwards to the live instance, whose open fills in the texts, swaps the stored callback and
 * lays out the buttons. A button press goes through Callback, which raises the answer and then
 * starts a delayed close; the back key goes straight to that close.
 */
#include "slotui/uisg_message.h"

#include "engine/engine.h"
#include "slot/kiro_util.h"
#include "slotui/kit_dialog.h"

namespace Kiro {

void UISGMessage::onCreate() {
  instance = this;
  if (buttonOk) buttonOk->onPress.add([this] { OnButtonOk(); });
  if (buttonCancel) buttonCancel->onPress.add([this] { OnButtonCancel(); });
  if (buttonExit) buttonExit->onPress.add([this] { OnButtonClose(); });
  object().setShown(false);
}

void UISGMessage::Show(const std::string& title, const std::string& info, MsgType type,
                       std::function<void(int)> _Callback) {
  // Without an instance the request is dropped and the callback is never called.
  if (instance) instance->open(title, info, type, std::move(_Callback));
}

void UISGMessage::open(const std::string& title, const std::string& info, MsgType type,
                       std::function<void(int)> callback) {
  // A box asked for again while the last one is closing stays open.
  if (hiding_) stopSequence(hiding_);
  openKitDialog(*this, nullptr);
  if (Title) Title->setText(title);
  if (Info) Info->setText(info);
  Type = type;
  // The earlier asker's callback is removed first, so the answer reaches the new one alone. An
  // empty callback is not added, since calling an empty std::function throws.
  ButtonCallback.removeAll();
  if (callback) ButtonCallback.add(std::move(callback));
  auto place = [](const lumora::Ref<lumora::Button>& b, bool shown, float x) {
    if (!b) return;
    b->object().setShown(shown);
    if (shown) b->transform().setLocalPosition({x, -120, 0});
  };
  switch (type) {
    case MsgType::OkCancel:
      place(buttonOk, true, -100);
      place(buttonCancel, true, 100);
      break;
    case MsgType::Ok:
      place(buttonOk, true, 0);
      place(buttonCancel, false, 0);
      break;
    // None and Max show neither button, which leaves buttonExit and the back key.
    default:
      place(buttonOk, false, 0);
      place(buttonCancel, false, 0);
      break;
  }
  if (Dialog && KiroUtil::instance)
    KiroUtil::instance->ImageScale(*Dialog, Dialog->color, 1.0f, 1.1f, 1.0f, 0.1f, 0.0f);
}

void UISGMessage::OnButtonOk() {
  kitClick();
  Callback(0);
}

void UISGMessage::OnButtonCancel() {
  kitClick();
  Callback(1);
}

void UISGMessage::OnButtonClose() {
  kitClick();
  Callback(-1);
}

void UISGMessage::Callback(int value) {
  ButtonCallback.raise(value);
  Hide();
}

void UISGMessage::Hide() {
  if (Dialog && KiroUtil::instance)
    KiroUtil::instance->ImageScale(*Dialog, Dialog->color, 1.0f, 1.1f, 1.0f, 0.1f, 0.0f);
  hiding_ = startSequence(hideAfterPop());
}

lumora::Sequence UISGMessage::hideAfterPop() {
  co_await lumora::seconds(0.1);
  closeKitDialog(*this);
}

void UISGMessage::onFrame() {
  if (takeBackKey(engine(), this)) Hide();
}

}  // namespace Kiro
