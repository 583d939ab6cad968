#include "listing/Utf8Copy.h"

#include <cstdint>
#include <cstring>

#include "listing/WordScan.h"
#include "support/Cp437.h"

namespace listing {

namespace {

// The UTF-8 bytes of each CP437 byte, padded so that four can always be
// copied at once.
struct Utf8Bytes {
  char Bytes[4];
  std::uint8_t Length;
};

struct Utf8Table {
  Utf8Bytes Of[256];
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      Of[b] = Utf8Bytes{{0, 0, 0, 0}, 0};
      Of[b].Length = static_cast<std::uint8_t>(support::Cp437ToUtf8(static_cast<std::uint8_t>(b), Of[b].Bytes));
    }
  }
};

const Utf8Table& Table() {
  static const Utf8Table table;
  return table;
}

}  // namespace

void Utf8Copy::Write(std::span<const char> bytes) {
  list_.Write(bytes);
  const Utf8Table& table = Table();
  // Three bytes at most per character, a CR held back from before, and
  // room to copy four bytes for the last one.
  if (buffer_.size() < bytes.size() * 3 + 5) buffer_.resize(bytes.size() * 3 + 5);
  char* out = buffer_.data();
  if (pendingCr_ && !bytes.empty()) {
    pendingCr_ = false;
    if (bytes[0] != '\n') *out++ = '\r';
  }
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Eight ASCII bytes without a CR pass as they are.
    while (i + 8 <= n) {
      const std::uint64_t w = wordscan::Load(bytes.data() + i);
      if (wordscan::HasHigh(w) || wordscan::HasByte(w, '\r')) break;
      std::memcpy(out, bytes.data() + i, 8);
      out += 8;
      i += 8;
    }
    if (i == n) break;
    const char c = bytes[i];
    if (c == '\r') {
      // CR LF becomes LF; a CR at the end waits for the next write.
      if (i + 1 == n) pendingCr_ = true;
      else if (bytes[i + 1] != '\n') *out++ = '\r';
      continue;
    }
    const Utf8Bytes& u = table.Of[static_cast<std::uint8_t>(c)];
    std::memcpy(out, u.Bytes, 4);
    out += u.Length;
  }
  copy_.Write(std::span<const char>(buffer_.data(), static_cast<std::size_t>(out - buffer_.data())));
}

platform::OutputProblem Utf8Copy::Ready() {
  if (pendingCr_) {
    pendingCr_ = false;
    copy_.Write(std::span<const char>("\r", 1));
  }
  return list_.Ready();
}

platform::OutputProblem Utf8Copy::Finish() {
  if (pendingCr_) {
    pendingCr_ = false;
    copy_.Write(std::span<const char>("\r", 1));
  }
  return list_.Finish();
}

}  // namespace listing
