#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace bbsdata {

/// A file of fixed-size records read through one buffer: record n begins at
/// byte n times the record size, and bytes after the last whole record are
/// no record. Seeking and reading is the interface; the buffer decides when
/// the host is asked. One reader serves one file at a time and keeps its
/// buffer across Open calls, so listing area after area allocates nothing.
class RecordFile {
 public:
  /// `bufferBytes` is rounded to whole records, at least one.
  RecordFile(std::size_t recordSize, std::size_t bufferBytes);

  /// Takes over an opened file; `name` is used in failure reports.
  void Open(std::unique_ptr<platform::InputFile> file, std::string name);
  bool IsOpen() const { return file_ != nullptr; }

  /// The number of whole records in the file.
  std::int64_t RecordCount() const { return count_; }
  /// The next Read returns record `index` (from 0).
  void Seek(std::int64_t index) { pos_ = index; }
  /// True when no whole record is left at the current position.
  bool Eof() const { return pos_ < 0 || pos_ >= count_; }
  /// The record at the current position, valid until the next Read; the
  /// position moves on by one. A read with no whole record there is a fatal
  /// read failure (100).
  std::span<const std::uint8_t> Read() {
    // The buffered case is the one of nearly every record, so it is inline.
    if (Eof()) ReadPastEnd();
    if (pos_ < firstBuffered_ || pos_ >= firstBuffered_ + buffered_) Fill(pos_);
    const auto offset = static_cast<std::size_t>(pos_ - firstBuffered_) * recordSize_;
    ++pos_;
    return std::span<const std::uint8_t>(buffer_).subspan(offset, recordSize_);
  }
  /// Reads a whole record of known size.
  template <std::size_t N>
  std::span<const std::uint8_t, N> ReadRecord() {
    return Read().first<N>();
  }
  /// Closes the file; a failure of the host is fatal.
  void Close();
  const std::string& Name() const { return name_; }

 private:
  void Fill(std::int64_t index);
  [[noreturn]] void ReadPastEnd() const;

  std::size_t recordSize_;
  std::vector<std::uint8_t> buffer_;
  std::unique_ptr<platform::InputFile> file_;
  std::string name_;
  std::int64_t count_ = 0;
  std::int64_t pos_ = 0;
  // Records firstBuffered_ .. firstBuffered_ + buffered_ - 1 are in buffer_.
  std::int64_t firstBuffered_ = 0;
  std::int64_t buffered_ = 0;
};

}  // namespace bbsdata
