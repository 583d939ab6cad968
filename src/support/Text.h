#pragma once

#include <cstdint>
#include <string_view>

#include "support/PString.h"

namespace support {

/// Puts `fill` in front of `text` until it is `width` long (at most 255); a
/// longer text, or a width of 0 or less, leaves it as it is.
Text PadLeft(std::string_view text, std::int16_t width, char fill);
/// Appends `fill` to `text` until it is `width` long (at most 255).
Text PadRight(std::string_view text, std::int16_t width, char fill);
/// `count` copies of `c`; empty for a count of 0 or less, 255 at most.
Text Replicate(std::int16_t count, char c);
/// `text` preceded by (width div 2 - length div 2) spaces; never cut, never
/// followed by spaces.
Text CenterText(std::string_view text, std::int16_t width);
/// Makes a to z capital; every other byte, CP437 letters too, stays.
Text UpperStr(std::string_view text);
/// The shortest decimal text of `value`.
Text IntToStr(std::int32_t value);
/// The same for a 64-bit byte total.
Text IntToStr(std::int64_t value);
/// Reads a signed 32-bit number: leading spaces, an optional sign, an
/// optional "$" for hexadecimal, digits to the end. Anything else gives 0.
std::int32_t StrToInt(std::string_view text);
/// The decimal text of `value`, with a leading "0" when it has one digit.
Text ZeroPad2(std::uint16_t value);
/// `path` ending in a backslash; "\" for an empty path.
Text AddBackslash(std::string_view path);
/// `text` without its colour codes: a byte 3 and the byte after it.
Text StripColorCodes(std::string_view text);
/// The 1-based position of the last `c` in `text`, 0 when there is none.
std::uint8_t LastCharPos(std::string_view text, char c);
/// A digit text with commas between groups of three, counted from the right;
/// at most three commas.
Text GroupThousands(std::string_view digits);

}  // namespace support
