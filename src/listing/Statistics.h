#pragma once

#include <cstdint>
#include <span>

#include "listing/AreaSection.h"
#include "listing/ListWriter.h"
#include "listing/ListingSink.h"

namespace listing {

/// The grand totals of the statistics table.
struct StatisticsTotals {
  std::int64_t FileCount = 0;
  std::int64_t ByteCount = 0;
};

/// The totals over every recorded area: those with a name, whether or not
/// they listed a file.
StatisticsTotals SumAreaStats(std::span<const AreaStat> stats);

/// The table as the sinks get it: one row per recorded area that listed
/// online files, and the totals of all recorded areas.
StatisticsTable MakeStatisticsTable(std::span<const AreaStat> stats);

/// Writes the "Directory Information" table to the text list: a row for
/// each row of the table, then its totals.
void WriteStatistics(const StatisticsTable& table, ListWriter& list);

}  // namespace listing
