#pragma once

#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "slot/kiro_number.h"

namespace lumora {
class SceneObject;
}

namespace Kiro {

// Points a number's label at a text label; a label destroyed meanwhile is skipped.
KiroNumber::Label labelFor(lumora::TextLabel& label);

// A receiver that calls the named method on every component of the object,
// with the parameter (a lumora::CallArg or a Ref<SceneObject>, else none).
// The engine logs an error when no component has the method.
KiroNumber::EventTarget receiverFor(lumora::SceneObject& target);

}  // namespace Kiro
