/*
 * Runs the sound, music, fullscreen and link settings inside a real engine, one frame at a time.
 * Each test assigns a scene builder to the fixture, may set stored preferences, loads the scene,
 * and then presses buttons or calls component methods. Results are read from the preferences, the
 * sources' mute, volume and enabled state, and which objects can still be found by name. The
 * static music flag and the static manager reference outlive an engine, so the fixture resets them
 * around tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/render/game_window.h"
#include "menus/settings_sound.h"
#include "platform/services/recording_links.h"

namespace lumora::testing {
namespace {

// A source with a second of silence.
SoundSource& source(Scene& s, const std::string& name, SceneObject* parent) {
  auto& src = s.createObject(name, parent).addComponent<SoundSource>();
  src.clip = std::make_shared<SoundClip>(SoundClip{"c", std::vector<std::int16_t>(44100)});
  return src;
}

// Both build table entries call whatever builder is assigned when the scene loads, so a test can
// swap the scene between two loads by assigning a new lambda.
class SettingsSoundTest : public ::testing::Test {
 protected:
  SettingsSoundTest() : engine(options()), logs(engine.log()) {
    engine.addSystem(std::make_unique<AudioSystem>(engine, false));
    // The services take ownership and install hands back the concrete type, so links stays a plain
    // observer through which a test reads what was opened or refused.
    links = &engine.services().install<Links>(std::make_unique<RecordingLinks>(engine.log()));
    engine.buildTable().add(0, "Start", [this](Scene& s) {
      // An unassigned builder gives an empty scene; calling an empty std::function would throw.
      if (start) start(s);
    });
    engine.buildTable().add(1, "Other", [this](Scene& s) {
      if (other) other(s);
    });
    musicnotdestroy::bgOn = 1;
  }
  ~SettingsSoundTest() override {
    // The destructor body runs before the members are destroyed, so the statics are put back while
    // the engine still exists.
    musicnotdestroy::bgOn = 1;
    SoundManager::instance.reset();
  }
  static EngineOptions options() {
    EngineOptions o;
    // The LogCapture still gets lines at this level; the test of the older switch counts them.
    o.logLevel = LogLevel::Off;
    return o;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  // Gives null when the name isn't found, which includes hidden objects: a component below a
  // hidden parent can be fetched this way only after that parent is shown.
  template <class T>
  T* find(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    return o ? o->getComponent<T>() : nullptr;
  }

  // Declared ahead of engine, so the builders are destroyed after it. logs comes after engine
  // because it is constructed from the engine's log.
  std::function<void(Scene&)> start, other;
  Engine engine;
  LogCapture logs;
  RecordingLinks* links = nullptr;
};

// "Sound" with a hidden child source, "Music" with one, the switches' faces.
void settingsScene(Scene& s) {
  // The fullscreen fields stay unset here, so tests using this scene also run the component
  // without them.
  SceneObject& sound = s.createObject("Sound");
  source(s, "Click", &sound);
  SceneObject& hidden = s.createObject("Later", &sound);
  hidden.setShown(false);
  source(s, "Hidden", &hidden);
  source(s, "Tune", &s.createObject("Music"));
  auto& m = s.createObject("Settings").addComponent<SettingsManager>();
  m.soundButton = &s.createObject("SoundButton").addComponent<Button>();
  m.soundImageOn = &s.createObject("SoundOn").addComponent<Image>();
  m.soundImageOff = &s.createObject("SoundOff").addComponent<Image>();
  m.musicButton = &s.createObject("MusicButton").addComponent<Button>();
  m.privacyPolicyButton = &s.createObject("Privacy").addComponent<Button>();
}

TEST_F(SettingsSoundTest, TheStoredSwitchesMuteTheirSourcesOnTheFirstFrameHiddenOnesIncluded) {
  // Only the sound key is stored. The missing music key must read as on, which is why Tune stays
  // audible below.
  engine.prefs().setInt("Sound", 0);
  start = [](Scene& s) { settingsScene(s); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  auto* m = find<SettingsManager>("Settings");
  EXPECT_FALSE(m->isSoundOn);
  EXPECT_TRUE(m->isMusicOn);
  EXPECT_TRUE(find<SoundSource>("Click")->mute);
  EXPECT_FALSE(find<SoundSource>("Tune")->mute);
  EXPECT_EQ(engine.findObject("SoundOn"), nullptr);
  EXPECT_NE(engine.findObject("SoundOff"), nullptr);
  // Reached through its parent, because engine.findObject skips hidden objects.
  SceneObject* later = engine.findObject("Sound")->findChild("Later");
  later->setShown(true);
  // No frame has run since Later was shown, so the mute must have been set while the source was
  // still hidden.
  EXPECT_TRUE(find<SoundSource>("Hidden")->mute);

  // The buttons are wired by the component itself; each press is stored.
  find<Button>("SoundButton")->press();
  EXPECT_EQ(engine.prefs().getInt("Sound"), 1);
  EXPECT_FALSE(find<SoundSource>("Click")->mute);
  EXPECT_FALSE(find<SoundSource>("Hidden")->mute);
  EXPECT_NE(engine.findObject("SoundOn"), nullptr);
  find<Button>("MusicButton")->press();
  // The default of 1 makes a missing key fail the check: only a stored 0 passes.
  EXPECT_EQ(engine.prefs().getInt("Music", 1), 0);
  EXPECT_TRUE(find<SoundSource>("Tune")->mute);
  EXPECT_FALSE(find<SoundSource>("Click")->mute);
}

// A window that switches at once.
class FakeScreenMode : public ScreenMode {
 public:
  bool on = false;
  // Counts calls, so that a press which switched there and back would show up as 2 instead of 1.
  int switches = 0;
  bool fullscreen() const override { return on; }
  void setFullscreen(bool v) override {
    on = v;
    ++switches;
  }
};

void fullscreenSwitch(Scene& s) {
  auto& m = s.createObject("Settings").addComponent<SettingsManager>();
  m.fullscreenButton = &s.createObject("FullscreenButton").addComponent<Button>();
  m.fullscreenImageOn = &s.createObject("FullscreenOn").addComponent<Image>();
  m.fullscreenImageOff = &s.createObject("FullscreenOff").addComponent<Image>();
}

TEST_F(SettingsSoundTest, TheFullscreenSwitchFollowsTheWindowEitherWayAndHidesWithoutOne) {
  auto& mode = engine.services().install<ScreenMode>(std::make_unique<FakeScreenMode>());
  start = [](Scene& s) { fullscreenSwitch(s); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  // Hidden and absent objects look the same to this helper: both give false.
  auto shown = [&](const char* name) { return engine.findObject(name) != nullptr; };
  EXPECT_TRUE(shown("FullscreenButton"));
  EXPECT_TRUE(shown("FullscreenOff"));
  EXPECT_FALSE(shown("FullscreenOn"));
  find<Button>("FullscreenButton")->press();
  step();
  EXPECT_TRUE(mode.on);
  EXPECT_EQ(mode.switches, 1);
  EXPECT_TRUE(shown("FullscreenOn"));
  EXPECT_FALSE(shown("FullscreenOff"));
  // F11 switches the window behind the panel's back: the faces follow.
  mode.on = false;
  step();
  EXPECT_FALSE(shown("FullscreenOn"));
  EXPECT_TRUE(shown("FullscreenOff"));

  // The services own the object behind mode, so nothing below reads that reference. The scene is
  // loaded again to give a new panel that finds no window mode from the start.
  engine.services().remove<ScreenMode>();
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  EXPECT_FALSE(shown("FullscreenButton"));
}

TEST_F(SettingsSoundTest, ThePrivacyAndTermsLinksComeFromTheSettingsAndOnlyWebLinksOpen) {
  engine.settings().termsUrl = "https://example.org/terms";
  start = [](Scene& s) { settingsScene(s); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  find<Button>("Privacy")->press();
  auto* m = find<SettingsManager>("Settings");
  m->OpenTerms();
  m->privacyPolicyUrl = "javascript:alert(1)";
  m->OpenPrivacyPolicy();
  // Three requests were made: two are opened in order and the script link is only counted as
  // refused.
  ASSERT_EQ(links->opened().size(), 2u);
  EXPECT_EQ(links->opened()[0], engine.settings().privacyPolicyUrl);
  EXPECT_EQ(links->opened()[1], "https://example.org/terms");
  EXPECT_EQ(links->refused(), 1);
}

TEST_F(SettingsSoundTest, TheOlderSwitchSharesTheSoundKeyWithTheSettingsPanelAndSaysHOncePerPress) {
  struct Case {
    // The stored key and the editor value run in opposite directions: a stored 0 means silent,
    // while an editor value of 1 means silent. A stored key wins over the editor value, as in the
    // third case, where 0 in both gives silence.
    const char* name;
    int stored;  // -1: no key
    int editorValue;
    bool silent;
  };
  for (const Case& c :
       {Case{"no key keeps the editor value", -1, 1, true},
        Case{"no key, editor off", -1, 0, false}, Case{"the panel turned sound off", 0, 0, true},
        Case{"the panel left sound on", 1, 1, false}}) {
    SCOPED_TRACE(c.name);
    // Without this, a key left by an earlier case could take the place of the missing one.
    engine.prefs().deleteAll();
    if (c.stored >= 0) engine.prefs().setInt("Sound", c.stored);
    // The builder holds a reference to the loop's case, so it may run only during that pass;
    // nothing loads this scene after the loop.
    start = [&c](Scene& s) {
      auto& sc = s.createObject("Switch").addComponent<Soundcontroller>();
      sc.soundcontrol = c.editorValue;
      sc.soundimageOn = &s.createObject("On");
      sc.soundimageOff = &s.createObject("Off");
      sc.sounds = &s.createObject("Effects");
    };
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    step();
    // The image in soundimageOn is the one shown while silent, the reverse of the effects object.
    EXPECT_EQ(engine.findObject("On") != nullptr, c.silent);
    EXPECT_EQ(engine.findObject("Off") != nullptr, !c.silent);
    EXPECT_EQ(engine.findObject("Effects") != nullptr, !c.silent);
    EXPECT_EQ(musicnotdestroy::bgOn, c.silent ? 0 : 1);
  }
  // Taken before the presses, so lines logged while loading the four scenes are not counted.
  const int before = static_cast<int>(logs.lines().size());
  auto* sc = find<Soundcontroller>("Switch");
  // The last case left the sound on, so this press silences and the next restores. No frame is
  // stepped between them: the switch acts within the call.
  sc->soundOnOff();
  EXPECT_EQ(musicnotdestroy::bgOn, 0);
  EXPECT_EQ(engine.prefs().getInt("Sound"), 0);  // silent: the panel reads sound off
  EXPECT_EQ(engine.findObject("Effects"), nullptr);
  sc->soundOnOff();
  EXPECT_EQ(musicnotdestroy::bgOn, 1);
  EXPECT_EQ(engine.prefs().getInt("Sound"), 1);
  EXPECT_NE(engine.findObject("Effects"), nullptr);
  int hs = 0;
  const auto lines = logs.lines();
  for (std::size_t i = before; i < lines.size(); ++i) hs += lines[i].text == "h";
  EXPECT_EQ(hs, 2);
}

void musicHolder(Scene& s) {
  SceneObject& holder = s.createObject("Music");
  // The source is a child of the holder, so it stays alive along with the holder when another
  // scene loads.
  SoundSource& src = source(s, "Loop", &holder);
  src.loop = true;
  holder.addComponent<musicnotdestroy>().bgmusic = &src;
}

TEST_F(SettingsSoundTest, ASecondMusicHolderDiesWhileTheFirstPlaysOnAndBgOnSetsItsVolume) {
  start = [](Scene& s) { musicHolder(s); };
  other = [](Scene& s) { s.createObject("Elsewhere"); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step(2);
  SoundSource* music = find<SoundSource>("Loop");
  ASSERT_TRUE(music->isPlaying());
  EXPECT_FLOAT_EQ(music->volume, 0.6f);
  // A Ref tests false once its object is gone, which a raw pointer could not tell after the scene
  // changes.
  Ref<SoundSource> first = music;

  engine.loadScene(1);
  step(30);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isPlaying());
  engine.loadScene(0);  // the first scene again: a second holder
  step();
  const double at = first->time();
  step(2);
  ASSERT_TRUE(first);
  EXPECT_EQ(engine.findComponents<musicnotdestroy>().size(), 1u);
  EXPECT_TRUE(first->isPlaying());
  EXPECT_GT(first->time(), at);  // not restarted
  // About 33 frames of 1/60 s have passed, some 0.55 s, so a position above 0.5 rules out a
  // restart at either scene change. The one-second clip has not wrapped yet either.
  EXPECT_GT(at, 0.5);

  musicnotdestroy::bgOn = 0;
  step();
  EXPECT_FLOAT_EQ(first->volume, 0.0f);
  // A scene looping its own music turns the holder down meanwhile.
  musicnotdestroy::bgOn = 1;
  other = [](Scene& s) {
    SoundSource& own = source(s, "OwnMusic", nullptr);
    own.loop = true;
    own.playOnCreate = true;
  };
  engine.loadScene(1);
  step(2);
  EXPECT_FLOAT_EQ(first->volume, 0.0f);
  // With the scene's own loop stopped, one frame is enough for the holder to return to 0.6.
  find<SoundSource>("OwnMusic")->stop();
  step();
  EXPECT_FLOAT_EQ(first->volume, 0.6f);
}

TEST_F(SettingsSoundTest, TheMiniGameMusicHolderStartsDisabledWithoutTheKeyAndSwapsItsIcons) {
  start = [](Scene& s) {
    auto& m = s.createObject("Manager").addComponent<SoundManager>();
    m.musicSource = &source(s, "Music", nullptr);
    m.Winmusicsoure = &source(s, "Win", nullptr);
    m.losemusicsource = &source(s, "Lose", nullptr);
    for (int i = 0; i < 8; ++i) {
      m.soundIcons.emplace_back(s.createObject("SoundIcon" + std::to_string(i)));
      SceneObject& mute = s.createObject("MuteIcon" + std::to_string(i));
      // Icons start in the audible state: sound icons shown, mute icons hidden.
      mute.setShown(false);
      m.MuteIcons.emplace_back(mute);
    }
    for (int i = 0; i < 5; ++i)
      m.sounds.push_back(std::make_shared<SoundClip>(SoundClip{std::to_string(i), {}}));
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  auto* m = find<SoundManager>("Manager");
  EXPECT_EQ(SoundManager::instance.get(), m);
  EXPECT_FALSE(m->musicSource->enabled());
  EXPECT_FALSE(m->Winmusicsoure->enabled());
  EXPECT_FALSE(m->losemusicsource->enabled());

  m->MuteSound();
  EXPECT_TRUE(m->musicSource->mute);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Muting swaps only icons 4 to 7: those sound icons vanish and their mute icons appear, while
    // 0 to 3 keep their starting state.
    EXPECT_EQ(engine.findObject("SoundIcon" + std::to_string(i)) != nullptr, i < 4);
    EXPECT_EQ(engine.findObject("MuteIcon" + std::to_string(i)) != nullptr, i >= 4);
  }
  m->PlaySound();
  EXPECT_FALSE(m->musicSource->mute);
  EXPECT_NE(engine.findObject("SoundIcon5"), nullptr);
  m->Game3DicesSound();
  EXPECT_EQ(m->musicSource->clip->name, "3");

  // This lowercase key is separate from the "Sound" key of the settings panel.
  engine.prefs().setInt("sound", 1);
  // Dropped so that the reloaded scene's manager does not meet the earlier one as the current
  // instance.
  SoundManager::instance.reset();
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  EXPECT_TRUE(find<SoundManager>("Manager")->musicSource->enabled());
}

}  // namespace
}  // namespace lumora::testing
