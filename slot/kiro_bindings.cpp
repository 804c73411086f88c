/*
 * Wraps scene objects as the plain callbacks KiroNumber expects, holding them by Ref and looking
 * them up at each call.
 */
#include "slot/kiro_bindings.h"

#include "engine/call_arg.h"
#include "engine/scene_object.h"

namespace Kiro {

KiroNumber::Label labelFor(lumora::TextLabel& label) {
  return [ref = lumora::Ref<lumora::TextLabel>(label)](const std::string& text) {
    if (lumora::TextLabel* l = ref.get()) l->setText(text);
  };
}

KiroNumber::EventTarget receiverFor(lumora::SceneObject& target) {
  return [ref = lumora::Ref<lumora::SceneObject>(target)](const std::string& function,
                                                          const std::any& parameter) {
    lumora::SceneObject* object = ref.get();
    if (!object) return;
    lumora::CallArg arg;
    // The pointer form of any_cast gives null on another type instead of throwing, so an empty or
    // unknown parameter falls through and a default CallArg is sent.
    if (const auto* call = std::any_cast<lumora::CallArg>(&parameter)) {
      arg = *call;
    } else if (const auto* obj = std::any_cast<lumora::Ref<lumora::SceneObject>>(&parameter)) {
      arg = *obj;
    }
    object->sendCall(function, arg);
  };
}

}  // namespace Kiro
