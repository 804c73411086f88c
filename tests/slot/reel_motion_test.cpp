/*
 * Follows reels through a spin by stepping frames and checking positions, speeds, callbacks and
 * symbols. A spin accelerates the reels to a cap, fixes the result after half a second, then stops
 * the reels one after another from the left. A reel moves down and jumps back up one symbol pitch
 * at each shift, which SpinCount counts. The last tests follow the overlay of a full-column wild,
 * including a machine that lacks its template.
 */
#include <string>
#include <vector>

#include "tests/slot/reel_fixture.h"

namespace Kiro::test {
namespace {

using ReelMotion = ReelMachine;

struct FrameCase {
  const char* name;
  std::vector<double> frames;  // repeated in turn
};

TEST_F(ReelMotion, AReelLandsOnItsFinalValuesAtRestWhateverTheFrameTimes) {
  const std::vector<FrameCase> cases = {
      {"30 fps", {1.0 / 30}},
      {"60 fps", {1.0 / 60}},
      {"144 fps", {1.0 / 144}},
      {"irregular with a long frame", {1.0 / 60, 0.3, 1.0 / 144, 0.05, 1.0 / 30, 0.011}},
  };
  const std::vector<std::int32_t> finals = {Bell, Seven, Plum};
  UISGReel& reel = *game->Reels[2];
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    reel.Spin();
    // Lets the reel build up speed, so the stop starts from motion and from an arbitrary offset.
    for (std::size_t i = 0; i < 20; ++i) engine.frame(c.frames[i % c.frames.size()]);
    // The final symbols are handed over before the stop is requested, so the reel has them when it
    // lands.
    reel.ApplyResult(finals);
    reel.Stop();
    const float start = reel.transform().localPosition().y;
    const std::int32_t shiftsBefore = reel.SpinCount;
    // The frame cap keeps a reel that never lands from hanging the test.
    for (std::size_t i = 0; i < 5000 && !reel.Completed(); ++i)
      engine.frame(c.frames[i % c.frames.size()]);
    ASSERT_TRUE(reel.Completed());
    // Compared exactly: the reel must be set to its rest position, not merely come near it.
    EXPECT_EQ(reel.transform().localPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(reel.transform().localPosition().x, 0) << "x is kept";
    for (std::size_t k = 0; k < finals.size(); ++k) {
      EXPECT_EQ(symbolOf(reel.Symbols[k].get()), finals[k]) << "slot " << k;
      EXPECT_EQ(reel.Symbols[k]->transform().localPosition(), reel.SymbolPos[k]);
      EXPECT_EQ(reel.Symbols[k]->name(), "Symbol" + std::to_string(k));
    }
    // Movement is downwards and ends at 0, so the distance is the starting offset plus one pitch
    // per shift. Starting at -30 with 5 shifts of 100 would give 470.
    const float travelled =
        start + static_cast<float>(reel.SpinCount - shiftsBefore) * game->SymbolSizePlusMargin;
    EXPECT_GE(travelled, game->MinimumRotateDistance) << "the minimum travel comes first";
  }
}

TEST_F(ReelMotion, SpeedBuildsUpToTheCapAndALongFrameCountsAsATenthOfASecond) {
  UISGReel& reel = *game->Reels[0];
  reel.Spin();
  // After 0.6 s the speed is about 1800, below the cap of 2000; at 0.7 s it would be 2100 and is
  // held at the cap.
  engine.advance(0.6, 1.0 / 60);
  EXPECT_LT(reel.Speed, game->SpeedMax);
  engine.advance(0.1, 1.0 / 60);
  EXPECT_FLOAT_EQ(reel.Speed, game->SpeedMax) << "2000 / 3000 = 0.67 s to full speed";

  reel.Spin();
  engine.frame(0.3);
  // Spin starts again from zero speed, and the 0.3 s frame counts as 0.1 s, giving 300.
  EXPECT_FLOAT_EQ(reel.Speed, game->Acceleration * 0.1f);
  // The speed is updated before the position, so this first step already moves 300 * 0.1 = 30
  // down.
  EXPECT_FLOAT_EQ(reel.transform().localPosition().y, -game->Acceleration * 0.01f);
}

TEST_F(ReelMotion, ReelsStopLeftToRightAfterTheResultAndTheSpinEndsOnce) {
  game->SetReelCount(3);
  // Gives the new reel count a frame to take effect before the spin.
  engine.frame(1.0 / 60);
  std::vector<std::string> heard;
  game->ReelStopCallback.add([&](int reel) {
    heard.push_back("stop " + std::to_string(reel));
    if (reel + 1 < 3) {
      EXPECT_FALSE(game->Reels[static_cast<std::size_t>(reel + 1)]->InStop)
          << "the next reel is told to stop only after this one is at rest";
    }
  });
  game->SpinEndCallback.add([&] {
    heard.push_back("end");
    EXPECT_FALSE(game->InSpin);
    EXPECT_TRUE(game->InResult) << "the grid is evaluated first";
  });
  ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
  // Steps of a hundredth stop just short of the half second; the next advance passes it.
  engine.advance(0.49, 1.0 / 100);
  EXPECT_EQ(game->ActiveReel, -1);
  EXPECT_TRUE(game->Deck.empty()) << "no result before half a second";
  engine.advance(0.03, 1.0 / 100);
  EXPECT_EQ(game->ActiveReel, 0);
  EXPECT_EQ(game->Deck.size(), 9u);
  EXPECT_TRUE(game->Reels[0]->InStop);
  EXPECT_FALSE(game->Reels[1]->InStop);

  runUntil([&] { return !game->InSpin; });
  // Runs on after the end so that a second end callback would appear in the list.
  engine.advance(1.0);
  EXPECT_EQ(heard, (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "end"}));
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(symbolOf(game->Reels[r]->Symbols[k].get()), game->Reels[r]->FinalValues[k]);
}

TEST_F(ReelMotion, AFullColumnWildCoversItsColumnAndLeavesDuringTheNextSpin) {
  forceColumns({Cherry, Lemon, Star, Plum, Bell});
  ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
  runUntil([&] { return !game->InSpin; });
  UISGReel& reel = *game->Reels[2];
  // Kept as a plain pointer to recognise the object later, when the reel has let go of it.
  lumora::SceneObject* overlay = reel.SymbolFC.get();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(symbolOf(overlay), Star);
  // The overlay sits midway between the top and bottom slots, covering all three rows.
  const float centre = (reel.SymbolPos[0].y + reel.SymbolPos[2].y) / 2;
  EXPECT_FLOAT_EQ(overlay->transform().localPosition().y, centre);
  EXPECT_EQ(overlay->siblingIndex(), reel.object().childCount() - 1) << "drawn over the symbols";
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(symbolOf(reel.Symbols[k].get()), Wild) << "plain wilds under the overlay";
  EXPECT_EQ(game->Reels[1]->SymbolFC.get(), nullptr);

  forceColumns({Cherry, Lemon, Plum, Plum, Bell});
  // InResult is still set when a spin ends, so the test clears it by hand before spinning again.
  game->InResult = false;
  ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
  // Finer frames stop the loop close to the shift. After two shifts part of the old column is
  // still in view; the third takes out its last row.
  runUntil([&] { return reel.SpinCount >= 2; }, 1.0 / 120);
  EXPECT_EQ(reel.SymbolFC.get(), overlay) << "it scrolls out first";
  EXPECT_LT(overlay->transform().localPosition().y, centre);
  runUntil([&] { return reel.SpinCount >= 3; }, 1.0 / 120);
  EXPECT_EQ(reel.SymbolFC.get(), nullptr);
  EXPECT_FALSE(overlay->shownSelf()) << "back in the pool";
  runUntil([&] { return !game->InSpin; });
  EXPECT_EQ(reel.SymbolFC.get(), nullptr);
}

class ReelMotionWithoutOverlay : public ReelMachine {
 protected:
  // Runs before SetUp, which then leaves this template out.
  ReelMotionWithoutOverlay() { skipTemplate = "Star"; }
};

TEST_F(ReelMotionWithoutOverlay, AMissingOverlayIsLoggedAndTheReelLandsWithoutOne) {
  forceColumns({Cherry, Lemon, Star, Plum, Bell});
  ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
  runUntil([&] { return !game->InSpin; });
  // The capture receives the message although the engine's log level is Off.
  EXPECT_TRUE(capture.contains("No Wild-FullColumn found!!!"));
  EXPECT_EQ(game->Reels[2]->SymbolFC.get(), nullptr);
  // The wild symbols are placed even when the overlay cannot be made.
  EXPECT_EQ(symbolOf(game->Reels[2]->Symbols[1].get()), Wild);
}

}  // namespace
}  // namespace Kiro::test
