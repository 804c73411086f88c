/*
 * Schedules the free-spin reminder where notifications are compiled in and a manager is live;
 * otherwise it logs and returns false.
 */
#include "wheel/spin_reminder.h"

#include "engine/engine.h"

#if defined(LUMORA_HAVE_NOTIFICATIONS)
#include "notifications/notification_manager.h"
#endif

namespace lumora::Tessaly {

bool remindOfFreeSpin(Engine& engine, int minutes) {
#if defined(LUMORA_HAVE_NOTIFICATIONS)
  // False here means no live manager, so control falls through to the log.
  if (remindThrough<NotificationManager>(minutes)) return true;
#else
  (void)minutes;
#endif
  engine.log().info(
      "Fortune wheel: no notification manager, the free spin reminder is not scheduled");
  return false;
}

}  // namespace lumora::Tessaly
