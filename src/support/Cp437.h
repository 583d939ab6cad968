#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

/// The Unicode code point that a CP437 byte shows as on a DOS screen. Bytes
/// below 128 are ASCII and map to themselves.
char32_t Cp437ToUnicode(std::uint8_t byte);

/// The UTF-8 bytes of one CP437 byte, written to `out` (at most 3); returns
/// how many.
std::size_t Cp437ToUtf8(std::uint8_t byte, char* out);

/// A CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

/// A UTF-8 text as CP437. A character that CP437 lacks becomes "?".
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace support
