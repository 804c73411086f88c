#include "app/autoplay_notifications.h"

#include "app/autoplay.h"
#include "platform/services/consent_permissions.h"

namespace lumora {

void addNotificationScreens(Autoplay& bot) {
  // Answered as soon as it shows, outside the bot's choice of actions, so
  // that a seeded run plays the same path whether the question is asked.
  bot.addObserver([](Autoplay& b) {
    if (!b.shown(ConsentPermissions::kDialogName)) return;
    b.note("allow notifications");
    b.tap(ConsentPermissions::kAllowName);
  });
}

}  // namespace lumora
