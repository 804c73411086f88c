/*
 * Checks that a permission is asked for in a dialog, answered by its buttons and remembered in a
 * file. ask files a request and collects its answers in a vector, and press raises a button's
 * event and runs a frame. open replaces the permissions object with a new one on the same file,
 * which plays the part of a restart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "platform/services/consent_permissions.h"

namespace lumora::testing {
namespace {

class ConsentPermissionsTest : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart. An old folder is removed first,
  // since a saved answer would decide the test.
  ConsentPermissionsTest()
      : dir(std::filesystem::temp_directory_path() /
            ("lumora-consent-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine.buildTable().add(0, "Startup", [](Scene&) {});
    engine.buildTable().add(1, "Game_Lobby", [](Scene&) {});
    engine.loadSceneNow(0);
    open();
  }
  ~ConsentPermissionsTest() override { std::filesystem::remove_all(dir); }

  void open() {
    // The new object is built before the old one is destroyed, so an answer must already be in the
    // file when it is given.
    permissions = std::make_unique<ConsentPermissions>(engine, dir / "permissions.json");
  }
  void ask(std::vector<PermissionResult>& into) {
    permissions->request(kNotificationPermission,
                         [&into](PermissionResult r) { into.push_back(r); });
  }
  // Presses a button of the dialog as the player would.
  void press(const char* name) {
    SceneObject* o = engine.findObject(name);
    ASSERT_NE(o, nullptr) << name;
    o->getComponent<Button>()->onPress.raise();
    engine.frame(1.0 / 60);
  }

  std::filesystem::path dir;
  Engine engine;
  // Declared after engine and so destroyed before it, as it holds a reference to the engine.
  std::unique_ptr<ConsentPermissions> permissions;
};

TEST_F(ConsentPermissionsTest, ASecondRequestJoinsTheOpenDialog) {
  std::vector<PermissionResult> first, second;
  ask(first);
  ask(second);
  engine.frame(1.0 / 60);
  int dialogs = 0;
  // The dialog belongs to the persistent scene, and each matching root adds 1 to the count.
  for (const auto& root : engine.persistentScene().roots())
    dialogs += root->name() == ConsentPermissions::kDialogName;
  EXPECT_EQ(dialogs, 1);
  // The dialog stays over scene changes.
  engine.loadSceneNow(1);
  // One press answers both requests, each through its own callback.
  press(ConsentPermissions::kAllowName);
  EXPECT_EQ(first, std::vector{PermissionResult::Granted});
  EXPECT_EQ(second, std::vector{PermissionResult::Granted});
  EXPECT_FALSE(permissions->dialogOpen());
  EXPECT_EQ(engine.findObject(ConsentPermissions::kDialogName), nullptr);
  EXPECT_TRUE(permissions->granted(kNotificationPermission));
}

TEST_F(ConsentPermissionsTest, TheSecondRefusalIsFinalAndAnswersOutliveTheRun) {
  std::vector<PermissionResult> answers;
  ask(answers);
  press(ConsentPermissions::kDenyName);
  // The first refusal survives the restart as Denied, which still allows one more question.
  open();
  EXPECT_EQ(permissions->answer(kNotificationPermission), PermissionResult::Denied);
  ask(answers);
  EXPECT_TRUE(permissions->dialogOpen());
  press(ConsentPermissions::kDenyName);
  open();
  // After the second refusal the request is answered at once with DeniedForGood and opens no
  // dialog.
  ask(answers);
  EXPECT_FALSE(permissions->dialogOpen());
  EXPECT_EQ(answers, (std::vector{PermissionResult::Denied, PermissionResult::DeniedForGood,
                                  PermissionResult::DeniedForGood}));
  EXPECT_FALSE(permissions->granted(kNotificationPermission));

  // What --permission notifications=ask does: the player is asked again.
  permissions->setAnswer(kNotificationPermission, std::nullopt);
  open();
  ask(answers);
  EXPECT_TRUE(permissions->dialogOpen());
}

}  // namespace
}  // namespace lumora::testing
