/*
 * Small text helpers that take a view and return a fresh Text by value, so calls share no state.
 * Those that pad, centre or filter first copy their input into a Text, which cuts it at 255
 * characters. PadLeft and CenterText get their fill from Replicate, and ZeroPad2 formats through
 * IntToStr. StrToInt scans the view itself and answers malformed input with 0, the same as a real
 * zero.
 */
#include "support/Text.h"

#include <charconv>
#include <cstdlib>

namespace support {

Text PadLeft(std::string_view text, std::int16_t width, char fill) {
  Text t(text);
  // Past this test the width exceeds the length, so the subtraction below cannot go negative.
  if (width <= static_cast<std::int16_t>(t.Length())) return t;
  const std::size_t target = std::min<std::size_t>(static_cast<std::size_t>(width), Text::kCapacity);
  Text r = Replicate(static_cast<std::int16_t>(target - t.Length()), fill);
  r.Append(t.View());
  return r;
}

Text PadRight(std::string_view text, std::int16_t width, char fill) {
  Text t(text);
  while (static_cast<std::int16_t>(t.Length()) < width && t.Length() < Text::kCapacity) t.Append(fill);
  return t;
}

Text Replicate(std::int16_t count, char c) {
  Text t;
  for (std::int16_t i = 0; i < count && t.Length() < Text::kCapacity; ++i) t.Append(c);
  return t;
}

Text CenterText(std::string_view text, std::int16_t width) {
  Text t(text);
  // Each half rounds down by itself: width 80 and length 5 give 40 - 2 = 38 spaces.
  const int n = width / 2 - static_cast<int>(t.Length() / 2);
  if (n <= 0) return t;
  Text r = Replicate(static_cast<std::int16_t>(n), ' ');
  r.Append(t.View());
  return r;
}

Text UpperStr(std::string_view text) {
  Text t(text);
  Text r;
  for (char c : t.View()) r.Append((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
  return r;
}

Text IntToStr(std::int32_t value) { return IntToStr(static_cast<std::int64_t>(value)); }

Text IntToStr(std::int64_t value) {
  // The longest value, the lowest 64-bit number, takes 20 characters with its sign, so the
  // conversion always fits.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return Text(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::uint32_t value = 0;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return 0;
    // Leading zeros do not count against the eight hexadecimal digits.
    int significant = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      unsigned d;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else return 0;
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return 0;
      value = (value << 4) | d;
    }
  } else {
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return 0;
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, so the 64-bit accumulator cannot overflow however long the text
      // is. The limit applies to the magnitude, before the sign.
      if (v > 2147483647u) return 0;
    }
    value = static_cast<std::uint32_t>(v);
  }
  // The value is a 32-bit pattern: "$FFFFFFFF" is -1, and "-" negates it.
  const auto asSigned = static_cast<std::int32_t>(value);
  // Unsigned subtraction wraps where negating a signed value could overflow: "-$80000000" yields
  // -2147483648.
  return negative ? static_cast<std::int32_t>(0u - value) : asSigned;
}

Text ZeroPad2(std::uint16_t value) {
  Text t = IntToStr(static_cast<std::int32_t>(value));
  if (t.Length() == 1) {
    Text r("0");
    r.Append(t.View());
    return r;
  }
  return t;
}

Text AddBackslash(std::string_view path) {
  Text t(path);
  // The empty test must come first, since Last reads the character before the end.
  if (t.Empty() || t.Last() != '\\') t.Append('\\');
  return t;
}

Text StripColorCodes(std::string_view text) {
  Text t(text);
  Text r;
  const std::string_view v = t.View();
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\x03') {
      ++i;  // the code character is skipped unseen
      continue;
    }
    r.Append(v[i]);
  }
  return r;
}

std::uint8_t LastCharPos(std::string_view text, char c) {
  // The cut keeps each position within the 8-bit result.
  const std::size_t n = std::min<std::size_t>(text.size(), Text::kCapacity);
  for (std::size_t pos = n; pos >= 1; --pos)
    if (text[pos - 1] == c) return static_cast<std::uint8_t>(pos);
  return 0;
}

Text GroupThousands(std::string_view digits) {
  // Reversed, a comma goes in at positions 4, 8 and 12; so, counted from the
  // right of the result, after 3, 6 and 9 characters of the text.
  Text t(digits);
  char rev[255 + 3];
  std::size_t n = 0;
  const std::string_view v = t.View();
  for (std::size_t i = v.size(); i-- > 0;) {
    rev[n++] = v[i];
    // The count includes commas already placed, hence 3, 7 and 11. Requiring i > 0 prevents a
    // leading comma: "123456" becomes "123,456", but "123" stays unchanged.
    if ((n == 3 || n == 7 || n == 11) && i > 0) rev[n++] = ',';
  }
  Text r;
  while (n > 0) r.Append(rev[--n]);
  return r;
}

}  // namespace support
