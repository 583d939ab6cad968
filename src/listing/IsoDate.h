#pragma once

#include <string>
#include <string_view>

#include "listing/ListingSink.h"
#include "support/Dates.h"

namespace listing {

/// The upload date `text` (MM/DD/YY as stored) as an ISO date YYYY-MM-DD;
/// empty when the text gives no real calendar date. The two-digit year
/// takes the century that puts the date within the 100 years up to the end
/// of the year after `thisYear`: in 2026, 27 is 2027 and 28 is 1928. (The
/// day counts of the new tags keep the board's own rule instead.)
std::string IsoDate(std::string_view text, const support::DateSettings& dates, int thisYear);

/// Hands every event of the pass on to its sinks, in the order they were
/// added, each entry with its ISO upload date (ListedEntry::IsoUploadDate),
/// so that the renderings that show the date share one reading of it. The
/// date is worked out once per entry, and not again for a run of entries
/// of one date, as the files of an area mostly come. The view stays valid
/// until the next entry.
class IsoDateStamp final : public ListingSink {
 public:
  IsoDateStamp(const support::DateSettings& dates, int thisYear) : dates_(dates), year_(thisYear) {}

  void Add(ListingSink& sink) { sinks_.Add(sink); }

  void Begin(const ListStart& start) override { sinks_.Begin(start); }
  void Progress(const AreaProgress& area) override { sinks_.Progress(area); }
  void AreaBegin(const AreaHeading& area) override { sinks_.AreaBegin(area); }
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override { sinks_.AreaEnd(totals); }
  void Statistics(const StatisticsTable& table) override { sinks_.Statistics(table); }
  void End() override { sinks_.End(); }

 private:
  SinkFanOut sinks_;
  support::DateSettings dates_;
  int year_;
  // The last stored date and its ISO form; an empty text has none.
  std::string lastText_;
  std::string lastIso_;
};

}  // namespace listing
