#pragma once

#include <array>
#include <cstdint>

namespace Kiro {

// The reference 32-bit Mersenne Twister of Matsumoto and Nishimura.
struct MtState {
  static constexpr int N = 624;
  std::array<std::uint32_t, N> mt{};
  int mti = N + 1;  // N + 1: never seeded

  void init_genrand(std::uint32_t s);
  void init_by_array(const std::uint32_t* init_key, int key_length);
  std::uint32_t genrand_int32();
};

// The kit's Mersenne Twister. Its state is one per process: every machine
// draws from the same sequence, and creating a generator restarts it.
class MT19937 {
 public:
  MT19937();

  static void init_genrand(std::uint32_t s);
  static void init_by_array(const std::uint32_t* init_key, int key_length);
  static std::uint32_t genrand_int32();

  // |s mod (hi − lo + 1)| + lo with s the next output read as signed.
  std::int32_t RandomRange(std::int32_t lo, std::int32_t hi);

 private:
  static MtState& state();
};

}  // namespace Kiro
