/*
 * Produces 32-bit Mersenne Twister numbers, either from a separate MtState or from the single
 * state behind MT19937. Seeding fills the table and leaves the position at its end, so the next
 * draw first regenerates the N words and then hands them out one by one. The shared state has no
 * lock, so threads that draw at the same time need an MtState each.
 */
#include "slot/mt19937.h"

#include <algorithm>

namespace Kiro {

namespace {
constexpr int M = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7fffffffu;
}  // namespace

void MtState::init_genrand(std::uint32_t s) {
  mt[0] = s;
  for (mti = 1; mti < N; ++mti)
    mt[mti] = 1812433253u * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + static_cast<std::uint32_t>(mti);
}

void MtState::init_by_array(const std::uint32_t* init_key, int key_length) {
  init_genrand(19650218u);
  int i = 1, j = 0;
  // Runs long enough to use every key word and touch the whole table. key_length must be at least
  // 1, because init_key[0] is read at once.
  for (int k = std::max(N, key_length); k > 0; --k) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + init_key[j] +
            static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
    if (j >= key_length) j = 0;
  }
  for (int k = N - 1; k > 0; --k) {
    mt[i] =
        (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
  }
  // The set bit guarantees a state that is not all zeros, from which only zeros would follow.
  mt[0] = 0x80000000u;
}

std::uint32_t MtState::genrand_int32() {
  static constexpr std::uint32_t mag01[2] = {0u, kMatrixA};
  std::uint32_t y;
  if (mti >= N) {
    if (mti == N + 1) init_genrand(5489u);
    int kk = 0;
    // Two loops keep the partner word inside the table without a modulo: kk + 397 up to kk = 226,
    // then kk - 227.
    for (; kk < N - M; ++kk) {
      y = (mt[kk] & kUpperMask) | (mt[kk + 1] & kLowerMask);
      mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 1u];
    }
    for (; kk < N - 1; ++kk) {
      y = (mt[kk] & kUpperMask) | (mt[kk + 1] & kLowerMask);
      mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 1u];
    }
    y = (mt[N - 1] & kUpperMask) | (mt[0] & kLowerMask);
    mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 1u];
    mti = 0;
  }
  y = mt[mti++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y;
}

MtState& MT19937::state() {
  static MtState shared;
  return shared;
}

MT19937::MT19937() {
  static constexpr std::uint32_t kKey[4] = {0x123, 0x234, 0x345, 0x456};
  init_by_array(kKey, 4);
}

void MT19937::init_genrand(std::uint32_t s) {
  state().init_genrand(s);
}

void MT19937::init_by_array(const std::uint32_t* init_key, int key_length) {
  state().init_by_array(init_key, key_length);
}

std::uint32_t MT19937::genrand_int32() {
  return state().genrand_int32();
}

std::int32_t MT19937::RandomRange(std::int32_t lo, std::int32_t hi) {
  const auto s = static_cast<std::int32_t>(genrand_int32());
  // Widened so that a full 32-bit span neither overflows nor divides by zero.
  const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
  if (span <= 0) return lo;
  // With lo 1, hi 5 and s -7 the span is 5, the remainder -2 and the result 3.
  const std::int64_t rem = static_cast<std::int64_t>(s) % span;
  return static_cast<std::int32_t>((rem < 0 ? -rem : rem) + lo);
}

}  // namespace Kiro
