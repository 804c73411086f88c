/*
 * Runs small interface components in an engine with one scene and checks their timing, text and
 * outgoing links. A test puts a builder in start and loads the scene, which calls that builder; it
 * then steps the clock by tenths of a second, so that fades and scales land on values worked out
 * by hand. Links and reachability go to recording and scripted services. The login state is
 * static, so the fixture clears it before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/camera2d.h"
#include "engine/engine.h"
#include "menus/interface_behaviours.h"
#include "online/backend_controller.h"
#include "platform/services/recording_links.h"
#include "platform/services/settings_reachability.h"

namespace lumora::testing {
namespace {

class InterfaceBehavioursTest : public ::testing::Test {
 protected:
  InterfaceBehavioursTest() : engine(options()), logs(engine.log()) {
    links = &engine.services().install<Links>(std::make_unique<RecordingLinks>(engine.log()));
    // The builder looks at start when the scene is loaded, not here, so a test can set it later.
    // With start unset the scene is simply empty.
    engine.buildTable().add(0, "Start", [this](Scene& s) {
      if (start) start(s);
    });
    BackendController::setLoggedIn(false);
  }
  ~InterfaceBehavioursTest() override { BackendController::setLoggedIn(false); }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  // Frames of a tenth of a second: the timings below are in tenths.
  void tenths(int n) {
    for (int i = 0; i < n; ++i) engine.frame(0.1);
  }
  template <class T>
  T* find(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    return o ? o->getComponent<T>() : nullptr;
  }

  std::function<void(Scene&)> start;
  Engine engine;
  LogCapture logs;
  RecordingLinks* links = nullptr;
};

TEST_F(InterfaceBehavioursTest, TheLoginImageFadesInAfterItsDelayAndStaysShownAtZeroWhenLoggedIn) {
  start = [](Scene& s) {
    SceneObject& hint = s.createObject("Hint");
    hint.addComponent<Image>();
    hint.addComponent<DelayedImageActivator>();
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto alpha = [this] { return find<GroupAlpha>("Hint")->alpha; };
  auto* image = find<DelayedImageActivator>("Hint");
  ASSERT_NE(image, nullptr);
  EXPECT_FLOAT_EQ(alpha(), 0);
  // 1.9 s is just short of the 2 s delay. The fade then takes 0.5 s: at 2.4 s it is 0.4 / 0.5 =
  // 0.8 of the way, and at 2.6 s it has stopped at 1.
  tenths(19);
  EXPECT_FLOAT_EQ(alpha(), 0);
  tenths(2);  // 2.1 s: a fifth of the way in
  EXPECT_NEAR(alpha(), 0.2f, 0.01f);
  tenths(3);
  EXPECT_NEAR(alpha(), 0.8f, 0.01f);
  tenths(2);
  EXPECT_FLOAT_EQ(alpha(), 1);

  // Logging in fades it out over half a second; it stays shown, at 0.
  BackendController::setLoggedIn(true);
  tenths(2);
  EXPECT_NEAR(alpha(), 0.6f, 0.01f);
  tenths(4);
  EXPECT_FLOAT_EQ(alpha(), 0);
  EXPECT_NE(engine.findObject("Hint"), nullptr);
  // The object is still shown at alpha 0, so it must also let presses through to what lies under
  // it.
  EXPECT_FALSE(find<GroupAlpha>("Hint")->blocksPresses);

  // Logging out brings it back after the delay.
  BackendController::setLoggedIn(false);
  tenths(19);
  EXPECT_FLOAT_EQ(alpha(), 0);
  tenths(8);
  EXPECT_FLOAT_EQ(alpha(), 1);
}

TEST_F(InterfaceBehavioursTest, ALoggedInPlayerNeverSeesItAndHidingDuringTheDelayCancelsTheFade) {
  BackendController::setLoggedIn(true);
  start = [](Scene& s) {
    SceneObject& hint = s.createObject("Hint");
    hint.addComponent<Image>();
    hint.addComponent<DelayedImageActivator>();
    s.createObject("NoImage").addComponent<DelayedImageActivator>();
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  EXPECT_TRUE(logs.contains(LogLevel::Error, "DelayedImageActivator requires an Image component!"));
  // Four seconds is well past the delay and fade of 2.5 s, so the zero comes from the login and
  // not from too short a wait.
  tenths(40);
  EXPECT_FLOAT_EQ(find<GroupAlpha>("Hint")->alpha, 0);
  EXPECT_NE(engine.findObject("Hint"), nullptr);

  BackendController::setLoggedIn(false);
  SceneObject* hint = engine.findObject("Hint");
  hint->setShown(false);
  hint->setShown(true);
  tenths(10);
  // Hidden 1 s into the delay and kept hidden for 3 s, longer than the rest of the delay and the
  // fade together. A fade that had survived the hiding would leave alpha above 0 when the object
  // is shown again.
  hint->setShown(false);  // during the delay
  tenths(30);
  hint->setShown(true);
  EXPECT_FLOAT_EQ(find<GroupAlpha>("Hint")->alpha, 0);
  EXPECT_TRUE(find<DelayedImageActivator>("Hint")->isActive);
}

TEST_F(InterfaceBehavioursTest, BreathingGoesOutAndInOverItsDurationAndStartsOverWhenShownAgain) {
  start = [](Scene& s) {
    s.createObject("Play").addComponent<BreathingAnimation>();
    s.createObject("Still").addComponent<BreathingAnimation>().duration = 0;
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto scale = [this] { return engine.findObject("Play")->transform().localScale().x; };
  EXPECT_FLOAT_EQ(scale(), 0.8f);
  // From 0.8 to 1.2 in 0.5 s is 0.08 a frame: three frames give 0.8 + 0.24 = 1.04 on the way out
  // and 1.2 - 0.24 = 0.96 on the way back.
  tenths(3);
  EXPECT_NEAR(scale(), 1.04f, 1e-4);
  tenths(2);
  EXPECT_FLOAT_EQ(scale(), 1.2f);  // ends exactly on the target
  tenths(3);
  EXPECT_NEAR(scale(), 0.96f, 1e-4);
  tenths(2);
  EXPECT_FLOAT_EQ(scale(), 0.8f);
  tenths(1);
  EXPECT_NEAR(scale(), 0.88f, 1e-4);  // the next breath

  SceneObject* play = engine.findObject("Play");
  tenths(2);
  play->setShown(false);
  play->setShown(true);
  EXPECT_FLOAT_EQ(scale(), 0.8f);
  tenths(1);
  EXPECT_NEAR(scale(), 0.88f, 1e-4);
  // A zero duration flips once a frame instead of hanging the frame.
  const float still = engine.findObject("Still")->transform().localScale().x;
  tenths(1);
  EXPECT_NE(engine.findObject("Still")->transform().localScale().x, still);
}

TEST_F(InterfaceBehavioursTest, TheTypewriterAddsWholeCharactersHoldsTheTextThenStartsOver) {
  start = [](Scene& s) {
    auto& t = s.createObject("Title").addComponent<SpinvaleTextAnimation>();
    t.slotText = &s.createObject("Text").addComponent<TextLabel>();
    // The text mixes characters of one, two and three bytes in UTF-8, so cutting it by bytes would
    // show broken characters in between. The letter delay is just under a frame, which adds one
    // character per frame.
    t.fullText = "Añ€!";
    t.letterDelay = 0.09f;
    t.animationInterval = 0.45f;
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto* text = find<TextLabel>("Text");
  std::vector<std::string> seen{text->text};
  for (int i = 0; i < 3; ++i) {
    tenths(1);
    seen.push_back(text->text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "Añ", "Añ€", "Añ€!"}));
  // Three letters, the last letter's delay and the hold come to 0.27 + 0.09 + 0.45 = 0.81 s. At
  // 0.8 s the full text still stands; the next frame, at 0.9 s, starts over.
  tenths(5);  // the last letter's delay and most of the hold
  EXPECT_EQ(text->text, "Añ€!");
  tenths(1);
  EXPECT_EQ(text->text, "A");

  // Set to anything but 1, the loop ends after its pass.
  find<SpinvaleTextAnimation>("Title")->i = 0;
  tenths(20);
  EXPECT_EQ(text->text, "Añ€!");
}

TEST_F(InterfaceBehavioursTest, TheNoConnectionPanelFollowsReachabilityAndQuitSaysWhy) {
  auto& net =
      engine.services().install<Reachability>(std::make_unique<ScriptedReachability>(false));
  start = [](Scene& s) {
    SceneObject& panel = s.createObject("NoConnection");
    s.createObject("Check").addComponent<Internet>().GO = &panel;
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  tenths(1);
  EXPECT_NE(engine.findObject("NoConnection"), nullptr);
  auto* internet = find<Internet>("Check");
  internet->Reconnect();
  EXPECT_NE(engine.findObject("NoConnection"), nullptr);
  net.setReachable(true);
  internet->Reconnect();
  EXPECT_EQ(engine.findObject("NoConnection"), nullptr);
  EXPECT_FALSE(engine.quitRequested());
  internet->QuitGame();
  EXPECT_TRUE(logs.contains(LogLevel::Info, "QuitGame called. Exiting the application..."));
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(InterfaceBehavioursTest, TheDeletionMailIsEscapedAndTheStoreLinksComeFromTheSettings) {
  start = [](Scene& s) {
    s.createObject("Mail").addComponent<EmailButton>();
    s.createObject("Stores").addComponent<LinkClick5>();
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto* mail = find<EmailButton>("Mail");
  mail->OpenEmailClient();
  mail->subject = "1+1 & more";
  // A bare & would end the subject field and a bare + can be read as a space, so both are escaped.
  // The link is built from the current subject, not from the one the component started with.
  EXPECT_EQ(mail->mailLink(),
            "mailto:support@lumora.example?subject=1%2B1%20%26%20more&body=Hi%2C%20please%20"
            "delete%20my%20account%20and%20all%20data%20for%20Lumora%20game%20linked%20to%20"
            "this%20e-mail%3A");
  find<LinkClick5>("Stores")->linkMoreGamesFunc();
  find<LinkClick5>("Stores")->linkMoreGamesHuaw();
  ASSERT_EQ(links->opened().size(), 3u);
  // The first 64 characters end right after &body, so the wording of the body is left open.
  EXPECT_EQ(links->opened()[0].substr(0, 64),
            "mailto:support@lumora.example?subject=Delete%20my%20account&body");
  EXPECT_EQ(links->opened()[1], engine.settings().storePageUrl);
  EXPECT_EQ(links->opened()[2], engine.settings().alternativeStorePageUrl);
}

TEST_F(InterfaceBehavioursTest, TheCornerObjectSitsInsideTheTopRightOfTheViewKeepingItsDepth) {
  engine.setScreenSize({1280, 720});
  start = [](Scene& s) {
    s.createObject("Camera").addComponent<Camera2D>().orthographicSize = 5;
    SceneObject& badge = s.createObject("Badge");
    badge.transform().setLocalPosition({0, 0, 3});
    badge.addComponent<PlaceAtCorner>();
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  tenths(1);
  const Vec3 p = engine.findObject("Badge")->transform().worldPosition();
  // An orthographic size of 5 is half the view's height, so half its width is 1280 / 720 * 5 =
  // 8.89. The object sits 1.4 in from the right edge and 1 down from the top: x 7.49, y 4.
  EXPECT_NEAR(p.x, 1280.0f / 720 * 5 - 1.4f, 1e-4);
  EXPECT_NEAR(p.y, 4.0f, 1e-4);
  EXPECT_FLOAT_EQ(p.z, 3);
}

}  // namespace
}  // namespace lumora::testing
