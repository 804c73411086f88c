/*
 * Tests sound recipes and the playback state of sources, on an engine that has an AudioSystem
 * added and no window. The fixture builds clips of a chosen length and sources that hold them; a
 * test then moves time with engine.advance and reads isPlaying() and time(), so no sound has to be
 * heard. The durations are therefore plain sums that can be checked by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/audio/sound.h"
#include "engine/engine.h"

namespace lumora {
namespace {

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() : engine(options()), capture(engine.log()) {
    audio = &engine.addSystem(std::make_unique<AudioSystem>(engine, false));
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  static std::shared_ptr<const SoundClip> clipOf(double seconds) {
    auto c = std::make_shared<SoundClip>();
    // The product is cut to a whole number of samples. Their value, 100, does not matter here, as
    // the tests look at length and not at content.
    c->samples.assign(static_cast<std::size_t>(seconds * SoundClip::kSampleRate), 100);
    return c;
  }
  SoundSource& source(std::shared_ptr<const SoundClip> clip, bool loop = false,
                      bool playOnCreate = false) {
    SoundSource& s = engine.createObject("S").addComponent<SoundSource>();
    s.clip = std::move(clip);
    s.loop = loop;
    if (playOnCreate) s.play();
    return s;
  }
  // Stays above capture, since members are built in declaration order and capture takes this
  // engine's log.
  Engine engine;
  LogCapture capture;
  AudioSystem* audio;
};

TEST_F(SoundTest, EveryRecipeInTheAssetsMakesAClip) {
  const std::string folder = std::string(LUMORA_ASSET_DIR) + "/sounds";
  int recipes = 0;
  // Adds one for a .json file, so the comparison below fails when a recipe is skipped.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    recipes += entry.path().extension() == ".json";
  EXPECT_EQ(audio->loadRecipes(folder), recipes);
  for (const char* name :
       {"click", "coin", "reel_stop", "win", "big_win", "level_up", "bonus", "error"}) {
    auto clip = engine.resources().load<const SoundClip>(std::string("sounds/") + name);
    ASSERT_TRUE(clip) << name;
    EXPECT_GT(clip->length(), 0.02) << name;
    EXPECT_LT(clip->length(), 3) << name;
  }
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
}

TEST_F(SoundTest, BadRecipesAreRefusedWithAReason) {
  for (const char* recipe :
       {"", "[]", "{\"parts\": []}", "{\"parts\": [{\"kind\": \"boom\"}]}",
        "{\"parts\": [{\"kind\": \"tone\"}]}",
        "{\"parts\": [{\"kind\": \"tone\", \"frequency\": 440, \"seconds\": 99}]}",
        "{\"parts\": [{\"kind\": \"noise\", \"seconds\": -1}]}"}) {
    SoundClip clip;
    std::string error;
    EXPECT_FALSE(synthesizeClip(recipe, clip, error)) << recipe;
    EXPECT_FALSE(error.empty()) << recipe;
  }
}

TEST_F(SoundTest, PlayingTimeRunsWithFramesEvenWhenTheGameIsPaused) {
  SoundSource& s = source(clipOf(0.5), false, true);
  EXPECT_TRUE(s.isPlaying());
  engine.setTimeScale(0);
  engine.advance(0.3, 0.05);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.3, 1e-6);
  // 0.3 and 0.25 make 0.55 seconds, past the clip's 0.5, so it has ended and time() is back at
  // zero.
  engine.advance(0.25, 0.05);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0);

  s.loop = true;
  s.play();
  // 0.6 seconds on the 0.5 second loop wrap round once and leave 0.1.
  engine.advance(0.6, 0.05);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.1, 1e-6);
  s.stop();
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(SoundTest, OneShotsPlayOverTheClipAndEndOnTheirOwn) {
  SoundSource& s = source(clipOf(1.0));
  s.playOnce(clipOf(0.2));
  s.playOnce(clipOf(0.4));
  EXPECT_TRUE(s.isPlaying());
  EXPECT_EQ(s.time(), 0);  // the main clip is not playing
  // At 0.3 the 0.2 second shot is over and the 0.4 one still sounds; 0.45 is past both.
  engine.advance(0.3, 0.05);
  EXPECT_TRUE(s.isPlaying());
  engine.advance(0.15, 0.05);
  EXPECT_FALSE(s.isPlaying());
  s.playOnce(nullptr);  // nothing to play is no voice
  s.clip = nullptr;
  s.play();
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(SoundTest, AHiddenOrDisabledSourceStopsAndStaysSilent) {
  // The clip loops, so an end of playing below can come from the silencing alone.
  SoundSource& s = source(clipOf(1.0), true, true);
  SceneObject& parent = engine.createObject("Parent");
  s.object().setParent(&parent);
  struct Case {
    const char* how;
    std::function<void(bool)> silence;
  };
  for (const Case& c : {Case{"hidden", [&](bool on) { s.object().setShown(!on); }},
                        Case{"parent hidden", [&](bool on) { parent.setShown(!on); }},
                        Case{"disabled", [&](bool on) { s.setEnabled(!on); }}}) {
    s.play();
    s.playOnce(clipOf(0.5));
    ASSERT_TRUE(s.isPlaying()) << c.how;
    c.silence(true);
    EXPECT_FALSE(s.isPlaying()) << c.how;
    s.play();
    s.playOnce(clipOf(0.5));
    engine.advance(0.1, 0.05);
    EXPECT_FALSE(s.isPlaying()) << c.how;
    EXPECT_EQ(s.time(), 0) << c.how;
    c.silence(false);
    EXPECT_FALSE(s.isPlaying()) << c.how;  // shown again, it waits for play()
  }
}

}  // namespace
}  // namespace lumora
