#include "listing/JsonText.h"

#include <cstdint>
#include <cstring>

#include "listing/WordScan.h"
#include "support/Cp437.h"

namespace listing {

namespace {

using wordscan::Escaped;

constexpr char kHex[] = "0123456789abcdef";

void SetEscape(Escaped& e, std::string_view text) {
  std::memcpy(e.Bytes, text.data(), text.size());
  e.Length = static_cast<std::uint8_t>(text.size());
}

void SetUnicodeEscape(Escaped& e, char32_t cp) {
  std::memcpy(e.Bytes, "\\u", 2);
  for (int i = 0; i < 4; ++i) e.Bytes[2 + i] = kHex[(cp >> (12 - 4 * i)) & 15];
  e.Length = 6;
}

// What each byte becomes inside a JSON string for one target, from CP437
// text, or from UTF-8 host text, whose bytes above 127 pass as they are.
struct JsonTable {
  Escaped Of[256];
  JsonTable(JsonTarget target, bool cp437) {
    for (int b = 0; b < 256; ++b) {
      Escaped& e = Of[b];
      std::memset(e.Bytes, 0, sizeof e.Bytes);
      const auto byte = static_cast<std::uint8_t>(b);
      if (b == '"' || b == '\\') {
        e.Bytes[0] = '\\';
        e.Bytes[1] = static_cast<char>(b);
        e.Length = 2;
      } else if (b == '<' && target == JsonTarget::Script) {
        SetEscape(e, "\\x3c");
      } else if (!cp437 && (byte < 0x20 || byte == 0x7F || byte >= 0x80)) {
        // Host text: its control bytes as themselves, the rest as it is.
        if (byte < 0x20) SetUnicodeEscape(e, byte);
        else SetEscape(e, std::string_view(reinterpret_cast<const char*>(&byte), 1));
      } else if (target == JsonTarget::Script && (byte < 0x20 || byte >= 0x7F)) {
        SetUnicodeEscape(e, support::Cp437Glyph(byte));
      } else if (byte < 0x20) {
        SetUnicodeEscape(e, byte);
      } else {
        e.Length = static_cast<std::uint8_t>(support::Cp437ToUtf8(byte, e.Bytes));
      }
    }
  }
};

const JsonTable& TableFor(JsonTarget target, bool cp437) {
  static const JsonTable data(JsonTarget::Data, true), script(JsonTarget::Script, true),
      hostData(JsonTarget::Data, false), hostScript(JsonTarget::Script, false);
  if (cp437) return target == JsonTarget::Data ? data : script;
  return target == JsonTarget::Data ? hostData : hostScript;
}

// Runs of eight bytes that need no escape pass as they are: printable
// ASCII without the quote and the backslash (and "<" for the script).
char* EscapeTo(char* out, std::string_view text, JsonTarget target, bool cp437) {
  const JsonTable& table = TableFor(target, cp437);
  if (target == JsonTarget::Data)
    return wordscan::EscapeTo(out, text, table.Of, [](std::uint64_t w) {
      using namespace wordscan;
      return !(HasHigh(w) || HasLess(w, 0x20) || HasByte(w, '"') || HasByte(w, '\\'));
    });
  return wordscan::EscapeTo(out, text, table.Of, [](std::uint64_t w) {
    using namespace wordscan;
    return !(HasHigh(w) || HasLess(w, 0x20) || HasByte(w, '<') || HasByte(w, '"') || HasByte(w, '\\') ||
             HasByte(w, 0x7F));
  });
}

}  // namespace

char* JsonTextTo(char* out, std::string_view cp437, JsonTarget target) { return EscapeTo(out, cp437, target, true); }

void AppendJsonText(std::string& out, std::string_view cp437, JsonTarget target) {
  const std::size_t old = out.size();
  out.resize(old + cp437.size() * kJsonBytesPerByte);
  char* const end = JsonTextTo(out.data() + old, cp437, target);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendJsonString(std::string& out, std::string_view cp437, JsonTarget target) {
  out += '"';
  AppendJsonText(out, cp437, target);
  out += '"';
}

void AppendJsonHostString(std::string& out, std::string_view utf8, JsonTarget target) {
  out += '"';
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9; in the script they are
  // escaped, the text around them as the table says.
  for (std::size_t from = 0; from <= utf8.size();) {
    std::size_t at = target == JsonTarget::Script ? utf8.find("\xE2\x80", from) : std::string_view::npos;
    while (at != std::string_view::npos && !(at + 2 < utf8.size() && (utf8[at + 2] == '\xA8' || utf8[at + 2] == '\xA9')))
      at = utf8.find("\xE2\x80", at + 1);
    const std::string_view piece = utf8.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    const std::size_t old = out.size();
    out.resize(old + piece.size() * kJsonBytesPerByte);
    out.resize(static_cast<std::size_t>(EscapeTo(out.data() + old, piece, target, false) - out.data()));
    if (at == std::string_view::npos) break;
    out += utf8[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
    from = at + 3;
  }
  out += '"';
}

}  // namespace listing
