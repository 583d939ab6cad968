#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "listing/ListOptions.h"
#include "listing/ListedEntry.h"
#include "support/PString.h"

namespace listing {

/// The start of the pass: what the top of the list shows.
struct ListStart {
  /// The run's options: the title, the age of new files, the extra lines.
  const ListOptions& Options;
  /// The header file's lines (CP437, no line ends), read before the pass;
  /// empty when /H: names none.
  std::span<const std::string> HeaderLines;
};

/// An area that gets a section in the list.
struct AreaHeading {
  /// The area's record index in UPLOADS.DAT, from 0.
  std::int32_t Number = 0;
  /// The area name without colour codes.
  support::PString<40> Name;
  /// AreaFileName: the base name of the area's .DIR file.
  support::PString<12> FileName;
};

/// An area of UPLOADS.DAT that the pass has come to, listed or not.
struct AreaProgress {
  std::int64_t Index = 0;  ///< the area's record index, from 0
  std::int64_t Count = 0;  ///< the areas UPLOADS.DAT holds (at most 32768)
  std::string_view Name;   ///< the area name without colour codes
};

/// The counts of the files an area section listed.
struct AreaTotals {
  std::int32_t OnlineCount = 0;
  std::int32_t OfflineCount = 0;
  std::int64_t ByteTotal = 0;
};

/// One row of the statistics table.
struct StatisticsRow {
  support::PString<60> Name;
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

/// A rendering of the pass: the text list, the web page, the JSON data.
/// Each gets the same events, with exactly the list's entries in its order:
/// Begin, then per area section AreaBegin, Entry for each listed file,
/// AreaEnd; then Statistics when the list has the table; then End. Before
/// each area of UPLOADS.DAT, listed or not, comes Progress, which only the
/// console's progress line takes. What Begin gets stays valid until End
/// returns; every other event is valid for its call only. Failures are
/// thrown as support::IoFailure.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual void Begin(const ListStart& start) = 0;
  virtual void Progress(const AreaProgress& area) { (void)area; }
  virtual void AreaBegin(const AreaHeading& area) = 0;
  virtual void Entry(const ListedEntry& entry) = 0;
  virtual void AreaEnd(const AreaTotals& totals) = 0;
  virtual void Statistics(const StatisticsTable& table) = 0;
  virtual void End() = 0;
};

/// The start and the end of the pass, as events among the others.
struct PassBegin {};
struct PassEnd {};

/// An event of the pass as a value that owns all it holds, so that it can
/// wait for a sink on another thread: what crosses a thread is only these.
/// (Begin's options and header lines are kept by the fan-out for the whole
/// pass.)
using PassEvent = std::variant<PassBegin, AreaHeading, ListedEntry, AreaTotals, StatisticsTable, PassEnd>;
using PassEvents = std::vector<PassEvent>;
static_assert(std::is_nothrow_move_constructible_v<PassEvent>, "events move, never copy, when their vector grows");

/// Hands an event to a sink as the matching call.
void Replay(const PassEvent& event, const ListStart& start, ListingSink& sink);

}  // namespace listing
