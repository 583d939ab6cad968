#include "bbsdata/Records.h"

#include "bbsdata/ByteReader.h"

namespace bbsdata {

StatusRecord DecodeStatusRecord(std::span<const std::uint8_t, StatusRecord::kSize> bytes) {
  ByteReader r(bytes);
  StatusRecord s;
  s.DataPath = r.ReadString<255>();
  return s;
}

AreaRecord DecodeAreaRecord(std::span<const std::uint8_t, AreaRecord::kSize> bytes) {
  ByteReader r(bytes);
  AreaRecord a;
  a.AreaName = r.ReadString<40>();
  a.AreaFileName = r.ReadString<12>();
  a.AreaPath = r.ReadString<108>();
  a.AreaFlags = r.ReadU8();
  return a;
}

static_assert(13 + 63 + 2 + 1 + 2 + 2 + 37 + 11 + 4 + 1 + 10 == FileRecord::kSize);
static_assert(41 + 13 + 109 + 1 + 73 == AreaRecord::kSize);
static_assert(4 * 51 == VerboseRecord::kSize);

// The file and extended-description layouts are read in one place, the
// views of the header, which the listing uses as they are.
FileRecord DecodeFileRecord(std::span<const std::uint8_t, FileRecord::kSize> bytes) {
  const FileRecordView view(bytes);
  FileRecord f;
  f.FileName = view.FileName();
  f.Description = view.Description();
  f.Downloads = view.Downloads();
  f.Blocks = view.Blocks();
  f.Uploader = view.Uploader();
  f.UploadDate = view.UploadDate();
  f.VerbosePointer = view.VerbosePointer();
  f.FileStatus = view.FileStatus();
  return f;
}

std::int16_t DecodeHeaderCount(std::span<const std::uint8_t, FileRecord::kSize> bytes) {
  ByteReader r(bytes);
  r.Skip(FileRecord::kBlocksOffset);
  return r.ReadI16Le();
}

VerboseRecord DecodeVerboseRecord(std::span<const std::uint8_t, VerboseRecord::kSize> bytes) {
  VerboseRecord v;
  for (std::size_t i = 0; i < v.VerboseLines.size(); ++i) v.VerboseLines[i] = VerboseLineView(bytes, i);
  return v;
}

}  // namespace bbsdata
