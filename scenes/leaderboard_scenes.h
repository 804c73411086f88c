#pragma once

namespace lumora {

class Scene;

inline constexpr int kLeaderboardIndex = 19;
inline constexpr int kLeaderboardSpinIndex = 20;

// The two monthly boards: "Leaderboard" (coins held) and "LeaderboardSpin"
// (the day's spins), each with both tabs, the way back to the lobby, the
// scrolling top 100 and the countdown to the monthly reset.
void buildLeaderboardScene(Scene& scene);
void buildLeaderboardSpinScene(Scene& scene);

}  // namespace lumora
