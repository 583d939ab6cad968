#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace listing {

/// Where a JSON string is read, which decides the escapes beyond JSON's own
/// (the quote, the backslash and the control characters).
enum class JsonTarget {
  /// The JSON data, read as UTF-8: CP437 text in UTF-8, a control byte as
  /// the control character (\u001b).
  Data,
  /// The page's script data, inline in the page or in a script file of its
  /// own: plain ASCII for CP437 text, so that the file reads the same in any
  /// character set, a control byte as the picture a DOS screen shows for it
  /// (as the page's rows show it); "<" as \x3c, so that the text never ends
  /// the script; U+2028 and U+2029 as escapes, which older script parsers
  /// read as line ends.
  Script,
};

/// The most bytes that one byte of text becomes inside a JSON string.
inline constexpr std::size_t kJsonBytesPerByte = 6;

/// Writes `cp437` as the inside of a JSON string, without its quotes, from
/// `out`, which has room for kJsonBytesPerByte bytes per byte of the text;
/// returns where it ends.
char* JsonTextTo(char* out, std::string_view cp437, JsonTarget target);

/// `cp437` as the inside of a JSON string, without its quotes.
void AppendJsonText(std::string& out, std::string_view cp437, JsonTarget target);

/// `cp437` as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view cp437, JsonTarget target = JsonTarget::Data);

/// Host text that is UTF-8 already (a link template, a timestamp) as a
/// JSON string, quotes included.
void AppendJsonHostString(std::string& out, std::string_view utf8, JsonTarget target);

}  // namespace listing
