/*
 * Builds web links by putting percent-encoded area and file names into a template. Area must run
 * before Of, which reuses the encoded area for each file that follows.
 */
#include "listing/FileUrl.h"

#include <cstdint>

#include "support/Cp437.h"

namespace listing {

namespace {

void AppendEncoded(std::string& out, std::string_view bytes) {
  // Encoding goes byte by byte, so a character of two UTF-8 bytes becomes two escapes: C3 A9 gives
  // %C3%A9.
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

}  // namespace

void AppendFileLink(std::string& out, std::string_view hostName) { AppendEncoded(out, hostName); }

void AppendUrlPiece(std::string& out, std::string_view cp437) { AppendEncoded(out, support::Cp437ToUtf8(cp437)); }

void FileUrl::Area(std::string_view areaFileName) {
  areaPiece_.clear();
  AppendUrlPiece(areaPiece_, areaFileName);
}

const std::string& FileUrl::Of(std::string_view fileName) {
  namePiece_.clear();
  AppendUrlPiece(namePiece_, fileName);
  url_.clear();
  const std::string_view pattern = pattern_;
  for (std::size_t i = 0; i < pattern.size();) {
    // compare stops at the template's end, so a cut-off "{are" is copied as text. Inserted pieces
    // are not searched for placeholders again.
    if (pattern.compare(i, 6, "{area}") == 0) {
      url_ += areaPiece_;
      i += 6;
    } else if (pattern.compare(i, 6, "{name}") == 0) {
      url_ += namePiece_;
      i += 6;
    } else {
      url_ += pattern[i++];
    }
  }
  return url_;
}

}  // namespace listing
