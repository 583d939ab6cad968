#include "listing/Statistics.h"

#include "support/Text.h"

namespace listing {

namespace {

using support::Text;

// Figures are right-aligned; a longer figure pushes the line out.
void PutFigures(std::int64_t files, std::int64_t bytes, ListWriter& list) {
  list.Put(support::PadLeft(support::IntToStr(files), 7, ' '));
  list.Put(' ');
  list.Put(support::PadLeft(support::GroupThousands(support::IntToStr(bytes)), 11, ' '));
  list.EndLine();
}

}  // namespace

void WriteStatistics(RunState& state, ListWriter& list, std::span<ListingSink* const> sinks) {
  AreaCounters& totals = state.Counters;
  totals.OnlineCount = 0;
  totals.ByteTotal = 0;
  list.Line("");
  list.Line(" \xDA\xC4\xBF                       \xDA"
            "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
            "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
            "\xBF");
  list.Line(" \xB3\xB1\xB3 Directory Information \xB3"
            "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1"
            "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1"
            "\xB3");
  list.Line(" \xC0\xC4\xD9                       \xC0"
            "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
            "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
            "\xD9");
  list.Line(" Directory Name                                           # Files     # Bytes");
  list.Line(" -------------------------------------------------------- ------- -----------");
  StatisticsTable table;
  for (const AreaStat& stat : state.AreaStats) {
    if (stat.Name.Empty()) continue;
    if (stat.FileCount > 0) {
      if (!sinks.empty()) table.Rows.push_back(StatisticsRow{stat.Name.View(), stat.FileCount, stat.ByteCount});
      Text name(stat.Name.View().substr(0, 55));
      name += " ";
      list.Put(' ');
      list.Put(support::PadRight(name, 56, '.'));
      list.Put(' ');
      PutFigures(stat.FileCount, stat.ByteCount, list);
    }
    totals.ByteTotal += stat.ByteCount;
    totals.OnlineCount += stat.FileCount;
  }
  list.Line("                                                          ------- -----------");
  list.Put(" > Directory Totals:                                      ");
  PutFigures(totals.OnlineCount, totals.ByteTotal, list);
  list.Line("");
  table.FileTotal = totals.OnlineCount;
  table.ByteTotal = totals.ByteTotal;
  for (ListingSink* sink : sinks) sink->Statistics(table);
}

}  // namespace listing
