/*
 * Turns the recorded figures of the areas into a table and writes it as fixed-width text.
 * MakeStatisticsTable picks the rows and takes its totals from SumAreaStats, and WriteStatistics
 * prints that table without adding anything up. Totals and rows follow different tests, so the
 * printed rows need not add up to the totals line.
 */
#include "listing/Statistics.h"

#include "support/Text.h"

namespace listing {

namespace {

using support::Text;

// Figures are right-aligned; a longer figure pushes the line out.
void PutFigures(std::int64_t files, std::int64_t bytes, ListWriter& list) {
  list.Put(support::PadLeft(support::IntToStr(files), 7, ' '));
  list.Put(' ');
  // The digits are grouped before padding, so the separators count towards the 11 columns.
  list.Put(support::PadLeft(support::GroupThousands(support::IntToStr(bytes)), 11, ' '));
  list.EndLine();
}

}  // namespace

StatisticsTotals SumAreaStats(std::span<const AreaStat> stats) {
  StatisticsTotals totals;
  for (const AreaStat& stat : stats) {
    // An area without a name counts for nothing, even if it has figures.
    if (stat.Name.Empty()) continue;
    totals.FileCount += stat.FileCount;
    totals.ByteCount += stat.ByteCount;
  }
  return totals;
}

StatisticsTable MakeStatisticsTable(std::span<const AreaStat> stats) {
  StatisticsTable table;
  // A named area with a file count of 0 gets no row, yet its bytes still reach the totals below.
  for (const AreaStat& stat : stats)
    if (!stat.Name.Empty() && stat.FileCount > 0) table.Rows.push_back({stat.Name.View(), stat.FileCount, stat.ByteCount});
  const StatisticsTotals totals = SumAreaStats(stats);
  table.FileTotal = totals.FileCount;
  table.ByteTotal = totals.ByteCount;
  return table;
}

void WriteStatistics(const StatisticsTable& table, ListWriter& list) {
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
  for (const StatisticsRow& row : table.Rows) {
    // Cutting to 55 leaves room for one blank before the dots within the 56 columns: a
    // 10-character name gives 10 + 1 blank + 45 dots, and a name of 55 or more gets no dots.
    Text name(row.Name.View().substr(0, 55));
    name += " ";
    list.Put(' ');
    list.Put(support::PadRight(name, 56, '.'));
    list.Put(' ');
    PutFigures(row.FileCount, row.ByteCount, list);
  }
  list.Line("                                                          ------- -----------");
  list.Put(" > Directory Totals:                                      ");
  // PutFigures also ends the line that the label began.
  PutFigures(table.FileTotal, table.ByteTotal, list);
  list.Line("");
}

}  // namespace listing
