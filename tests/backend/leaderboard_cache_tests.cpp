// The leaderboard page cache: pages are served again only while nothing they
// show has changed and they are young enough.
#include <gtest/gtest.h>

#include <thread>

#include "backend/leaderboard_cache.h"

namespace lumora::backend {
namespace {

using namespace std::chrono_literals;

struct Loader {
  int loads = 0;
  std::string body = "one";
  LeaderboardCache::Load load() {
    return [this] {
      ++loads;
      return body;
    };
  }
};

TEST(LeaderboardCache, ServesAPageAgainUntilSomethingChanges) {
  LeaderboardCache cache(1h);
  Loader source;
  EXPECT_EQ(*cache.page("Coins", "2025-03", 0, 100, source.load()), "one");
  source.body = "two";
  EXPECT_EQ(*cache.page("Coins", "2025-03", 0, 100, source.load()), "one");
  EXPECT_EQ(source.loads, 1);
  // Another page, month or board is a page of its own.
  cache.page("Coins", "2025-03", 100, 100, source.load());
  cache.page("Coins", "2025-04", 0, 100, source.load());
  cache.page("Spins", "2025-03", 0, 100, source.load());
  EXPECT_EQ(source.loads, 4);
  cache.changed();
  EXPECT_EQ(*cache.page("Coins", "2025-03", 0, 100, source.load()), "two");
  EXPECT_EQ(source.loads, 5);
}

TEST(LeaderboardCache, PagesGrowOldAndZeroKeepsNothing) {
  LeaderboardCache brief(30ms);
  Loader source;
  brief.page("Coins", "2025-03", 0, 100, source.load());
  std::this_thread::sleep_for(60ms);
  brief.page("Coins", "2025-03", 0, 100, source.load());
  EXPECT_EQ(source.loads, 2);

  LeaderboardCache off(0ms);
  off.page("Coins", "2025-03", 0, 100, source.load());
  off.page("Coins", "2025-03", 0, 100, source.load());
  EXPECT_EQ(source.loads, 4);
}

// A change that lands while a page is being read may not be in what was
// read, so that page must not be served as current afterwards.
TEST(LeaderboardCache, AChangeDuringALoadIsNotHiddenByIt) {
  LeaderboardCache cache(1h);
  int loads = 0;
  auto racing = [&] {
    ++loads;
    cache.changed();
    return std::string("before the change, perhaps");
  };
  cache.page("Coins", "2025-03", 0, 100, racing);
  Loader source;
  cache.page("Coins", "2025-03", 0, 100, source.load());
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(source.loads, 1);
}

// Past half its age a page asks one reader to have it reloaded, and is
// served meanwhile; a change still makes it unservable at once.
TEST(LeaderboardCache, APageAsksOnceToBeReloadedAheadOfItsAge) {
  LeaderboardCache cache(200ms);
  Loader source;
  cache.page("Coins", "2025-03", 0, 100, source.load());
  bool due = false;
  EXPECT_TRUE(cache.cached("Coins", "2025-03", 0, 100, &due));
  EXPECT_FALSE(due);
  std::this_thread::sleep_for(120ms);
  EXPECT_TRUE(cache.cached("Coins", "2025-03", 0, 100, &due));
  EXPECT_TRUE(due);
  due = false;
  EXPECT_TRUE(cache.cached("Coins", "2025-03", 0, 100, &due));
  EXPECT_FALSE(due) << "asked twice";
  source.body = "two";
  EXPECT_EQ(*cache.reload("Coins", "2025-03", 0, 100, source.load()), "two");
  EXPECT_EQ(*cache.cached("Coins", "2025-03", 0, 100, &due), "two");
  EXPECT_FALSE(due);
  cache.changed();
  EXPECT_FALSE(cache.cached("Coins", "2025-03", 0, 100, &due));
}

}  // namespace
}  // namespace lumora::backend
