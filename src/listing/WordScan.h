#pragma once

#include <cstdint>
#include <cstring>

namespace listing {

/// Tests on eight bytes at once, for the conversions of the web companions:
/// most of a list is plain ASCII text that passes through unchanged.
namespace wordscan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

inline std::uint64_t Load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
/// Nonzero when some byte of `w` is below `n` (`n` at most 128).
inline std::uint64_t HasLess(std::uint64_t w, std::uint8_t n) { return (w - kOnes * n) & ~w & kHigh; }
/// Nonzero when some byte of `w` is `b`.
inline std::uint64_t HasByte(std::uint64_t w, std::uint8_t b) {
  const std::uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHigh;
}
/// Nonzero when some byte of `w` is 128 or above.
inline std::uint64_t HasHigh(std::uint64_t w) { return w & kHigh; }

}  // namespace wordscan
}  // namespace listing
