#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace support {

/// Copies `n` bytes to a place that does not overlap the source. The texts
/// of the list are short and of every length, so they are moved in a few
/// fixed-size pieces (overlapping where the length is not a multiple)
/// rather than by a library call or a string instruction, whose start-up
/// costs more than such a copy itself. `MaxBytes` bounds `n`, so that a
/// short string takes only the pieces it can need.
template <std::size_t MaxBytes = 255>
inline void CopyShort(char* dst, const char* src, std::size_t n) {
  if constexpr (MaxBytes >= 32) {
    if (n >= 32) {
      for (std::size_t i = 0; i + 32 < n; i += 32) std::memcpy(dst + i, src + i, 32);
      std::memcpy(dst + n - 32, src + n - 32, 32);
      return;
    }
  }
  if constexpr (MaxBytes >= 16) {
    if (n >= 16) {
      std::memcpy(dst, src, 16);
      std::memcpy(dst + n - 16, src + n - 16, 16);
      return;
    }
  }
  if constexpr (MaxBytes >= 8) {
    if (n >= 8) {
      std::memcpy(dst, src, 8);
      std::memcpy(dst + n - 8, src + n - 8, 8);
      return;
    }
  }
  if constexpr (MaxBytes >= 4) {
    if (n >= 4) {
      std::memcpy(dst, src, 4);
      std::memcpy(dst + n - 4, src + n - 4, 4);
      return;
    }
  }
  if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

/// A length-prefixed 8-bit string of fixed capacity, the text type of the BBS
/// records and of every line the list is built from. It never allocates.
/// Assigning or appending more than `Capacity` characters keeps the first
/// `Capacity`; positions in the text count from 1.
template <std::size_t Capacity>
class PString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  PString() = default;
  PString(std::string_view text) { Assign(text); }  // NOLINT: texts convert freely
  PString(const char* text) : PString(std::string_view(text)) {}  // NOLINT
  template <std::size_t Other>
  PString(const PString<Other>& other) {  // NOLINT: as Pascal assignment
    Assign(other.View());
  }

  // Copies move only the characters in use, not the whole capacity: the
  // list builds many short lines from 255-character buffers.
  PString(const PString& other) noexcept : length_(other.length_) {
    CopyShort<Capacity>(chars_.data(), other.chars_.data(), length_);
  }
  PString& operator=(const PString& other) noexcept {
    if (this == &other) return *this;
    length_ = other.length_;
    CopyShort<Capacity>(chars_.data(), other.chars_.data(), length_);
    return *this;
  }

  void Assign(std::string_view text) {
    // A part of this very string may be assigned to it, hence the move.
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    if (length_ > 0) std::memmove(chars_.data(), text.data(), length_);
  }
  PString& operator=(const char* text) { return *this = std::string_view(text); }
  PString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  template <std::size_t Other>
  PString& operator=(const PString<Other>& other) {
    Assign(other.View());
    return *this;
  }

  /// Appends what fits; the rest of `text` is cut off.
  void Append(std::string_view text) {
    const std::size_t n = std::min(text.size(), Capacity - length_);
    if (n == 0) return;
    CopyShort<Capacity>(chars_.data() + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  void Append(char c) {
    if (length_ < Capacity) chars_[length_++] = c;
  }
  PString& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }

  /// Keeps the first `n` characters (all of them when `n` is larger).
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  void Clear() { length_ = 0; }

  /// Removes the character at 1-based `pos`, when there is one.
  void Delete(std::size_t pos) {
    if (pos < 1 || pos > length_) return;
    std::memmove(chars_.data() + pos - 1, chars_.data() + pos, length_ - pos);
    --length_;
  }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  /// The character at 1-based `pos`; `pos` must lie in 1..Length().
  char At(std::size_t pos) const { return chars_[pos - 1]; }
  char Last() const { return chars_[length_ - 1]; }
  /// The characters as stored: no trimming and no code-page conversion.
  std::string_view View() const { return {chars_.data(), length_}; }
  operator std::string_view() const { return View(); }  // NOLINT

  friend bool operator==(const PString& a, const PString& b) { return a.View() == b.View(); }

 private:
  std::uint8_t length_ = 0;
  // Only the first length_ characters are ever read.
  std::array<char, Capacity> chars_;
};

/// The working text of the helpers: every joined text is cut at 255 characters.
using Text = PString<255>;

}  // namespace support
