#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/PString.h"

namespace bbsdata {

using support::PString;

/// STATUS.DAT, one record of 5666 bytes; only the data path is read.
///
///   offset  size  field
///        0   256  DataPath   PString, capacity 255: folder of UPLOADS.DAT,
///                            VERBOSE.DAT and the .DIR files, with its
///                            trailing backslash
///      256  5410  (not read)
struct StatusRecord {
  static constexpr std::size_t kSize = 5666;
  PString<255> DataPath;
};

/// UPLOADS.DAT, one 237-byte record per file area; the area's number is its
/// record index from 0.
///
///   offset  size  field
///        0    41  AreaName      PString, capacity 40; may hold colour codes
///       41    13  AreaFileName  PString, capacity 12: base name of the .DIR
///       54   109  AreaPath      PString, capacity 108, with trailing backslash
///      163     1  AreaFlags     bit 2: DirInAreaPath
///      164    73  (not read)
struct AreaRecord {
  static constexpr std::size_t kSize = 237;
  static constexpr std::uint8_t kDirInAreaPath = 1u << 2;
  PString<40> AreaName;
  PString<12> AreaFileName;
  PString<108> AreaPath;
  std::uint8_t AreaFlags = 0;

  /// The area's .DIR file lives in AreaPath instead of DataPath.
  bool DirInAreaPath() const { return (AreaFlags & kDirInAreaPath) != 0; }
};

/// An area's .DIR file, 146-byte records. Record 0 is the header, of which
/// only the Blocks position is read: it holds the number of file records.
///
///   offset  size  field
///        0    13  FileName        PString, capacity 12
///       13    63  Description     PString, capacity 62
///       76     2  Downloads       signed 16-bit
///       78     1  (not read)
///       79     2  Blocks          signed 16-bit, size in 128-byte blocks
///       81     2  (not read)
///       83    37  Uploader        PString, capacity 36
///      120    11  UploadDate      PString, capacity 10: MM/DD/YY
///      131     4  VerbosePointer  signed 32-bit record of VERBOSE.DAT; -1 none
///      135     1  FileStatus      bit 0: NotValidated, bit 1: Offline
///      136    10  (not read)
struct FileRecord {
  static constexpr std::size_t kSize = 146;
  static constexpr std::size_t kBlocksOffset = 79;
  static constexpr std::uint8_t kNotValidated = 1u << 0;
  static constexpr std::uint8_t kOffline = 1u << 1;
  PString<12> FileName;
  PString<62> Description;
  std::int16_t Downloads = 0;
  std::int16_t Blocks = 0;
  PString<36> Uploader;
  PString<10> UploadDate;
  std::int32_t VerbosePointer = -1;
  std::uint8_t FileStatus = 0;

  bool NotValidated() const { return (FileStatus & kNotValidated) != 0; }
  bool Offline() const { return (FileStatus & kOffline) != 0; }
};

/// VERBOSE.DAT, 204-byte records: a file's extended description as four
/// lines, each a PString of capacity 50 (51 bytes); the first empty line
/// ends the description.
struct VerboseRecord {
  static constexpr std::size_t kSize = 204;
  std::array<PString<50>, 4> VerboseLines;
};

/// A text field of a record as it stands in the record's bytes, cut to its
/// capacity like PString::Decode; for the listing's per-file work, which
/// reads each field once and need not copy it.
template <std::size_t Offset, std::size_t Capacity, std::size_t RecordSize>
std::string_view FieldView(std::span<const std::uint8_t, RecordSize> bytes) {
  static_assert(Offset + 1 + Capacity <= RecordSize);
  const std::size_t length = std::min<std::size_t>(bytes[Offset], Capacity);
  return {reinterpret_cast<const char*>(bytes.data()) + Offset + 1, length};
}

/// A file record read in place: its fields straight from the bytes of the
/// record, valid as long as those bytes are. Same layout as FileRecord.
class FileRecordView {
 public:
  explicit FileRecordView(std::span<const std::uint8_t, FileRecord::kSize> bytes) : bytes_(bytes) {}

  std::string_view FileName() const { return FieldView<0, 12>(bytes_); }
  std::string_view Description() const { return FieldView<13, 62>(bytes_); }
  std::int16_t Downloads() const { return I16(76); }
  std::int16_t Blocks() const { return I16(FileRecord::kBlocksOffset); }
  std::string_view Uploader() const { return FieldView<83, 36>(bytes_); }
  std::string_view UploadDate() const { return FieldView<120, 10>(bytes_); }
  std::int32_t VerbosePointer() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes_[131]) |
                                     (static_cast<std::uint32_t>(bytes_[132]) << 8) |
                                     (static_cast<std::uint32_t>(bytes_[133]) << 16) |
                                     (static_cast<std::uint32_t>(bytes_[134]) << 24));
  }
  std::uint8_t FileStatus() const { return bytes_[135]; }
  bool NotValidated() const { return (FileStatus() & FileRecord::kNotValidated) != 0; }
  bool Offline() const { return (FileStatus() & FileRecord::kOffline) != 0; }

 private:
  std::int16_t I16(std::size_t at) const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)));
  }
  std::span<const std::uint8_t, FileRecord::kSize> bytes_;
};

/// Line `index` (0 to 3) of a VERBOSE.DAT record, read in place.
inline std::string_view VerboseLineView(std::span<const std::uint8_t, VerboseRecord::kSize> bytes, std::size_t index) {
  const std::size_t at = index * 51;
  return {reinterpret_cast<const char*>(bytes.data()) + at + 1, std::min<std::size_t>(bytes[at], 50)};
}

StatusRecord DecodeStatusRecord(std::span<const std::uint8_t, StatusRecord::kSize> bytes);
AreaRecord DecodeAreaRecord(std::span<const std::uint8_t, AreaRecord::kSize> bytes);
FileRecord DecodeFileRecord(std::span<const std::uint8_t, FileRecord::kSize> bytes);
/// The file count of a .DIR header record.
std::int16_t DecodeHeaderCount(std::span<const std::uint8_t, FileRecord::kSize> bytes);
VerboseRecord DecodeVerboseRecord(std::span<const std::uint8_t, VerboseRecord::kSize> bytes);

}  // namespace bbsdata
