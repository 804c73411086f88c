#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::themed {

inline constexpr int kReels = 5;
// Rows of the window in grid order: 0 top, 1 middle, 2 bottom.
inline constexpr int kRows = 3;

enum class ControllerKind { Slot, Zombie };
enum class BonusKind { Wheel, Boxes };

// One reel: its strip of symbol tags from the bottom sprite up, and the
// range [Min, Max) its number of long steps is drawn from.
struct ThemedReel {
  std::vector<std::string> strip;
  int Min = 0;
  int Max = 1;
};

// Where the reels and detectors stand and how far a step moves a strip, in
// world units. Symbol k of a strip sits pitch × k above the strip's origin.
struct ThemedGeometry {
  float pitch = 1.5f;
  float gap = 1.5f;
  float smallgap = 0.25f;
  int ReelsCount = 12;
  std::array<float, kReels> reelX{};
  std::array<float, kRows> rowY{};  // top, middle, bottom
  float symbolSize = 1.2f;          // the side of a symbol's collider
  float detectorSize = 0.3f;        // the side of a detector's trigger area
};

// A themed machine as its scene builder and the payout lab read it.
struct ThemedMachine {
  std::string name;
  ControllerKind controller = ControllerKind::Slot;
  ThemedGeometry geometry;
  std::array<ThemedReel, kReels> reels;
  // Each line's row on reels 1 to 5 (0 top, 1 middle, 2 bottom).
  std::vector<std::array<int, kReels>> lines;
  int MinBet = 100;
  int BetLimit = 1000;
  int AddBetamount = 100;
  // Zombie machine only: the free spins a visit starts with.
  int freespins = 0;
  BonusKind bonus = BonusKind::Wheel;
  // The wheel's section texts, section 0 first.
  std::vector<std::string> wheelPrizes;

  // A strip starts with its symbol 0 on the bottom row and wraps back there.
  float lastvalue() const { return geometry.rowY[kRows - 1]; }
  // Below this a strip jumps back to lastvalue: one strip length down, less
  // half a short step, so that a jump is always exactly one strip length.
  float ylastpos(int reel) const;
  // Sprites the builder puts on a strip: the strip once, then enough of its
  // start again that the window is covered just before a wrap.
  int spriteCount(int reel) const;
};

// Reads a themed machine from JSON text. Returns an empty string when it is
// sound, else one line naming the field (prefixed by source) and the problem.
std::string parseThemedMachine(std::string_view text, const std::string& source,
                               ThemedMachine& out);
std::string readThemedMachine(const std::string& path, ThemedMachine& out);

// Whether JSON text describes a themed machine ({"kind": "themed", ...}).
bool looksThemed(std::string_view text);

// The tags a strip sprite or detector may carry.
bool isKnownTag(std::string_view tag);

}  // namespace lumora::themed
