/*
 * Asks for the notification permission through the Permissions service and logs the answer.
 * onFirstFrame asks automatically while PermissionAskedKey is unset, and the manual path skips
 * that check. Both run through AskForNotificationPermission, whose callback picks one of the three
 * OnPermission methods.
 */
#include "notifications/notification_permission_requester.h"

#include "engine/engine.h"
#include "platform/services/consent_permissions.h"

namespace lumora {

void NotificationPermissionRequester::onFirstFrame() {
  if (engine().prefs().getInt(PermissionAskedKey, 0) == 0) AskForNotificationPermission(false);
}

void NotificationPermissionRequester::RequestNotificationPermissionManually() {
  engine().log().info("Manual notification permission request triggered.");
  AskForNotificationPermission(true);
}

void NotificationPermissionRequester::AskForNotificationPermission(bool isManualRequest) {
  PrefStore& prefs = engine().prefs();
  // Repeats the test of onFirstFrame because this method is public and may be called directly with
  // false.
  if (!isManualRequest && prefs.getInt(PermissionAskedKey, 0) == 1) {
    engine().log().info("Notification permission already asked.");
    return;
  }
  auto* permissions = engine().services().find<Permissions>();
  // A permission already held needs no dialog, even on a manual request.
  if (permissions && permissions->granted(kNotificationPermission)) {
    engine().log().info("Notification permission already granted.");
  } else if (permissions) {
    // The answer may come after this object is gone (a scene change while
    // the dialog is open).
    Ref<NotificationPermissionRequester> self(this);
    // The callback captures the Ref and not this, and get() gives null once the component is gone.
    permissions->request(kNotificationPermission, [self](PermissionResult result) {
      NotificationPermissionRequester* me = self.get();
      if (!me) return;
      switch (result) {
        case PermissionResult::Granted:
          me->OnPermissionGranted(kNotificationPermission);
          break;
        case PermissionResult::Denied:
          me->OnPermissionDenied(kNotificationPermission);
          break;
        case PermissionResult::DeniedForGood:
          me->OnPermissionDeniedAndDontAskAgain(kNotificationPermission);
          break;
      }
    });
  } else {
    engine().log().warning("No permission service: notifications stay as they are");
  }
  // Records that the question was asked, whatever the answer, and without waiting for it. It is
  // also recorded when the permission was already granted or no service exists. Manual requests
  // leave the flag alone.
  if (!isManualRequest) {
    prefs.setInt(PermissionAskedKey, 1);
    prefs.save();
  }
}

void NotificationPermissionRequester::OnPermissionGranted(const std::string& permission) {
  engine().log().info(permission + " granted.");
}

void NotificationPermissionRequester::OnPermissionDenied(const std::string& permission) {
  engine().log().info(permission + " denied.");
}

void NotificationPermissionRequester::OnPermissionDeniedAndDontAskAgain(
    const std::string& permission) {
  engine().log().info(permission + " denied and don't ask again.");
}

}  // namespace lumora
