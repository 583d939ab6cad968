/*
 * Copies fields out of raw record bytes, so the decoded records outlive the read window.
 */
#include "bbsdata/Records.h"

namespace bbsdata {

StatusRecord DecodeStatusRecord(std::span<const std::uint8_t, StatusRecord::kSize> bytes) {
  StatusRecord s;
  s.DataPath = TextField(bytes, status_layout::DataPath);
  return s;
}

AreaRecord DecodeAreaRecord(std::span<const std::uint8_t, AreaRecord::kSize> bytes) {
  AreaRecord a;
  a.AreaName = TextField(bytes, area_layout::AreaName);
  a.AreaFileName = TextField(bytes, area_layout::AreaFileName);
  a.AreaPath = TextField(bytes, area_layout::AreaPath);
  // A plain byte without a length prefix, so TextField does not apply.
  a.AreaFlags = bytes[area_layout::AreaFlags.Offset];
  return a;
}

}  // namespace bbsdata
