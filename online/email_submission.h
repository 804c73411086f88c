#pragma once

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"

namespace lumora {

// An e-mail prompt that goes away for good once a plausible address was
// entered. The address itself is neither kept nor sent.
class EmailSubmission : public Component {
 public:
  Ref<InputField> emailInput;
  Ref<SceneObject> hide1;

  void onFirstFrame() override;
  void SubmitEmailWrapper();
};

}  // namespace lumora
