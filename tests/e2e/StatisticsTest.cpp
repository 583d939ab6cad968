// The "Directory Information" table at the end of the list, through the
// real binary: which areas get rows, their layout, and byte figures and
// totals beyond 2 GiB.
#include <cstdint>
#include <string>

#include "E2eSupport.h"

namespace e2e {
namespace {


std::string PadLeft(const std::string& text, std::size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// A row: the name and its dots to column 57, then the two figures.
std::string Row(const std::string& name, int files, const std::string& bytes) {
  std::string left = name.substr(0, 55) + " ";
  left += std::string(left.size() < 56 ? 56 - left.size() : 0, '.');
  return " " + left + " " + PadLeft(std::to_string(files), 7) + " " + PadLeft(bytes, 11) + "\n";
}

std::string Totals(int files, const std::string& bytes) {
  return " > Directory Totals:" + std::string(38, ' ') + PadLeft(std::to_string(files), 7) + " " +
         PadLeft(bytes, 11) + "\n\n";
}

// The statistics section of `list`: from its empty first line to the footer.
std::string StatisticsSection(const std::string& list) {
  const std::size_t title = list.find(" │▒│ Directory Information │");
  if (title == std::string::npos || title < 2) return "(no statistics section)";
  const std::size_t boxTop = list.rfind('\n', title - 2) + 1;
  const std::size_t footer = list.rfind(Footer());
  if (footer == std::string::npos || boxTop < 1 || footer < boxTop) return "(no footer)";
  return list.substr(boxTop - 1, footer - (boxTop - 1));
}

// An area of `files` files of `blocks` blocks each, and one more of
// `lastBlocks` when that is above 0; all 30 days old.
std::string BigArea(const std::string& name, const std::string& fileName, int files, int blocks,
                    int lastBlocks) {
  std::string d = "[area]\nName = " + name + "\nFileName = " + fileName + "\nPath = C:\\FILES\\" + fileName + "\\\n";
  const int count = files + (lastBlocks > 0 ? 1 : 0);
  for (int i = 1; i <= count; ++i) {
    d += "[file]\nName = F" + std::to_string(i) + ".ZIP\nDescription = Disc image\nDate = today-30\nBlocks = " +
         std::to_string(i <= files ? blocks : lastBlocks) + "\n";
  }
  return d;
}

using StatisticsTest = E2eTest;

TEST_F(StatisticsTest, RowsOnlyForNamedAreasThatListedOnlineFiles) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Zeta
FileName = ZETA
[file]
Name = Z1.ZIP
Blocks = 10
Date = today-30
[file]
Name = Z2.ZIP
Blocks = 20
Date = today-30

[area]
Name = Alpha
FileName = ALPHA
[file]
Name = A1.ZIP
Blocks = 1
Date = today-30

[area]
Name = Empty directory
FileName = EMPTY

[area]
Name = Only offline
FileName = OFFLINE
[file]
Name = OFF.ZIP
Blocks = 50
Date = today-30
Status = offline

[area]
Name = No directory file
FileName = NODIR
Dir = none

[area]
Name = \x03\x41Colour\x03\x42ed
FileName = COLOUR
[file]
Name = C1.ZIP
Blocks = 8
Date = today-30

[area]
Name = \x03\x41\x03\x42
FileName = CODES
[file]
Name = K1.ZIP
Blocks = 1000
Date = today-30

[area]
Name = Utilities
FileName = UTILS
[file]
Name = U1.ZIP
Blocks = 32767
Date = today-30
)");
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  // Table order, not sorted; the colour codes are gone from the name; the
  // area named only by colour codes neither shows nor counts.
  EXPECT_EQ(StatisticsHead() + Row("Zeta", 2, "3,840") + Row("Alpha", 1, "128") + Row("Coloured", 1, "1,024") +
                Row("Utilities", 1, "4,194,176") + StatisticsRule() + Totals(5, "4,199,168"),
            StatisticsSection(List()));
}

TEST_F(StatisticsTest, UnderNewOnlyOnlyNewFilesCount) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Mixed
FileName = MIXED
[file]
Name = OLD.ZIP
Blocks = 100
Date = today-30
[file]
Name = NEW.ZIP
Blocks = 3
Date = today-2

[area]
Name = Nothing new
FileName = STALE
[file]
Name = OLD2.ZIP
Blocks = 100
Date = today-30
)");
  const RunResult r = Run({"FILES.TXT", "/N"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(StatisticsHead() + Row("Mixed", 1, "384") + StatisticsRule() + Totals(1, "384"), StatisticsSection(List()));
}

TEST_F(StatisticsTest, ByteFiguresAroundOneBillionAndBeyondTwoGigabytes) {
  // A file holds at most 32767 blocks of 128 bytes. 7,812,499 blocks are
  // 999,999,872 bytes, the most an 11-column figure holds that a whole
  // number of blocks gives; 7,812,500 blocks are 1,000,000,000 bytes.
  Build(std::string(kBbsSection) + BigArea("Nearly a billion", "NEARLY", 238, 32767, 13953) +
        BigArea("A billion", "BILLION", 238, 32767, 13954) + BigArea("CD-ROM", "CDROM", 600, 32767, 0));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  const std::string list = List();
  EXPECT_EQ(StatisticsHead() + Row("Nearly a billion", 239, "999,999,872") +
                " A billion " + std::string(46, '.') + "     239 1,000,000,000\n" +
                " CD-ROM " + std::string(49, '.') + "     600 2,516,505,600\n" + StatisticsRule() +
                " > Directory Totals:" + std::string(38, ' ') + "   1078 4,516,505,472\n\n",
            StatisticsSection(list));
  // An area's own total beyond 2 GiB is no negative figure either.
  EXPECT_NE(std::string::npos, list.find("\n > Total of 600 online files (2,516,505,600 bytes) in this file area.\n"));
  EXPECT_NE(std::string::npos, list.find("\n > Total of 239 online files (1,000,000,000 bytes) in this file area.\n"));
}

TEST_F(StatisticsTest, GrandTotalAboveTwoToTheThirtyFirst) {
  // Three CD-ROM areas of about 700 MB each: each row fits, the sum does
  // not fit 32 bits.
  Build(std::string(kBbsSection) + BigArea("Disc 1", "DISC1", 170, 32767, 0) + BigArea("Disc 2", "DISC2", 170, 32767, 0) +
        BigArea("Disc 3", "DISC3", 170, 32767, 0));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(StatisticsHead() + Row("Disc 1", 170, "713,009,920") + Row("Disc 2", 170, "713,009,920") +
                Row("Disc 3", 170, "713,009,920") + StatisticsRule() + " > Directory Totals:" + std::string(38, ' ') +
                "    510 2,139,029,760\n\n",
            StatisticsSection(List()));
  Build(std::string(kBbsSection) + BigArea("Disc 1", "DISC1", 170, 32767, 0) + BigArea("Disc 2", "DISC2", 170, 32767, 0) +
        BigArea("Disc 3", "DISC3", 170, 32767, 0) + BigArea("Disc 4", "DISC4", 3, 32767, 0));
  Run({"FILES.TXT"});
  EXPECT_EQ(StatisticsHead() + Row("Disc 1", 170, "713,009,920") + Row("Disc 2", 170, "713,009,920") +
                Row("Disc 3", 170, "713,009,920") + Row("Disc 4", 3, "12,582,528") + StatisticsRule() +
                " > Directory Totals:" + std::string(38, ' ') + "    513 2,151,612,288\n\n",
            StatisticsSection(List()));
}

TEST_F(StatisticsTest, LeftOutWithS) {
  Build(std::string(kBbsSection) + BigArea("Disc 1", "DISC1", 2, 10, 0));
  const RunResult r = Run({"FILES.TXT", "/S"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ("(no statistics section)", StatisticsSection(List()));
}

}  // namespace
}  // namespace e2e
