#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/ListedEntry.h"

namespace listing {

/// The top of the list, as the preamble writes it.
struct ListingHead {
  /// The header file's lines as copied into the list (CP437, no line ends).
  std::vector<std::string> HeaderLines;
  /// The title without its quotes, upper-cased; empty when none.
  std::string Title;
  /// The age in days up to which a file is new; -1 when none is.
  std::int16_t NewDays = -1;
  bool NewOnly = false;
  bool ShowDownloads = false;
  bool ShowUploader = false;
  bool ShowStatistics = true;
};

/// An area that gets a section in the list.
struct AreaHeading {
  /// The area's record index in UPLOADS.DAT, from 0.
  std::int32_t Number = 0;
  /// The area name without colour codes.
  std::string_view Name;
  /// AreaFileName: the base name of the area's .DIR file.
  std::string_view FileName;
};

/// The counts of the files an area section listed.
struct AreaTotals {
  std::int32_t OnlineCount = 0;
  std::int32_t OfflineCount = 0;
  std::int64_t ByteTotal = 0;
};

/// One row of the statistics table.
struct StatisticsRow {
  std::string_view Name;
  std::uint16_t FileCount = 0;
  std::int64_t ByteCount = 0;
};

/// The statistics table as the list prints it: the rows shown, in order,
/// and the totals over every recorded area.
struct StatisticsTable {
  std::vector<StatisticsRow> Rows;
  std::int64_t FileTotal = 0;
  std::int64_t ByteTotal = 0;
};

/// A further rendering of the list, fed by the same pass that writes the
/// text list, with exactly its entries in its order. The calls come in this
/// order: Begin, then per area section AreaBegin, Entry for each listed
/// file, AreaEnd; then Statistics when the list has the table; then End.
/// Failures are thrown as support::IoFailure.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual void Begin(const ListingHead& head) = 0;
  virtual void AreaBegin(const AreaHeading& area) = 0;
  virtual void Entry(const ListedEntry& entry) = 0;
  virtual void AreaEnd(const AreaTotals& totals) = 0;
  virtual void Statistics(const StatisticsTable& table) = 0;
  virtual void End() = 0;
};

}  // namespace listing
