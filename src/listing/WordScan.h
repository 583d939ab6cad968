#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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

/// What one CP437 byte becomes in an escaped text, padded so that six
/// bytes can always be copied at once.
struct Escaped {
  char Bytes[6];
  std::uint8_t Length;
};

/// Writes `cp437` from `out`, which has room for six bytes per character:
/// runs of eight bytes for which `plain(word)` holds pass as they are,
/// every other byte as `table` says. Returns where the text ends.
template <typename Plain>
char* EscapeTo(char* out, std::string_view cp437, const Escaped (&table)[256], Plain plain) {
  const char* p = cp437.data();
  const char* const end = p + cp437.size();
  while (p < end) {
    while (end - p >= 8 && plain(Load(p))) {
      std::memcpy(out, p, 8);
      out += 8;
      p += 8;
    }
    if (p == end) break;
    const Escaped& e = table[static_cast<std::uint8_t>(*p++)];
    std::memcpy(out, e.Bytes, sizeof e.Bytes);
    out += e.Length;
  }
  return out;
}

}  // namespace wordscan
}  // namespace listing
