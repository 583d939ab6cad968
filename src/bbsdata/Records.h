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

/// One field of a record: where it starts and how many bytes it takes. A
/// text field's width is its length byte and its capacity.
struct Field {
  std::size_t Offset;
  std::size_t Width;
  constexpr std::size_t End() const { return Offset + Width; }
};

/// Whether the fields follow each other without gap or overlap from byte 0
/// and end exactly at the record's size.
template <std::size_t N>
constexpr bool FieldsTile(const std::array<Field, N>& fields, std::size_t recordSize) {
  std::size_t at = 0;
  for (const Field& f : fields) {
    if (f.Offset != at) return false;
    at = f.End();
  }
  return at == recordSize;
}

/// STATUS.DAT, one record of 5666 bytes; only the data path is read.
///
///   offset  size  field
///        0   256  DataPath   PString, capacity 255: folder of UPLOADS.DAT,
///                            VERBOSE.DAT and the .DIR files, with its
///                            trailing backslash
///      256  5410  (not read)
namespace status_layout {
inline constexpr std::size_t kSize = 5666;
inline constexpr Field DataPath{0, 1 + 255};
inline constexpr Field Rest{DataPath.End(), 5410};
inline constexpr std::array kFields{DataPath, Rest};
static_assert(FieldsTile(kFields, kSize));
}  // namespace status_layout

/// UPLOADS.DAT, one 237-byte record per file area; the area's number is its
/// record index from 0.
///
///   offset  size  field
///        0    41  AreaName      PString, capacity 40; may hold colour codes
///       41    13  AreaFileName  PString, capacity 12: base name of the .DIR
///       54   109  AreaPath      PString, capacity 108, with trailing backslash
///      163     1  AreaFlags     bit 2: DirInAreaPath
///      164    73  (not read)
namespace area_layout {
inline constexpr std::size_t kSize = 237;
inline constexpr Field AreaName{0, 1 + 40};
inline constexpr Field AreaFileName{41, 1 + 12};
inline constexpr Field AreaPath{54, 1 + 108};
inline constexpr Field AreaFlags{163, 1};
inline constexpr Field Rest{164, 73};
inline constexpr std::array kFields{AreaName, AreaFileName, AreaPath, AreaFlags, Rest};
static_assert(FieldsTile(kFields, kSize));
}  // namespace area_layout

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
namespace file_layout {
inline constexpr std::size_t kSize = 146;
inline constexpr Field FileName{0, 1 + 12};
inline constexpr Field Description{13, 1 + 62};
inline constexpr Field Downloads{76, 2};
inline constexpr Field Unused1{78, 1};
inline constexpr Field Blocks{79, 2};
inline constexpr Field Unused2{81, 2};
inline constexpr Field Uploader{83, 1 + 36};
inline constexpr Field UploadDate{120, 1 + 10};
inline constexpr Field VerbosePointer{131, 4};
inline constexpr Field FileStatus{135, 1};
inline constexpr Field Rest{136, 10};
inline constexpr std::array kFields{FileName, Description, Downloads, Unused1, Blocks,    Unused2,
                                    Uploader, UploadDate,  VerbosePointer, FileStatus, Rest};
static_assert(FieldsTile(kFields, kSize));
/// The header record keeps the number of file records where a file record
/// keeps its Blocks.
inline constexpr Field HeaderCount = Blocks;
inline constexpr std::uint8_t kNotValidated = 1u << 0;
inline constexpr std::uint8_t kOffline = 1u << 1;
/// Blocks counts the file's size in blocks of this many bytes.
inline constexpr std::int32_t kBlockBytes = 128;
}  // namespace file_layout

/// VERBOSE.DAT, 204-byte records: a file's extended description as four
/// lines, each a PString of capacity 50; the first empty line ends the
/// description.
///
///   offset  size  field
///        0    51  line 1
///       51    51  line 2
///      102    51  line 3
///      153    51  line 4
namespace verbose_layout {
inline constexpr std::size_t kSize = 204;
inline constexpr std::size_t kLineCapacity = 50;
inline constexpr std::size_t kLines = 4;
inline constexpr std::array kFields{Field{0, 1 + kLineCapacity}, Field{51, 1 + kLineCapacity},
                                    Field{102, 1 + kLineCapacity}, Field{153, 1 + kLineCapacity}};
static_assert(kFields.size() == kLines);
static_assert(FieldsTile(kFields, kSize));
}  // namespace verbose_layout

