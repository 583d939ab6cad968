#include "listing/Utf8Copy.h"

#include <cstdint>

#include "support/Cp437.h"

namespace listing {

void Utf8Copy::Write(std::span<const char> bytes) {
  list_.Write(bytes);
  // Three bytes at most per character, and a CR held back from before.
  buffer_.resize(bytes.size() * 3 + 1);
  char* out = buffer_.data();
  for (const char c : bytes) {
    if (pendingCr_) {
      pendingCr_ = false;
      if (c != '\n') *out++ = '\r';
    }
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      if (c == '\r') pendingCr_ = true;
      else *out++ = c;
    } else {
      out += support::Cp437ToUtf8(byte, out);
    }
  }
  copy_.Write(std::span<const char>(buffer_.data(), static_cast<std::size_t>(out - buffer_.data())));
}

bool Utf8Copy::Finish() {
  if (pendingCr_) {
    pendingCr_ = false;
    copy_.Write(std::span<const char>("\r", 1));
  }
  return list_.Finish();
}

}  // namespace listing
