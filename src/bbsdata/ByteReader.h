#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/PString.h"

namespace bbsdata {

/// A cursor over the bytes of one record. Integers are little-endian and
/// built from their bytes, so the decoding does not depend on the host.
/// Records have fixed sizes, so the decoders check their layouts at compile
/// time and never read outside the record.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t ReadU8() { return bytes_[pos_++]; }
  std::uint16_t ReadU16Le() {
    const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::int16_t ReadI16Le() { return static_cast<std::int16_t>(ReadU16Le()); }
  std::uint32_t ReadU32Le() {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes_[pos_]) | (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  std::int32_t ReadI32Le() { return static_cast<std::int32_t>(ReadU32Le()); }
  /// A length-prefixed text field of capacity N (N + 1 bytes).
  template <std::size_t N>
  support::PString<N> ReadString() {
    const auto field = bytes_.subspan(pos_).template first<N + 1>();
    pos_ += N + 1;
    return support::PString<N>::Decode(field);
  }
  void Skip(std::size_t n) { pos_ += n; }
  std::size_t Position() const { return pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace bbsdata
