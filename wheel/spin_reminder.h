#pragma once

#include <type_traits>

#include "engine/ref.h"
#include "engine/scene_object.h"

namespace lumora {
class Engine;
}

namespace lumora::Tessaly {

// Minutes from a spin to the reminder that the next free spin is ready.
inline constexpr int kReminderMinutes = 60;

// Cancels the game's notifications and schedules the free-spin reminder
// minutes from now through the notification manager. A build or a run
// without one logs an info line and goes on; false then.
bool remindOfFreeSpin(Engine& engine, int minutes);

// The live manager held by a static instance (a Ref or a plain pointer).
template <class Manager>
Manager* liveManager(const Ref<Manager>& instance) {
  Manager* m = instance.get();
  return m && !m->object().isDestroyed() ? m : nullptr;
}
template <class Manager>
Manager* liveManager(Manager* instance) {
  return instance && !instance->object().isDestroyed() ? instance : nullptr;
}

// What the wheel asks of a notification manager: its static Instance,
// CancelAllNotifications() and ScheduleSpinReadyNotification(minutes).
template <class Manager>
bool remindThrough(int minutes) {
  Manager* manager = liveManager(Manager::Instance);
  if (!manager) return false;
  manager->CancelAllNotifications();
  manager->ScheduleSpinReadyNotification(minutes);
  return true;
}

}  // namespace lumora::Tessaly
