/*
 * Creates one object holding both components, so the requester stays across scenes with the
 * manager that keeps their shared object.
 */
#include "notifications/notification_managers.h"

#include "notifications/notification_manager.h"
#include "notifications/notification_permission_requester.h"

namespace lumora {

void addNotificationManagers(Scene& scene) {
  SceneObject& manager = scene.createObject("NotificationManager");
  manager.addComponent<NotificationManager>();
  manager.addComponent<NotificationPermissionRequester>();
}

}  // namespace lumora
