// The "Directory Information" table over statistics entries filled by hand:
// row layout, which entries make rows, and the totals left in the counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "listing/ListWriter.h"
#include "listing/Statistics.h"

namespace listing {
namespace {

// Each test hands hand-filled entries to Statistics(), which copies them into AreaStat records,
// builds the table from them, writes it through a ListWriter into a string in memory and turns the
// CR LF ends into plain line feeds. The expected text is put together from kHead, the rows, kRule,
// kTotalsLabel and Figures(), so a change of layout has to be made in those pieces too. The totals
// come back from the table itself and not from the text, which lets a test check the counters
// apart from their printed form.
struct Entry {
  std::string Name;
  std::uint16_t FileCount;
  std::int64_t ByteCount;
};

// The table as CP437 bytes, with "\n" for each CR LF; `totals` gets the
// totals of the table.
std::string Statistics(StatisticsTotals& totals, const std::vector<Entry>& entries) {
  std::vector<AreaStat> stats(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    stats[i].Name = entries[i].Name;
    stats[i].FileCount = entries[i].FileCount;
    stats[i].ByteCount = entries[i].ByteCount;
  }
  std::string bytes;
  testing_support::MemoryOutputFile out(bytes);
  {
    // The inner block ends the writer's life before `bytes` is read, and Flush comes last in it,
    // so the loop below sees the whole list.
    ListWriter list(out, 4096);
    const StatisticsTable table = MakeStatisticsTable(stats);
    // Both counters are overwritten, so whatever the caller had in `totals` is lost.
    totals = {table.FileTotal, table.ByteTotal};
    WriteStatistics(table, list);
    list.Flush();
  }
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // At the last byte compare() sees only one character and cannot match, so a CR without its LF
    // is kept and shows up as a difference.
    if (bytes.compare(i, 2, "\r\n") == 0) {
      text += '\n';
      ++i;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// Frame lines are 77 wide: 1 blank, 3 for the small box, 23 between, then 1 + 48 + 1 for the
// shadow side. The column line comes to the same width as 1 + 56 + 1 + 7 + 1 + 11.
const std::string kHead =
    "\n"
    " \xDA\xC4\xBF" + std::string(23, ' ') + "\xDA" + std::string(48, '\xC4') + "\xBF\n" +
    " \xB3\xB1\xB3 Directory Information \xB3" + std::string(48, '\xB1') + "\xB3\n" +
    " \xC0\xC4\xD9" + std::string(23, ' ') + "\xC0" + std::string(48, '\xC4') + "\xD9\n" +
    " Directory Name                                           # Files     # Bytes\n"
    " -------------------------------------------------------- ------- -----------\n";
const std::string kRule = std::string(58, ' ') + "------- -----------\n";
// The label's 20 characters and 38 blanks make 58, the column where the figures start in the rows
// as well.
const std::string kTotalsLabel = " > Directory Totals:" + std::string(38, ' ');

// The body of a row or the totals line: the two figure columns.
std::string Figures(std::string_view files, std::string_view bytes) {
  // The sizes are unsigned, so each is compared before the subtraction; a figure wider than its
  // column gets no padding and pushes the line out.
  return std::string(files.size() < 7 ? 7 - files.size() : 0, ' ') + std::string(files) + " " +
         std::string(bytes.size() < 11 ? 11 - bytes.size() : 0, ' ') + std::string(bytes);
}

TEST(StatisticsTest, FixedLinesAreSeventySevenWide) {
  StatisticsTotals totals;
  const std::string text = Statistics(totals, {});
  EXPECT_EQ(kHead + kRule + kTotalsLabel + Figures("0", "0") + "\n\n", text);
  // Starts past the blank first line; the empty line at the end is left out by the test for `end >
  // start`.
  std::size_t start = 1;
  for (std::size_t end = text.find('\n', start); end != std::string::npos; end = text.find('\n', start)) {
    if (end > start) {
      EXPECT_EQ(77u, end - start) << text.substr(start, end - start);
    }
    start = end + 1;
  }
}

TEST(StatisticsTest, RowLayout) {
  struct Case {
    const char* what;
    Entry entry;
    std::string row;
  };
  // The tail of n60 differs from its N's, so a cut at the wrong place would show in the row.
  const std::string n54(54, 'N'), n55(55, 'N'), n60 = std::string(55, 'N') + "TAILX";
  // Name, one blank and dots fill 56 columns: "Utilities" takes 9 + 1 + 46. A name of 54 leaves
  // room for one dot, one of 55 for none, and there the filling blank and the column's separator
  // stand side by side. Rows whose figures outgrow their column or pass 32 bits are spelled out by
  // hand.
  const Case cases[] = {
      {"worked example", {"Utilities", 123, 4567890}, " Utilities " + std::string(46, '.') + " " + Figures("123", "4,567,890")},
      {"one file of no bytes", {"A", 1, 0}, " A " + std::string(54, '.') + " " + Figures("1", "0")},
      {"name of 54 gets one dot", {n54, 2, 256}, " " + n54 + " . " + Figures("2", "256")},
      {"name of 55 gets no dots", {n55, 2, 256}, " " + n55 + "  " + Figures("2", "256")},
      {"name of 60 is cut at 55", {n60, 2, 256}, " " + n55 + "  " + Figures("2", "256")},
      {"most files an entry holds", {"Big", 65535, 1000}, " Big " + std::string(52, '.') + " " + Figures("65535", "1,000")},
      {"999,999,999 fills the column", {"X", 9, 999999999}, " X " + std::string(54, '.') + " " + Figures("9", "999,999,999")},
      {"1,000,000,000 widens the row", {"X", 9, 1000000000}, " X " + std::string(54, '.') + "       9 1,000,000,000"},
      {"above 2^31", {"CD", 600, 2516505600}, " CD " + std::string(53, '.') + "     600 2,516,505,600"},
      {"above 2^32", {"CD", 1100, 4613593600}, " CD " + std::string(53, '.') + "    1100 4,613,593,600"},
      {"at most three commas", {"CD", 1, 1234567890123}, " CD " + std::string(53, '.') + "       1 1234,567,890,123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatisticsTotals totals;
    const std::string text = Statistics(totals, {c.entry});
    // With one entry the totals line shows the row's own figures.
    EXPECT_EQ(kHead + c.row + "\n" + kRule + kTotalsLabel + c.row.substr(58) + "\n\n", text);
    // Compares the counters as numbers, so a fault in padding or commas cannot hide a wrong sum.
    EXPECT_EQ(c.entry.FileCount, totals.FileCount);
    EXPECT_EQ(c.entry.ByteCount, totals.ByteCount);
  }
}

TEST(StatisticsTest, RowsInTableOrderAndTotalsOfAllNamedEntries) {
  StatisticsTotals totals;
  // Entries with FileCount 0 make no row but add their bytes; unnamed
  // entries make no row and add nothing; gaps in the table are passed over.
  const std::string text = Statistics(totals, {
                                                 {"Zeta", 3, 3000},
                                                 {"Alpha", 1, 100},
                                                 {"", 50, 50000},
                                                 {"Empty", 0, 0},
                                                 {"Wrapped count", 0, 700},
                                                 {"Mid", 2, 20},
                                             });
  // Zeta stays ahead of Alpha, so rows are not sorted by name. The three rows add up to 3,120
  // bytes; the other 700 in the total come from "Wrapped count".
  EXPECT_EQ(kHead +
                " Zeta " + std::string(51, '.') + " " + Figures("3", "3,000") + "\n" +
                " Alpha " + std::string(50, '.') + " " + Figures("1", "100") + "\n" +
                " Mid " + std::string(52, '.') + " " + Figures("2", "20") + "\n" +
                kRule + kTotalsLabel + Figures("6", "3,820") + "\n\n",
            text);
  EXPECT_EQ(6, totals.FileCount);
  EXPECT_EQ(3820, totals.ByteCount);
}

TEST(StatisticsTest, TotalsStartFromZeroAndReachTheLastEntry) {
  // Starts with figures other than zero, which would show in the sums if they were added to rather
  // than replaced.
  StatisticsTotals totals{77, 7777};
  // The 255 unnamed entries carry figures of their own, so counting even one of them would spoil
  // the totals; the only named entry sits at the last index.
  std::vector<Entry> entries(256, Entry{"", 9, 900});
  entries[255] = Entry{"Last", 4, 512};
  EXPECT_EQ(kHead + " Last " + std::string(51, '.') + " " + Figures("4", "512") + "\n" + kRule + kTotalsLabel +
                Figures("4", "512") + "\n\n",
            Statistics(totals, entries));
  EXPECT_EQ(4, totals.FileCount);
  EXPECT_EQ(512, totals.ByteCount);
}

TEST(StatisticsTest, GrandTotalsWiderThanTheirColumns) {
  // 256 full entries: a file total of eight digits and a byte total far
  // above 2^31 push the totals line out.
  StatisticsTotals totals;
  // 256 × 65535 gives 16,776,960 files, and 256 × 274,869,534,720 gives 70,366,600,888,320 bytes.
  std::vector<Entry> entries(256, Entry{"Disc", 65535, 274869534720});
  const std::string text = Statistics(totals, entries);
  // The byte total keeps three commas at most, so its first group is the five digits 70366.
  const std::string tail = kTotalsLabel + "16776960 70366,600,888,320\n\n";
  // Must stop the test here: with a shorter text the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
  EXPECT_EQ(16776960, totals.FileCount);
  EXPECT_EQ(std::int64_t{70366600888320}, totals.ByteCount);
}

}  // namespace
}  // namespace listing
