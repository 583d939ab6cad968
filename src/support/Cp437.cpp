/*
 * Converts text between code page 437 and UTF-8, with a Unicode code point as the step between.
 * Outward, a byte is looked up in kHigh or the control pictures and then encoded; inward,
 * DecodeUtf8 reads one sequence and a binary search of kReverse finds the byte. kReverse is built
 * from kHigh at compile time, so the two directions cannot drift apart. The tables are constant,
 * so the functions share no changing state and can be called in any order.
 */
#include "support/Cp437.h"

#include <algorithm>
#include <array>
#include <optional>

namespace support {

namespace {

// Bytes 128 to 255 of code page 437.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The pictures a DOS screen shows for the control bytes 0 to 31.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeleteGlyph = 0x2302;  // byte 127

// kHigh turned round: its code points in order, each with its byte, for a
// binary search.
struct ReverseEntry {
  char16_t Cp;
  std::uint8_t Byte;
};

constexpr std::array<ReverseEntry, 128> MakeReverse() {
  std::array<ReverseEntry, 128> r{};
  // The byte must be stored before sorting, since the sort loses the index: i = 2 gives U+00E9
  // with byte 130.
  for (std::size_t i = 0; i < 128; ++i) r[i] = {kHigh[i], static_cast<std::uint8_t>(128 + i)};
  std::sort(r.begin(), r.end(), [](const ReverseEntry& a, const ReverseEntry& b) { return a.Cp < b.Cp; });
  return r;
}

constexpr std::array<ReverseEntry, 128> kReverse = MakeReverse();

// Comparing neighbours is enough because kReverse is sorted. Its first entry is the smallest, so
// one test against 0x80 shows that no entry competes with ASCII, which UnicodeToCp437 answers
// before it searches.
constexpr bool EachCodePointOnce() {
  for (std::size_t i = 1; i < kReverse.size(); ++i)
    if (kReverse[i - 1].Cp == kReverse[i].Cp) return false;
  return kReverse[0].Cp >= 0x80;
}
static_assert(EachCodePointOnce(), "a code point stands for two bytes, or for an ASCII one");

// The code point of the UTF-8 sequence at `text[i]`, advancing `i`; empty
// for a malformed sequence (a stray continuation byte, a short or overlong
// sequence, a surrogate, a value past U+10FFFF), `i` then past its first byte.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  // `i` must be below the size on entry. The cast keeps bytes from 0x80 up from being negative
  // where char is signed.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  std::size_t more;
  char32_t cp;
  // The smallest code point that needs a sequence of this length. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    more = 1, cp = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, cp = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, cp = lead & 0x07u, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // `i` is at most the size here, so the subtraction cannot wrap.
  if (text.size() - i < more) return std::nullopt;
  for (std::size_t k = 0; k < more; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 * 64 + 0x29 is
    // 0xE9.
    cp = (cp << 6) | (next & 0x3Fu);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += more;
  return cp;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return byte < 128 ? byte : kHigh[byte - 128]; }

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte == 127) return kDeleteGlyph;
  return Cp437ToUnicode(byte);
}

bool IsControlByte(std::uint8_t byte) { return byte < 32 || byte == 127; }

void AppendShowingControls(std::string& out, std::string_view text, ControlsAs shown) {
  // Three bytes are enough because no table entry reaches U+10000.
  char buf[3];
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (shown == ControlsAs::DosGlyphs) out.append(buf, EncodeUtf8(Cp437Glyph(byte), buf));
    else out += IsControlByte(byte) ? '?' : c;
  }
}

std::size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // This form holds sixteen bits, and higher ones would be lost. U+2592 becomes E2 96 92.
  out[0] = static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

std::size_t Cp437ToUtf8(std::uint8_t byte, char* out) { return EncodeUtf8(Cp437ToUnicode(byte), out); }

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // A lower bound only: a byte from 128 up grows to two or three.
  out.reserve(cp437.size());
  char buf[3];
  for (char c : cp437) out.append(buf, Cp437ToUtf8(static_cast<std::uint8_t>(c), buf));
  return out;
}

int UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // Finds the first entry not below `cp`, which need not be equal: U+20AC lands on U+2219 and
  // gives -1. U+263A lies past the last entry, U+25A0, so the end is tested before the entry is
  // read.
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                   [](const ReverseEntry& e, char32_t value) { return e.Cp < value; });
  if (it == kReverse.end() || it->Cp != cp) return -1;
  return it->Byte;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> cp = DecodeUtf8(utf8, i);
    const int byte = cp ? UnicodeToCp437(*cp) : -1;
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::size_t FirstNonText(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    // DecodeUtf8 moves `i` even when it fails, so the start is kept for the result.
    const std::size_t at = i;
    const std::optional<char32_t> cp = DecodeUtf8(utf8, i);
    // Tab and line feed are below 0x20 and stop the scan too.
    if (!cp || *cp < 0x20 || *cp == 0x7F || *cp == 0xFFFE || *cp == 0xFFFF) return at;
  }
  return std::string_view::npos;
}

ArgumentText ArgumentToCp437(std::string_view argument, bool utf8Locale) {
  ArgumentText result;
  if (!utf8Locale) {
    result.Cp437 = argument;
    return result;
  }
  result.Cp437.reserve(argument.size());
  for (std::size_t i = 0; i < argument.size();) {
    const std::optional<char32_t> cp = DecodeUtf8(argument, i);
    if (!cp) {
      // Not UTF-8 after all: the bytes are what the sysop meant.
      result.Cp437 = argument;
      // Characters before the malformed sequence may have been counted, but the restored bytes
      // hold no replacements.
      result.Replaced = 0;
      return result;
    }
    const int byte = UnicodeToCp437(*cp);
    if (byte < 0) ++result.Replaced;
    result.Cp437.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return result;
}

}  // namespace support
