/*
 * Plays spins with fixed reels and follows, frame by frame, how the machine presents the result
 * once the reels have stopped. Each spin runs to the frame in which InSpin clears; from there
 * SplashActive steps through the kinds of result while InResult holds. Two callbacks record which
 * splashes the game asks for and when the result is over. Where the machine waits for a splash to
 * be closed, the test has to do the screen's part itself. The last test needs no spin and checks
 * where the line badges stand.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "tests/slot/reel_fixture.h"

namespace Kiro::test {
namespace {

class WinPresentation : public ReelMachine {
 protected:
  // Spins to the frame in which the spin ends.
  void spinToEnd() {
    ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
    runUntil([&] { return !game->InSpin; });
    ASSERT_FALSE(game->InSpin);
  }
  std::vector<int> shown;
  int ended = 0;
  // Call this before the spin whose callbacks are wanted. Both listeners write into this fixture,
  // so they must not be raised after it is gone.
  void listen() {
    game->SplashShowCallback.add([this](int kind) { shown.push_back(kind); });
    game->SplashEndCallback.add([this] { ++ended; });
  }
};

TEST_F(WinPresentation, AResultWithoutWinsStepsThroughTheKindsOneAFrame) {
  listen();
  forceColumns({Cherry, Lemon, Plum, Bell, Bar});
  spinToEnd();
  ASSERT_EQ(game->SplashActive, 0);
  std::vector<int> active;
  while (game->InResult && active.size() < 10) {
    engine.frame(1.0 / 60);
    active.push_back(game->SplashActive);
  }
  // One entry for each frame: five frames move the counter from 0 to 5, and a sixth leaves it at 5
  // while InResult clears. The limit of 10 entries in the loop ends a presentation that would
  // otherwise go on.
  EXPECT_EQ(active, (std::vector<int>{1, 2, 3, 4, 5, 5}));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(game->line->color.a, 0);
  engine.advance(0.5);
  EXPECT_EQ(ended, 1) << "raised once";
}

TEST_F(WinPresentation, OtherSplashesWaitForTheScreenToFinishThem) {
  listen();
  forceColumns({Cherry, Lemon, Plum, Bell, Bar});
  spinToEnd();
  // Set after the spin has ended but before the presentation gets to this kind, so a splash is
  // pending although the grid won none. The second that follows is far longer than the six frames
  // of an empty result, yet the result must stay open.
  game->SplashCount[static_cast<std::size_t>(SplashType::FreeSpin)] = 1;
  engine.advance(1.0);
  EXPECT_EQ(shown, (std::vector<int>{static_cast<int>(SplashType::FreeSpin)}));
  EXPECT_TRUE(game->InSplashShow);
  EXPECT_EQ(ended, 0);
  // What the screen does once its splash has closed.
  game->InSplashShow = false;
  game->SplashCount[3] = 0;
  game->SplashActive += 1;
  engine.advance(0.1);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(game->InResult);
}

TEST_F(WinPresentation, ThreeLineWinsAreShownForTheirPeriodEachInLineOrder) {
  listen();
  game->LineSet(3);
  forceColumns({Cherry, Cherry, Cherry, Cherry, Lemon});
  spinToEnd();
  ASSERT_EQ(game->gameResult.Wins.size(), 3u);
  ASSERT_TRUE(shown.empty());

  const double dt = 1.0 / 60;
  std::vector<double> age(3, 0);
  // The start values lie on the far side of what is expected: a pulse between 1 and 1.2 raises
  // largest and lowers smallest, while a scale stuck at 1 leaves largest at 1 and fails below.
  float largest = 1, smallest = 2;
  std::vector<std::pair<int, int>> lineAndBadge;
  // Three wins of 1.2 s take 216 frames; a presentation that never ends fails here.
  int frames = 0;
  for (; frames < 600 && game->SplashActive <= 2 && game->InResult; ++frames) {
    // Read before the frame, because the frame may move on to the next win; its time is credited
    // to the win that was on show when it began.
    const bool showing = game->InSplashShow && game->SplashActive == 2;
    const int offset = game->WinOffset;
    engine.frame(dt);
    if (!showing) continue;
    age[static_cast<std::size_t>(offset)] += dt;
    const WinItem& w = game->gameResult.Wins[static_cast<std::size_t>(offset)];
    const Kiro::Line& L = game->Lines[static_cast<std::size_t>(w.Line)];
    // An entry is added just when the line changes, so ending with exactly 0, 1, 2 means that no
    // line was skipped or came back.
    if (lineAndBadge.empty() || lineAndBadge.back().first != w.Line)
      lineAndBadge.emplace_back(w.Line, -1);
    EXPECT_EQ(game->line->color, toColor(L.color));
    EXPECT_EQ(game->imgSelection->color, toColor(L.color));
    const lumora::Vec3 badge =
        game->Markers[static_cast<std::size_t>(w.Line)].go->transform().localPosition();
    EXPECT_EQ(game->imgSelection->transform().localPosition(), badge);
    // Five cells and one extra point at each end. With the badge on the left, point 0 is the badge
    // and point 6 repeats the last cell; with the badge on the right it is the other way round.
    const auto& pts = game->line->points;
    ASSERT_EQ(pts.size(), 7u);
    for (std::size_t r = 0; r < 5; ++r) {
      const UISGReel& reel = *game->Reels[r];
      // SymbolPos is relative to the reel, so the reel's own position is added to compare with the
      // line's points.
      const lumora::Vec3 cell =
          reel.SymbolPos[static_cast<std::size_t>(L.Slots[r])] + reel.transform().localPosition();
      EXPECT_NEAR(pts[r + 1].x, cell.x, 1e-3);
      EXPECT_NEAR(pts[r + 1].y, cell.y, 1e-3);
    }
    if (badge.x < 0) {
      EXPECT_EQ(pts[0], (lumora::Vec2{badge.x, badge.y}));
      EXPECT_EQ(pts[6], pts[5]);
    } else {
      EXPECT_EQ(pts[0], pts[1]);
      EXPECT_EQ(pts[6], (lumora::Vec2{badge.x, badge.y}));
    }
    const float s =
        game->Reels[0]->Symbols[static_cast<std::size_t>(L.Slots[0])]->transform().localScale().x;
    largest = std::max(largest, s);
    smallest = std::min(smallest, s);
    EXPECT_FLOAT_EQ(
        game->Reels[4]->Symbols[static_cast<std::size_t>(L.Slots[4])]->transform().localScale().x,
        1)
        << "a lemon after the cherries does not pulse";
  }
  ASSERT_LT(frames, 600) << "the win lines were never done";
  for (double a : age) EXPECT_NEAR(a, game->WinShowPeriod, dt + 1e-9);
  EXPECT_EQ(lineAndBadge.size(), 3u);
  for (std::size_t i = 0; i < lineAndBadge.size(); ++i)
    EXPECT_EQ(lineAndBadge[i].first, static_cast<int>(i));
  EXPECT_NEAR(largest, 1.2f, 0.01f);
  EXPECT_NEAR(smallest, 1.0f, 0.01f);
  EXPECT_EQ(game->SplashCount[2], 0);
  EXPECT_EQ(game->line->color.a, 1) << "the last line stays drawn";
  // The line wins are done, but the later kinds still have to be stepped through; the line and the
  // badge highlight go out when the whole result ends.
  runUntil([&] { return !game->InResult; });
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(game->line->color.a, 0);
  EXPECT_EQ(game->imgSelection->color.a, 0);

  // No frame runs between this call and the scale checks, so Spin itself must have put the pulsing
  // symbols back to 1.
  ASSERT_EQ(game->Spin(), SlotReturnCode::Success);
  for (const auto& reel : game->Reels)
    for (const auto& symbol : reel->Symbols)
      if (symbol) {
        EXPECT_FLOAT_EQ(symbol->transform().localScale().x, 1);
      }
}

TEST_F(WinPresentation, AFullColumnWildPulsesItsOverlayOnTheLine) {
  // The wild column completes three cherries, and the lemons end the run. The column is covered by
  // one overlay object, and that is what has to pulse in place of a single cell.
  forceColumns({Cherry, Cherry, Star, Lemon, Lemon});
  spinToEnd();
  lumora::SceneObject* overlay = game->Reels[2]->SymbolFC.get();
  ASSERT_NE(overlay, nullptr);
  float largest = 1;
  int frames = 0;
  for (; frames < 600 && game->InResult && game->SplashActive <= 2; ++frames) {
    engine.frame(1.0 / 60);
    largest = std::max(largest, overlay->transform().localScale().x);
  }
  EXPECT_LT(frames, 600) << "the win line was never done";
  EXPECT_GT(largest, 1.15f);
}

TEST_F(WinPresentation, TwentyBadgesStandInZigzagColumnsBesideTheReels) {
  ASSERT_EQ(game->Markers.size(), 20u);
  std::multiset<std::pair<float, float>> expected, actual;
  // Row k stands at (k - 5) * 22, from -110 up to 88. Even rows use x -515 and 489, odd rows -489
  // and 515, which makes the zigzag. A multiset compares the places without caring which marker
  // stands where.
  for (int k = 0; k < 10; ++k) {
    const float y = static_cast<float>((k - 5) * 22);
    expected.insert({k % 2 == 0 ? -515.0f : -489.0f, y});
    expected.insert({k % 2 == 0 ? 489.0f : 515.0f, y});
  }
  for (const Marker& m : game->Markers) {
    const lumora::Vec3 p = m.go->transform().localPosition();
    actual.insert({p.x, p.y});
    EXPECT_EQ(p.z, 0);
    EXPECT_EQ(m.go->parent(), &game->object());
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(game->Markers[7].go->name(), "Marker 07");
  EXPECT_EQ(game->Markers[7].index, 7);
}

}  // namespace
}  // namespace Kiro::test
