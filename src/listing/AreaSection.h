#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bbsdata/RecordFile.h"
#include "listing/ListOptions.h"
#include "listing/ListingSink.h"
#include "listing/Selection.h"
#include "listing/SinkFanOut.h"
#include "platform/Platform.h"
#include "support/Dates.h"
#include "support/PString.h"

namespace listing {

inline constexpr std::size_t kAreaStatEntries = 256;

/// What the statistics keep of one area.
struct AreaStat {
  support::PString<60> Name;    ///< the area name without colour codes; empty: unused
  std::uint16_t FileCount = 0;  ///< online files listed, low 16 bits
  std::int64_t ByteCount = 0;   ///< bytes of those files
};

/// The counters of one area section: online and offline files listed and
/// the bytes of the online ones. Byte totals are 64-bit so that a
/// collection of several gigabytes is not printed as a negative number.
using AreaCounters = AreaTotals;

/// What the area loop reads. The driver owns all of it and keeps UPLOADS.DAT
/// and VERBOSE.DAT open for the loop to read.
struct AreaLoopInput {
  /// DataPath of STATUS.DAT, joined to .DIR names as stored.
  std::string_view DataPath;
  bbsdata::RecordFile& Uploads;
  bbsdata::RecordFile& Verbose;
  const ListOptions& Options;
  const SelectionLists& Lists;
  const support::DateSettings& Dates;
  /// Where the progress of each area and the area sections go: the
  /// headings, entries and totals.
  ListingSink& Out;
  /// The year of the run's ISO upload dates (IsoDate), which each entry
  /// then carries; 0 when no rendering shows them.
  int IsoYear = 0;
};

/// The areas' sections made beside each other, by Count worker threads,
/// as values that Sections, the pass's fan-out (the loop's Out), takes in
/// the order of the areas. The loop itself opens each .DIR file, in turn;
/// the workers read and close them, small areas handed over in runs. The
/// loop's Out gets the progress of every area, in turn, and the sections
/// through Sections.
struct AreaWorkers {
  int Count = 0;
  SinkFanOut* Sections = nullptr;
};

/// A selected area that has no .DIR file at either place its record names.
struct SkippedArea {
  std::int16_t Number = 0;
  support::Text Name;        ///< without colour codes
  support::Text InDataPath;  ///< the .DIR file's DOS name in the data folder
  support::Text InAreaPath;  ///< and in the area's own folder
};

/// A listed area whose .DIR file changed while it was read.
struct ChangedArea {
  enum class Outcome {
    ReadAgain,  ///< read again until it held still, and listed so
    LeftOut,    ///< it never held still, and the area is not listed
    MayMix,     ///< too large to be read whole: listed as it was read
  };
  std::int16_t Number = 0;
  support::Text Name;     ///< without colour codes
  support::Text DirName;  ///< the .DIR file's DOS name
  int Readings = 0;
  Outcome What = Outcome::ReadAgain;
};

/// What the area loop found, for the statistics, the warnings and the exit
/// code.
struct AreaLoopResult {
  /// Filled from the first entry up, in the order of the areas; the 257th
  /// and later areas are listed but not recorded.
  std::array<AreaStat, kAreaStatEntries> AreaStats;
  std::size_t FilledAreaStats = 0;
  /// Online files listed in the whole run.
  std::int64_t ListedOnlineFiles = 0;
  /// Offline files listed in the whole run.
  std::int64_t ListedOfflineFiles = 0;
  /// Bytes of the online files listed in the whole run.
  std::int64_t ListedBytes = 0;
  /// Areas that UPLOADS.DAT holds, that the lists selected, that got an
  /// AreaStats entry or would have (listed), and that were skipped for
  /// want of a .DIR file.
  std::int32_t Areas = 0;
  std::int32_t SelectedAreas = 0;
  std::int32_t ListedAreas = 0;
  std::int32_t SkippedAreas = 0;
  /// The first kNamedWarnings of the skipped areas, for the driver's
  /// warnings.
  std::vector<SkippedArea> Skipped;
  /// The areas whose .DIR file changed while it was read, in their order.
  std::vector<ChangedArea> Changed;
  /// Listed areas past the last AreaStats entry.
  std::int32_t UnrecordedAreas = 0;
  /// The selection entries that took effect.
  SelectionUse Use;
};

/// Lists one file record of an area, when the filter lets it through: its
/// extended lines are read from VERBOSE.DAT, its description poured, its
/// entry handed to the sinks, and it is counted.
/// `today` is today's date as MM/DD/YY. Returns whether it was listed.
bool ListFile(const bbsdata::FileRecordView& file, std::string_view today, const AreaLoopInput& input,
              AreaCounters& counters, SelectionUse* use = nullptr);

/// Areas skipped for want of a .DIR file, and selection entries that took
/// no effect, are each named in a warning up to this many; the rest are
/// counted in one more.
inline constexpr int kNamedWarnings = 10;

/// Walks UPLOADS.DAT from its first record to its last: a progress event
/// for every area, and for every selected area whose .DIR file exists an
/// AreaStats entry and, when it has files to show, its section. The .DIR
/// files are found and opened through `files`; each area takes its date
/// of today from `clock`.
/// With `workers`, the sections are formatted by worker threads; the list,
/// the console, the warnings and the exit code are those of the areas in
/// turn.
AreaLoopResult ListAreas(const AreaLoopInput& input, platform::Files& files, platform::Clock& clock,
                         const AreaWorkers* workers = nullptr);

}  // namespace listing
