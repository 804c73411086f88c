#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "platform/services/notifications.h"

namespace lumora {

class Engine;
class SceneObject;

// The permission the game's notifications need.
inline constexpr const char* kNotificationPermission = "android.permission.POST_NOTIFICATIONS";

// Permissions on a desktop, where no operating system asks for the game: an
// in-game consent dialog in the persistent scene does (Allow / Don't allow).
// A second refusal is final. Answers are kept in a file of the data folder.
class ConsentPermissions final : public Permissions {
 public:
  // An empty file keeps the answers in memory.
  ConsentPermissions(Engine& engine, std::filesystem::path file);

  bool granted(const std::string& permission) const override;
  // A request while the dialog is open joins it: one dialog, every caller
  // hears its answer.
  void request(const std::string& permission, std::function<void(PermissionResult)> done) override;

  // Sets the kept answer (nothing: ask again), as --permission does.
  void setAnswer(const std::string& permission, std::optional<PermissionResult> answer);
  std::optional<PermissionResult> answer(const std::string& permission) const;
  bool dialogOpen() const;

  // Object names of the dialog, for scripts and tests.
  static constexpr const char* kDialogName = "NotificationConsent";
  static constexpr const char* kAllowName = "ConsentAllow";
  static constexpr const char* kDenyName = "ConsentDeny";

 private:
  void openDialog(const std::string& permission);
  void answered(bool allowed);
  void load();
  void save() const;

  Engine& engine_;
  std::filesystem::path file_;
  std::map<std::string, PermissionResult> answers_;
  Ref<SceneObject> dialog_;
  std::string asking_;
  std::vector<std::function<void(PermissionResult)>> waiting_;
};

}  // namespace lumora
