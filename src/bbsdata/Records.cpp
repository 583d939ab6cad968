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

FileRecord DecodeFileRecord(std::span<const std::uint8_t, FileRecord::kSize> bytes) {
  ByteReader r(bytes);
  FileRecord f;
  f.FileName = r.ReadString<12>();
  f.Description = r.ReadString<62>();
  f.Downloads = r.ReadI16Le();
  r.Skip(1);
  f.Blocks = r.ReadI16Le();
  r.Skip(2);
  f.Uploader = r.ReadString<36>();
  f.UploadDate = r.ReadString<10>();
  f.VerbosePointer = r.ReadI32Le();
  f.FileStatus = r.ReadU8();
  return f;
}

std::int16_t DecodeHeaderCount(std::span<const std::uint8_t, FileRecord::kSize> bytes) {
  ByteReader r(bytes);
  r.Skip(FileRecord::kBlocksOffset);
  return r.ReadI16Le();
}

VerboseRecord DecodeVerboseRecord(std::span<const std::uint8_t, VerboseRecord::kSize> bytes) {
  ByteReader r(bytes);
  VerboseRecord v;
  for (auto& line : v.VerboseLines) line = r.ReadString<50>();
  return v;
}

}  // namespace bbsdata
