#pragma once

#include "engine/component.h"
#include "platform/services/notifications.h"

namespace lumora {

// Asks once, at the first start, for permission to show notifications; a
// settings button may ask again.
class NotificationPermissionRequester : public Component {
 public:
  static constexpr const char* PermissionAskedKey = "NotificationPermissionAsked";

  void RequestNotificationPermissionManually();
  void AskForNotificationPermission(bool isManualRequest);

  void OnPermissionGranted(const std::string& permission);
  void OnPermissionDenied(const std::string& permission);
  void OnPermissionDeniedAndDontAskAgain(const std::string& permission);

  void onFirstFrame() override;
};

}  // namespace lumora