/// The text of a length-prefixed field as it stands in the record's bytes.
/// A length byte above the capacity is read as the capacity: nothing beyond
/// the field is ever taken.
template <std::size_t RecordSize>
std::string_view TextField(std::span<const std::uint8_t, RecordSize> bytes, Field field) {
  const std::size_t length = std::min<std::size_t>(bytes[field.Offset], field.Width - 1);
  return {reinterpret_cast<const char*>(bytes.data()) + field.Offset + 1, length};
}

/// A little-endian signed 16-bit field.
template <std::size_t RecordSize>
std::int16_t I16Field(std::span<const std::uint8_t, RecordSize> bytes, Field field) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(bytes[field.Offset] | (bytes[field.Offset + 1] << 8)));
}

/// A little-endian signed 32-bit field.
template <std::size_t RecordSize>
std::int32_t I32Field(std::span<const std::uint8_t, RecordSize> bytes, Field field) {
  const std::size_t at = field.Offset;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
                                   (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

/// STATUS.DAT's record, decoded.
struct StatusRecord {
  static constexpr std::size_t kSize = status_layout::kSize;
  PString<255> DataPath;
};

/// An area's number is a signed 16-bit record index of UPLOADS.DAT, so a
/// board has at most this many areas; records past them are not read.
inline constexpr std::int64_t kMaxAreas = 32768;

/// An UPLOADS.DAT record, decoded: the area stays in force while it is
/// listed, so its fields are copied.
struct AreaRecord {
  static constexpr std::size_t kSize = area_layout::kSize;
  static constexpr std::uint8_t kDirInAreaPath = 1u << 2;
  PString<40> AreaName;
  PString<12> AreaFileName;
  PString<108> AreaPath;
  std::uint8_t AreaFlags = 0;

  /// The area's .DIR file lives in AreaPath instead of DataPath.
  bool DirInAreaPath() const { return (AreaFlags & kDirInAreaPath) != 0; }
};

/// A .DIR file record read in place: its fields straight from the record's
/// bytes, valid as long as those bytes are. The listing reads each field of
/// a file once, so nothing is copied.
class FileRecordView {
 public:
  static constexpr std::size_t kSize = file_layout::kSize;
  explicit FileRecordView(std::span<const std::uint8_t, kSize> bytes) : bytes_(bytes) {}

  std::string_view FileName() const { return TextField(bytes_, file_layout::FileName); }
  std::string_view Description() const { return TextField(bytes_, file_layout::Description); }
  std::int16_t Downloads() const { return I16Field(bytes_, file_layout::Downloads); }
  std::int16_t Blocks() const { return I16Field(bytes_, file_layout::Blocks); }
  /// The size in bytes: |Blocks| blocks, at most 4,194,304.
  std::int32_t SizeInBytes() const {
    const std::int32_t blocks = Blocks();
    return (blocks < 0 ? -blocks : blocks) * file_layout::kBlockBytes;
  }
  std::string_view Uploader() const { return TextField(bytes_, file_layout::Uploader); }
  std::string_view UploadDate() const { return TextField(bytes_, file_layout::UploadDate); }
  std::int32_t VerbosePointer() const { return I32Field(bytes_, file_layout::VerbosePointer); }
  std::uint8_t FileStatus() const { return bytes_[file_layout::FileStatus.Offset]; }
  bool NotValidated() const { return (FileStatus() & file_layout::kNotValidated) != 0; }
  bool Offline() const { return (FileStatus() & file_layout::kOffline) != 0; }

 private:
  std::span<const std::uint8_t, kSize> bytes_;
};

/// The file count of a .DIR header record; 0 or less means no files.
inline std::int16_t HeaderFileCount(std::span<const std::uint8_t, file_layout::kSize> header) {
  return I16Field(header, file_layout::HeaderCount);
}

/// The extended lines of a VERBOSE.DAT record, read in place.
inline std::array<std::string_view, verbose_layout::kLines> VerboseLines(
    std::span<const std::uint8_t, verbose_layout::kSize> bytes) {
  std::array<std::string_view, verbose_layout::kLines> lines;
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = TextField(bytes, verbose_layout::kFields[i]);
  return lines;
}

StatusRecord DecodeStatusRecord(std::span<const std::uint8_t, StatusRecord::kSize> bytes);
AreaRecord DecodeAreaRecord(std::span<const std::uint8_t, AreaRecord::kSize> bytes);

}  // namespace bbsdata
