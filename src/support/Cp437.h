#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

/// The Unicode code point that a CP437 byte stands for in text. Bytes below
/// 128 are ASCII and map to themselves, control bytes included.
char32_t Cp437ToUnicode(std::uint8_t byte);

/// The code point of the glyph a DOS screen shows for a CP437 byte: like
/// Cp437ToUnicode, except that the control bytes 1 to 31 and 127 give their
/// pictures (☺ ☻ ♥ … ← for ESC … ⌂), and byte 0 a space.
char32_t Cp437Glyph(std::uint8_t byte);

/// Whether a byte is a control byte (0 to 31, or 127), which a terminal
/// would act on rather than show.
bool IsControlByte(std::uint8_t byte);

/// How AppendShowingControls shows a control byte.
enum class ControlsAs : bool {
  /// "?", every other byte kept as it is (host text, or CP437 where the
  /// locale has no such glyphs).
  QuestionMarks,
  /// The text is CP437 shown in UTF-8, each control byte as the glyph a
  /// DOS screen showed for it.
  DosGlyphs,
};

/// Appends `text` so that none of its bytes can drive a terminal.
void AppendShowingControls(std::string& out, std::string_view text, ControlsAs shown);

/// The UTF-8 bytes of a code point below U+10000, written to `out` (at most
/// 3); returns how many.
std::size_t EncodeUtf8(char32_t cp, char* out);

/// The UTF-8 bytes of one CP437 byte, written to `out` (at most 3); returns
/// how many.
std::size_t Cp437ToUtf8(std::uint8_t byte, char* out);

/// A CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

/// Where `utf8` stops being text that a web page, JSON data and an XML feed
/// can all hold: the offset of the first byte of a malformed sequence (a
/// byte of another character set, a stray or short sequence, an overlong
/// form, an encoded surrogate), of a control character, or of the
/// noncharacters U+FFFE and U+FFFF; npos when the whole is such text.
std::size_t FirstNonText(std::string_view utf8);

/// The CP437 byte for a code point: ASCII for ASCII, the byte 128 to 255 of
/// the same table that Cp437ToUnicode reads, and -1 when CP437 has no byte
/// for it. The control-byte pictures (☺ …) give -1: they name control
/// bytes, which never come from typed text.
int UnicodeToCp437(char32_t cp);

/// A UTF-8 text as CP437. A character that CP437 lacks, and each byte of a
/// malformed sequence, becomes "?".
std::string Utf8ToCp437(std::string_view utf8);

/// A command-line argument in the list's character set.
struct ArgumentText {
  std::string Cp437;
  /// How many characters CP437 lacks and were written as "?".
  std::size_t Replaced = 0;
};

/// Converts an argument as the host locale wrote it. In a UTF-8 locale an
/// argument that is valid UTF-8 becomes CP437 (é is 0x82), a character
/// CP437 lacks becoming "?"; an argument that is not valid UTF-8, or any
/// argument in another locale, keeps its bytes.
ArgumentText ArgumentToCp437(std::string_view argument, bool utf8Locale);

}  // namespace support
