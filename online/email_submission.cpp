/*
 * Accepts an entry holding both an '@' and a '.', then saves "ShouldHide" as 1 and hides hide1;
 * onFirstFrame reads that flag, so the prompt stays hidden in later scenes and runs.
 */
#include "online/email_submission.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pref_store.h"
#include "engine/scene_object.h"

namespace lumora {

void EmailSubmission::onFirstFrame() {
  if (engine().prefs().getInt("ShouldHide", 0) == 1 && hide1) hide1->setShown(false);
}

void EmailSubmission::SubmitEmailWrapper() {
  std::string text = emailInput ? emailInput->text : std::string();
  if (text.find('@') == std::string::npos || text.find('.') == std::string::npos) {
    log().error("Invalid email format!");
    return;
  }
  engine().prefs().setInt("ShouldHide", 1);
  engine().prefs().save();
  if (hide1) hide1->setShown(false);
}

}  // namespace lumora
