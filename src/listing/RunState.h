#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bbsdata/RecordFile.h"
#include "bbsdata/Records.h"
#include "listing/ListOptions.h"
#include "listing/ListedEntry.h"
#include "support/Dates.h"
#include "support/PString.h"
#include "support/WildMatch.h"

namespace listing {

inline constexpr std::size_t kExcludeEntries = 1000;
inline constexpr std::size_t kIncludeEntries = 256;
inline constexpr std::size_t kAreaStatEntries = 256;

/// One entry of a selection list: a line of its file, cut to 12 characters
/// and upper-cased, with its wildcard fields made once at load time.
struct SelectionEntry {
  support::PString<12> Text;
  support::WildFields Fields;
};

/// The exclude and include lists, numbered from 1 in the files; here from 0.
struct SelectionLists {
  std::array<SelectionEntry, kExcludeEntries> Exclude;
  std::int16_t ExcludeCount = 0;
  std::array<SelectionEntry, kIncludeEntries> Include;
  std::int16_t IncludeCount = 0;
  /// The entries compiled for matching, made once the lists are loaded.
  support::WildSet ExcludeSet;
  support::WildSet IncludeSet;
};

/// What the statistics keep of one area.
struct AreaStat {
  support::PString<60> Name;   ///< the area name without colour codes; empty: unused
  std::uint16_t FileCount = 0;  ///< online files listed, low 16 bits
  std::int64_t ByteCount = 0;   ///< bytes of those files
};

/// The counters of the area being listed; the statistics reuse OnlineCount
/// and ByteTotal for the grand totals. Byte totals are 64-bit so that a
/// collection of several gigabytes is not printed as a negative number.
struct AreaCounters {
  std::int32_t OnlineCount = 0;
  std::int32_t OfflineCount = 0;
  std::int64_t ByteTotal = 0;
};

/// All state of one run. Storage is fixed: it is made before the list is
/// written and nothing in it grows while the list is written.
struct RunState {
  RunState();

  support::DateSettings Dates;
  ListOptions Options;
  SelectionLists Lists;
  /// DataPath of STATUS.DAT: the folder of UPLOADS.DAT, VERBOSE.DAT and the
  /// .DIR files, joined to names as stored.
  support::PString<255> DataPath;

  bbsdata::RecordFile Uploads;
  bbsdata::RecordFile Verbose;
  bbsdata::RecordFile Dir;

  std::array<AreaStat, kAreaStatEntries> AreaStats;
  std::size_t FilledAreaStats = 0;
  AreaCounters Counters;
  /// Online files listed in the whole run, for the exit code of a /N run.
  std::int64_t ListedOnlineFiles = 0;

  /// DescLines, kept here so that each entry reuses the same storage.
  std::array<support::Text, kDescLines> DescLines;
};

}  // namespace listing
