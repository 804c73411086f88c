/*
 * Exercises the slot kit's settings, object pool, audio, effects, counters and reels inside a real
 * engine that has no window. Each test hands a builder function to the fixture, which loads a
 * scene with it and steps a frame; the test then drives time by hand and checks component state,
 * stored preferences or captured log lines. Much of the kit's state is static, so the fixture
 * resets it before the engine is used. A derived fixture adds a slot machine read from the sample
 * file, with templates registered beforehand.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_bindings.h"
#include "slot/kiro_object_pool.h"
#include "slot/kiro_setting.h"
#include "slot/kiro_util.h"
#include "slot/machine_file.h"
#include "slot/slot_game.h"

namespace Kiro {
namespace {

using lumora::SceneObject;

// An engine without a window and a scene made by each test; the kit's
// statics start from their defaults.
class Kit : public ::testing::Test {
 protected:
  // Static values outlive the engine of one test and would leak into the next, so they are set
  // again here. The pool pointer is cleared for the same reason: the pool it named belonged to an
  // engine that is gone.
  Kit() : engine(options()), capture(engine.log()) {
    KiroSetting::MusicVolume = 100;
    KiroSetting::SoundVolume = 100;
    KiroSetting::bFirstRun = false;
    KiroSetting::StageRunCount = 0;
    KiroSetting::ShowInstruction = 100;
    KiroObjectPool::_instance.reset();
    // The entry looks up builder when the scene loads, not now, so build can set it later. It
    // captures this, which ties the entry to the fixture's lifetime.
    engine.buildTable().add(100, "KitTest", [this](lumora::Scene& s) { builder(s); });
  }
  // Static because it is called while the members are still being constructed. The fixed seed
  // makes random draws repeat from run to run.
  static lumora::EngineOptions options() {
    lumora::EngineOptions o;
    o.logLevel = lumora::LogLevel::Off;
    o.seed = 3;
    return o;
  }
  // The frame after loading gives new components their first update before a test looks at them. A
  // failed ASSERT_TRUE returns from this function only; the calling test goes on.
  void build(std::function<void(lumora::Scene&)> b) {
    builder = std::move(b);
    ASSERT_TRUE(engine.loadSceneNow("KitTest"));
    engine.frame(1.0 / 60);
  }
  // Makes the smallest usable template, a root with an Image, and registers it under its name. The
  // returned pointer is also the key tests use to look into the pool's map.
  std::shared_ptr<lumora::Template> symbolTemplate(const std::string& name) {
    auto t = std::make_shared<lumora::Template>();
    t->name = name;
    t->build = [](SceneObject& root) { root.addComponent<lumora::Image>(); };
    engine.resources().add<lumora::Template>(name, t);
    return t;
  }

  // Declared before engine and so destroyed after it: the engine's scene table holds a lambda that
  // refers to this member.
  std::function<void(lumora::Scene&)> builder;
  lumora::Engine engine;
  lumora::LogCapture capture;
};

// The preferences start empty, which is what makes this a first run. The fallback of -1 in each
// getInt separates a value that was written from a key that is absent.
TEST_F(Kit, SettingsOnFirstRunAreWrittenWithTheirDefaults) {
  build([](lumora::Scene& s) { s.createObject("Settings").addComponent<KiroSetting>(); });
  lumora::PrefStore& prefs = engine.prefs();
  EXPECT_TRUE(KiroSetting::bFirstRun);
  EXPECT_EQ(prefs.getInt("MusicVolume", -1), 100);
  EXPECT_EQ(prefs.getInt("SoundVolume", -1), 100);
  EXPECT_EQ(prefs.getInt("StageRunCount", -1), 0);
  EXPECT_EQ(prefs.getInt("ShowInstruction", -1), 100);
  EXPECT_EQ(KiroSetting::Gold.ToString(), "1,000");
  EXPECT_FALSE(prefs.hasKey("Credit")) << "the kit never writes the gold";
}

// Stored values differ from the fixture's resets where it matters: 0 for the music volume against
// 100, and 4 for the run count against 0. A load that did nothing would therefore fail.
TEST_F(Kit, StoredSettingsAndCreditAreRead) {
  engine.prefs().setInt("MusicVolume", 0);
  engine.prefs().setInt("SoundVolume", 100);
  engine.prefs().setInt("StageRunCount", 4);
  engine.prefs().setInt("ShowInstruction", 0);
  engine.prefs().setFloat("Credit", 2500.25f);
  lumora::TextLabel* label = nullptr;
  build([&](lumora::Scene& s) {
    s.createObject("Settings").addComponent<KiroSetting>();
    label = &s.createObject("GoldText").addComponent<lumora::TextLabel>();
  });
  EXPECT_FALSE(KiroSetting::bFirstRun);
  EXPECT_EQ(KiroSetting::MusicVolume, 0);
  EXPECT_EQ(KiroSetting::StageRunCount, 4);
  KiroSetting::Gold.AddUIText(labelFor(*label));
  // The gold counts towards its loaded value instead of jumping, so it is still in motion here and
  // at rest after the advance. The label drops the fraction and shows 2,500 while the number keeps
  // 2500.25.
  EXPECT_TRUE(KiroSetting::Gold.InChange());
  engine.advance(3);
  EXPECT_FALSE(KiroSetting::Gold.InChange());
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Current(), 2500.25f);
  EXPECT_EQ(label->text, "2,500");

  // An int "Credit", as the rest of the game writes it, reads as the number.
  engine.prefs().setInt("Credit", 700);
  // Loading again replaces the float with an int under the same key. Target is checked rather than
  // Current because the count has only just begun to move.
  KiroSetting::instance->Load();
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 700);
}

// The new volume is set directly on the static, so only the component's own teardown can have
// stored it. The frame lets the destruction take effect.
TEST_F(Kit, SettingsAreSavedWhenTheComponentGoes) {
  build([](lumora::Scene& s) { s.createObject("Settings").addComponent<KiroSetting>(); });
  KiroSetting::SoundVolume = 0;
  KiroSetting::instance->object().destroy();
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.prefs().getInt("SoundVolume", -1), 0);
}

// Twenty copies are prepared and 25 are asked for, so the list runs dry and the last five are
// cloned on demand. The log line counts just those five.
TEST_F(Kit, ThePoolHandsOutPreparedCopiesFirst) {
  auto tmpl = symbolTemplate("Cherry");
  build([&](lumora::Scene& s) {
    s.createObject("Pool").addComponent<KiroObjectPool>().Pools.push_back({tmpl, 20});
  });
  KiroObjectPool& pool = KiroObjectPool::instance(engine);
  ASSERT_EQ(pool.pooledObjects[tmpl].size(), 20u);
  EXPECT_FALSE(pool.pooledObjects[tmpl].front()->shownSelf()) << "idle copies start hidden";

  SceneObject& parent = engine.createObject("Parent");
  std::vector<SceneObject*> spawned;
  for (int i = 0; i < 25; ++i)
    spawned.push_back(KiroObjectPool::Spawn(engine, tmpl, &parent, {1, 2, 0}, {0, 0, 90}));
  EXPECT_EQ(pool.pooledObjects[tmpl].size(), 0u);
  EXPECT_EQ(pool.spawnedObjects.size(), 25u);
  int logged = 0;
  for (const auto& line : capture.lines()) logged += line.text == "SpawnInstantiate:Cherry";
  EXPECT_EQ(logged, 5);
  for (SceneObject* obj : spawned) {
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->parent(), &parent);
    EXPECT_TRUE(obj->shownSelf());
    EXPECT_EQ(obj->transform().localPosition(), (lumora::Vec3{1, 2, 0}));
  }

  // Clones made on demand join the prepared ones, so the idle list ends at 25 and not 20.
  // Returning the first object again, this time with its template named, must not add a second
  // entry, or two later users could receive the same object.
  for (SceneObject* obj : spawned) KiroObjectPool::Unspawn(engine, *obj);
  KiroObjectPool::Unspawn(engine, *spawned[0], tmpl);
  EXPECT_EQ(pool.pooledObjects[tmpl].size(), 25u) << "a copy returned twice is kept once";
  EXPECT_TRUE(pool.spawnedObjects.empty());
  EXPECT_FALSE(spawned[3]->shownSelf());
  EXPECT_EQ(spawned[3]->parent(), &pool.object());
  // Idle copies are hidden, placed under the pool object and parked far away, so all three must be
  // undone when a copy is handed out again.
  EXPECT_EQ(spawned[3]->transform().worldPosition(), (lumora::Vec3{10000, 10000, 10000}));
}

// No pool exists in this empty scene, so the first Spawn has to create one. Plum is not among its
// templates, so the copy is a plain clone that Unspawn destroys instead of keeping.
TEST_F(Kit, ThePoolClonesUnknownTemplatesAndDestroysWhatItDidNotHandOut) {
  auto tmpl = symbolTemplate("Plum");
  build([](lumora::Scene&) {});
  SceneObject* obj = KiroObjectPool::Spawn(engine, tmpl);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(capture.contains("SpawnInstantiate2:Plum"));
  EXPECT_EQ(engine.findObject("ObjectPool")->getComponent<KiroObjectPool>(),
            &KiroObjectPool::instance(engine))
      << "a pool is made when none exists";
  // The weak reference tells whether the object is gone without touching freed memory. It turns
  // false after the frame that follows Unspawn.
  lumora::Ref<SceneObject> ref(obj);
  KiroObjectPool::Unspawn(engine, *obj);
  engine.frame(1.0 / 60);
  EXPECT_FALSE(ref);
  EXPECT_EQ(KiroObjectPool::Spawn(engine, nullptr), nullptr);
}

// Reels hand their symbols to the scene, which frees them when it goes: the
// pool must not keep an entry for each copy ever handed out.
TEST_F(Kit, ThePoolForgetsCopiesFreedWithTheirScene) {
  auto tmpl = symbolTemplate("Pear");
  build([&](lumora::Scene& s) {
    s.createObject("Pool").addComponent<KiroObjectPool>().Pools.push_back({tmpl, 5});
  });
  KiroObjectPool& pool = KiroObjectPool::instance(engine);
  for (int visit = 0; visit < 50; ++visit) {
    SceneObject& reel = engine.createObject("Reel");
    for (int i = 0; i < 10; ++i) ASSERT_NE(KiroObjectPool::Spawn(engine, tmpl, &reel), nullptr);
    reel.destroy();
    engine.frame(1.0 / 60);
    // Objects that stay take the freed copies' addresses, as a game's do.
    for (int i = 0; i < 10; ++i) engine.createObject("Other");
  }
  // The limit is well above the ten live copies, which leaves the pool free to drop dead entries
  // in batches instead of at once. Growth with the number of visits would reach 500 and fail.
  EXPECT_LT(pool.spawnedObjects.size(), 100u) << "500 copies handed out, at most 10 alive";

  // After stale entries have piled up, 70 live copies must still be recognised and come back
  // exactly once each. The last loop checks that none of the kept references points to a destroyed
  // object.
  SceneObject& reel = engine.createObject("Reel");
  std::vector<SceneObject*> live;
  for (int i = 0; i < 70; ++i) live.push_back(KiroObjectPool::Spawn(engine, tmpl, &reel));
  for (SceneObject* obj : live) KiroObjectPool::Unspawn(engine, *obj);
  engine.frame(1.0 / 60);
  EXPECT_EQ(pool.pooledObjects[tmpl].size(), 70u) << "copies still out are returned to the pool";
  for (const auto& ref : pool.pooledObjects[tmpl]) EXPECT_TRUE(ref);
}

// Players form a queue: the one at the front plays and moves to the back. Comparing front and back
// before and after a call thus shows whether a player was taken, with no need to listen to output.
TEST_F(Kit, SoundsUseThePlayersInTurnAndNoneWhenSoundIsOff) {
  auto clip = std::make_shared<lumora::SoundClip>();
  clip->samples.assign(44100, 100);
  KiroAudioManager* audio = nullptr;
  build([&](lumora::Scene& s) {
    audio = &s.createObject("Audio").addComponent<KiroAudioManager>();
    audio->audioClip = {clip, clip, clip, clip};
  });
  ASSERT_EQ(audio->AudioSourcePool.size(), 100u);
  lumora::SoundSource* first = audio->AudioSourcePool.front().get();
  KiroSetting::SoundVolume = 0;
  audio->SoundPlay(2);
  EXPECT_EQ(audio->AudioSourcePool.front().get(), first) << "no player taken";
  KiroSetting::SoundVolume = 100;
  audio->SoundPlay(2);
  EXPECT_EQ(audio->AudioSourcePool.back().get(), first);
  // There are four clips, so index 9 is out of range. It must log an error and leave the queue as
  // it was.
  audio->SoundPlay(9);
  EXPECT_TRUE(capture.contains(lumora::LogLevel::Error, "no sound clip 9"));
  EXPECT_EQ(audio->AudioSourcePool.back().get(), first) << "a missing clip takes no player";

  lumora::SoundSource* second = audio->AudioSourcePool.front().get();
  // The delay is 0.5. After 0.3 the second player is still at the front, and after 0.6 in total it
  // has moved to the back.
  audio->SoundPlayDelayed(0, 0.5f);
  engine.advance(0.3);
  EXPECT_EQ(audio->AudioSourcePool.front().get(), second);
  engine.advance(0.3);
  EXPECT_EQ(audio->AudioSourcePool.back().get(), second);
}

// The music source is assigned inside the builder, before the component's first update, since
// playback begins by itself. With the volume at 0, an explicit MusicPlay must also stay silent.
TEST_F(Kit, MusicStartsOnTheFirstFrameUnlessOff) {
  auto clip = std::make_shared<lumora::SoundClip>();
  clip->samples.assign(44100, 100);
  KiroAudioManager* audio = nullptr;
  build([&](lumora::Scene& s) {
    SceneObject& o = s.createObject("Audio");
    audio = &o.addComponent<KiroAudioManager>();
    lumora::SoundSource& music = s.createObject("Music").addComponent<lumora::SoundSource>();
    music.clip = clip;
    music.loop = true;
    audio->AudioSourceBGM = music;
  });
  engine.frame(1.0 / 60);
  EXPECT_TRUE(audio->MusicIsPlaying());
  audio->MusicStop();
  EXPECT_FALSE(audio->MusicIsPlaying());
  KiroSetting::MusicVolume = 0;
  audio->MusicPlay();
  EXPECT_FALSE(audio->MusicIsPlaying());
}

// Twelve frames of 0.03 cover 0.36, enough for the effect to finish. The largest scale seen on the
// way shows the overshoot, which a check of the final value alone would miss.
TEST_F(Kit, PopInScaleGrowsAndSettlesWithinItsTime) {
  KiroUtil* util = nullptr;
  lumora::Image* image = nullptr;
  build([&](lumora::Scene& s) {
    util = &s.createObject("Util").addComponent<KiroUtil>();
    image = &s.createObject("Dialog").addComponent<lumora::Image>();
  });
  EXPECT_EQ(KiroUtil::instance.get(), util);
  util->ImageScale(*image, {1, 0, 0, 1}, 1, 1.1f, 1, 0.1f, 0);
  EXPECT_EQ(image->color, (lumora::Color{1, 0, 0, 1}));
  float largest = 0;
  for (int i = 0; i < 12; ++i) {
    engine.frame(0.03);
    largest = std::max(largest, image->object().transform().localScale().x);
  }
  EXPECT_GT(largest, 1.05f);
  // The small margin allows for float rounding at the peak of 1.1.
  EXPECT_LE(largest, 1.1f + 1e-5f);
  EXPECT_FLOAT_EQ(image->object().transform().localScale().x, 1);
  // A scale past the peak is folded back by the same amount: 1.15 is 0.05 over 1.1, twice 0.05
  // below 1.15, and so shows as 1.05.
  EXPECT_FLOAT_EQ(KiroUtil::shownScale(1.15f, 1.1f), 1.05f);

  const auto secret = util->Encrypt("coins");
  ASSERT_TRUE(secret);
  EXPECT_EQ(util->Decrypt(*secret), "coins");
  // Decrypting with the key from the engine's settings shows that the component used that same
  // key, which the round trip through one object could not tell.
  EXPECT_EQ(KiroUtilities::Decrypt(*secret, engine.settings().kitCipherKey), "coins");
}

// Calls arrive by text name, so the constructor must expose the method under the string that
// SetReceiver is given.
struct Listener : lumora::Component {
  std::vector<int> heard;
  Listener() { expose("OnCounted", &Listener::OnCounted); }
  void OnCounted(int value) { heard.push_back(value); }
};

TEST_F(Kit, AFinishedCountCallsItsReceiverByName) {
  Listener* listener = nullptr;
  build([&](lumora::Scene& s) { listener = &s.createObject("Listener").addComponent<Listener>(); });
  // The count runs from 0 to 50, yet the listener hears 7: the receiver gets the argument
  // registered with it, not the number reached. A single entry also shows that the call happened
  // once.
  KiroNumber n(KiroNumber::IncType::VALUE, "#,##0", 0, 100, 0);
  n.SetReceiver(receiverFor(listener->object()), "OnCounted", lumora::CallArg{7});
  n.ChangeTo(50);
  // The cap of 100 steps keeps a count that does not finish from hanging the test.
  for (int i = 0; i < 100 && n.InChange(); ++i) n.Advance(0.05f);
  EXPECT_EQ(listener->heard, (std::vector<int>{7}));
  // An unknown method name must end in a logged error, not a crash. End finishes the count at once
  // and so triggers the call.
  n.SetReceiver(receiverFor(listener->object()), "Missing", {});
  n.End();
  EXPECT_TRUE(capture.contains(lumora::LogLevel::Error, "Missing"));
}

TEST_F(Kit, AWidgetOutsideTheScreenIsMovedBackIn) {
  engine.addSystem(std::make_unique<lumora::UiSystem>(engine));
  engine.setScreenSize({1920, 1080});
  lumora::SceneObject* panel = nullptr;
  build([&](lumora::Scene& s) {
    panel = &s.createObject("Panel");
    panel->addComponent<lumora::UiRect>().size = {400, 200};
    panel->addComponent<lumora::Image>();
  });
  EXPECT_FALSE(KiroUtil::MakeUIInsideScreen(panel->transform())) << "centred: inside";
  // The screen is 1920 wide, so its left edge lies at -960. A panel 400 wide at -900 reaches
  // -1100, and moving it by 140 puts its centre at -760. The second call returns false because
  // nothing is left to correct.
  panel->transform().setLocalPosition({-900, 0, 0});  // 140 units past the left edge
  EXPECT_TRUE(KiroUtil::MakeUIInsideScreen(panel->transform()));
  EXPECT_NEAR(panel->transform().localPosition().x, -760, 0.01);
  EXPECT_FALSE(KiroUtil::MakeUIInsideScreen(panel->transform()));
}

class Machine : public Kit {
 protected:
  // Templates go into the resources before the scene is built, so they are there by the time the
  // machine file is read. The marker carries a Text child because the badges show their number
  // through a label.
  void SetUp() override {
    for (const char* name : {"Cherry", "Lemon", "Plum", "Bell", "Bar", "Seven", "Wild", "Double",
                             "Triple", "Star", "Scatter", "Bonus"})
      symbolTemplate(name);
    auto marker = std::make_shared<lumora::Template>();
    marker->name = "Marker";
    marker->build = [](SceneObject& root) {
      root.addComponent<lumora::Image>();
      root.engine().createObject("Text", &root).addComponent<lumora::TextLabel>();
    };
    build([&, marker](lumora::Scene& s) {
      game = &s.createObject("Machine").addComponent<SlotGame>();
      ASSERT_EQ(readMachineFile(LUMORA_ASSET_DIR "/machines/sample.json", *game), "");
      game->prefMarker = marker;
      game->line = &s.createObject("Line").addComponent<lumora::Polyline>();
      game->imgSelection = &s.createObject("Selection").addComponent<lumora::Image>();
    });
    // One more frame beyond the one in build, so that work the machine puts off past its first
    // update is done before a test begins.
    engine.frame(1.0 / 60);
  }
  SlotGame* game = nullptr;
};

TEST_F(Machine, StartsWithReelsBadgesAndTheFirstLineAndBet) {
  EXPECT_EQ(SlotGame::instance.get(), game);
  ASSERT_EQ(game->Reels.size(), 5u);
  EXPECT_EQ(game->Reels[4]->object().name(), "Reel4");
  EXPECT_EQ(game->Reels[0]->Symbols.size(), 4u);
  // Five reels 185 apart are centred on zero, giving -370, -185, 0, 185 and 370.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_FLOAT_EQ(game->Reels[i]->transform().localPosition().x, -370.0f + 185.0f * i);
  EXPECT_FLOAT_EQ(game->Reels[0]->SymbolPos[3].y, 370);
  ASSERT_EQ(game->Markers.size(), 20u);
  // Object names count from zero with two digits while the label counts from one, so index 3 is
  // "Marker 03" and shows 4.
  EXPECT_EQ(game->Markers[3].go->name(), "Marker 03");
  EXPECT_EQ(game->Markers[3].text->text, "4");
  EXPECT_EQ(game->Line, 1);
  // Only the badge of a line in play has that line's colour. With Line at 1, the second badge is
  // grey.
  EXPECT_EQ(game->Markers[0].image->color, toColor(game->Lines[0].color));
  EXPECT_EQ(game->Markers[1].image->color, (lumora::Color{0.5f, 0.5f, 0.5f, 1}));
  float low = 1e9, high = -1e9;
  for (const Marker& m : game->Markers) {
    low = std::min(low, m.go->transform().localPosition().y);
    high = std::max(high, m.go->transform().localPosition().y);
  }
  EXPECT_FLOAT_EQ(low, -110);
  EXPECT_FLOAT_EQ(high, 88);
  EXPECT_EQ(game->line->points.size(), 7u);
  EXPECT_EQ(game->line->color.a, 0);
  EXPECT_NE(game->Reels[2]->Symbols[1].get(), nullptr);
}

// Requests outside the range are clamped: 12 reels become 10 and 1 becomes 3, while 9 rows become
// 7 and 2 become 3. A reel holds one symbol more than there are rows, hence 8 for 7 rows.
TEST_F(Machine, ReelAndRowCountsRebuildTheReels) {
  game->SetReelCount(12);
  engine.frame(1.0 / 60);
  ASSERT_EQ(game->Reels.size(), 10u);
  EXPECT_EQ(game->Reels[9]->object().name(), "Reel9");
  game->SetReelCount(1);
  // Removed reels are still findable by name until a frame has passed, so the lookup of Reel4
  // comes after it.
  engine.frame(1.0 / 60);
  EXPECT_EQ(game->Reels.size(), 3u);
  EXPECT_EQ(engine.findObject("Reel4"), nullptr);
  game->SetRowCount(9);
  EXPECT_EQ(game->RowCount, 7);
  EXPECT_EQ(game->Reels[0]->Symbols.size(), 8u);
  game->SetRowCount(2);
  EXPECT_EQ(game->RowCount, 3);
}

// A spin costs 1 here, taking the gold from 100 to 99. A second spin is refused while the reels
// turn.
TEST_F(Machine, ASpinStartsTheReelsAndHandsThemTheirResult) {
  game->Gold = 100;
  ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
  EXPECT_FLOAT_EQ(game->Gold, 99);
  for (const auto& reel : game->Reels) EXPECT_TRUE(reel->InSpin);
  EXPECT_EQ(game->Spin(), SlotReturnCode::InSpin);
  game->ApplyResult();
  ASSERT_EQ(game->Deck.size(), 15u);
  // The deck is stored reel by reel, three rows each, so reel 2, row 1 is entry 7. A drawn WildFC
  // symbol stays in the deck but is handed to the reel as the ordinary Wild, so the two may differ
  // there and nowhere else.
  const std::int32_t star = game->GetSymbolIdxByType(SymbolType::WildFC);
  for (std::size_t r = 0; r < 5; ++r)
    for (std::size_t y = 0; y < 3; ++y) {
      const std::int32_t drawn = game->Deck[r * 3 + y];
      EXPECT_EQ(game->Reels[r]->FinalValues[y],
                drawn == star ? game->GetSymbolIdxByType(SymbolType::Wild) : drawn);
    }
}

}  // namespace
}  // namespace Kiro
