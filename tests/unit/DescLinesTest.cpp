// Pouring a description and its extended lines into the 8 description
// lines: the wrap rule, the joining of the extended lines, the two closing
// wraps and the eighth line's limit.
#include "listing/ListedEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace listing {
namespace {

using Lines = std::vector<std::string>;

// Gives n characters without a blank, counting up from first and starting again after 26, so a
// text of them can only be cut hard and the cut shows where it fell. Letters(28) ends in "zab".
// From a later capital the run goes past Z into signs such as '[', still without a blank.
std::string Letters(std::size_t n, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

// The lines the list would show, up to the last one that is not empty.
Lines Pour(const std::string& description, const std::vector<std::string>& extended = {}) {
  // The views point into extended, which has to stay unchanged while the description is poured.
  std::vector<std::string_view> views(extended.begin(), extended.end());
  const DescLines d = PourDescription(description, views);
  Lines lines;
  // Description lines are numbered from 1, not 0.
  for (std::size_t i = 1; i <= kDescLines; ++i) lines.push_back(d.Line(i));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(DescLinesTest, WorkedExample) {
  const std::vector<std::string> extended = {"Reads floppy and hard disk directories into one",
                                             "database, prints labels on dot-matrix printers and",
                                             "exports every list as plain text.", ""};
  EXPECT_EQ((Lines{"Disk catalogue tool with search, sorting and", "label printing Reads floppy and hard disk",
                   "directories into one database, prints labels", "on dot-matrix printers and exports every list",
                   "as plain text."}),
            Pour("Disk catalogue tool with search, sorting and label printing", extended));
  std::vector<std::string_view> views(extended.begin(), extended.end());
  const DescLines d = PourDescription("Disk catalogue tool with search, sorting and label printing", views);
  // The current line is the last one that got text, here the fifth.
  EXPECT_EQ(5, d.CurrentLine());
  // The paragraph is the text before wrapping: the blanks at which lines were cut are still in it.
  EXPECT_EQ(
      "Disk catalogue tool with search, sorting and label printing Reads floppy and hard disk directories into one "
      "database, prints labels on dot-matrix printers and exports every list as plain text.",
      d.Paragraph());
}

// The rule behind the table: a text of up to 45 characters stays whole. A longer one is cut at the
// last blank among its first 46 characters, and that blank is dropped, but only if it stands at 31
// or later. Otherwise 44 characters and a hyphen fill the line and the rest moves on.
TEST(DescLinesTest, WrapAtTheLastBlankOrHard) {
  struct Case {
    const char* what;
    std::string description;
    Lines lines;
  };
  const std::string a44 = Letters(44);
  // 50 characters with the blank as the 30th, one place too early to be used for the cut.
  const std::string at30 = Letters(29) + " " + Letters(20);
  const Case cases[] = {
      {"45 characters stay whole", Letters(45), {Letters(45)}},
      {"46th a blank: line 2 empty", Letters(45) + " ", {Letters(45)}},
      {"46 characters, no blank: hard cut", Letters(46), {a44 + "-", Letters(46).substr(44)}},
      {"only blank at 30: hard cut", at30, {at30.substr(0, 44) + "-", at30.substr(44)}},
      {"blank at 31: cut there", Letters(30) + " " + Letters(20), {Letters(30), Letters(20)}},
      {"62 letters: 44 and a hyphen, then the rest", Letters(62), {a44 + "-", Letters(62).substr(44)}},
      {"two blanks in a row keep one at the end", Letters(39) + "  " + Letters(10), {Letters(39) + " ", Letters(10)}},
      {"empty", "", {}},
      {"cut to the field's 62 characters", Letters(70), {a44 + "-", Letters(62).substr(44)}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, Pour(c.description)) << c.what;
}

TEST(DescLinesTest, ExtendedLinesContinueTheParagraph) {
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> extended;
    Lines lines;
  };
  const Case cases[] = {
      {"a blank between", "Text", {"more"}, {"Text more"}},
      {"no second blank after one", "Text ", {"more"}, {"Text more"}},
      {"an empty description gets the blank too", "", {"more"}, {" more"}},
      {"the first empty line ends them", "Text", {"one", "", "three"}, {"Text one"}},
      {"an empty first line adds nothing", "Text", {"", "two"}, {"Text"}},
      {"46th a blank: line 2 opens with a blank", Letters(45) + " ", {"more"}, {Letters(45), " more"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, Pour(c.description, c.extended)) << c.what;
}

TEST(DescLinesTest, BothClosingWrapsCutTheLastLine) {
  // The fourth extended line leaves line 6 at 84 characters: its own wrap
  // cuts it once, the first closing wrap cuts line 7 out of the rest, and
  // only the second closing wrap brings line 7 into the field.
  const std::string description = std::string(59, 'a') + " aa";
  const std::vector<std::string> extended = {
      "bbbbbbbbbbb bbbbbbbbbbbbbbb bbbbbbbbbbbbbbbbbbb bb",
      "cccccccccccccccccccccccc cccccccc ccccccccccccc cc",
      "ddddddddddddddd ddddddddddddddddddddd dddd ddddddd",
      std::string(46, 'e') + "  ee",
  };
  EXPECT_EQ((Lines{std::string(44, 'a') + "-", std::string(15, 'a') + " aa bbbbbbbbbbb",
                   "bbbbbbbbbbbbbbb bbbbbbbbbbbbbbbbbbb bb", "cccccccccccccccccccccccc cccccccc",
                   "ccccccccccccc cc ddddddddddddddd", "ddddddddddddddddddddd dddd ddddddd",
                   std::string(44, 'e') + "-", "ee  ee"}),
            Pour(description, extended));
}

TEST(DescLinesTest, TextPastTheEighthLineIsDropped) {
  const std::vector<std::string> extended = {Letters(50, 'A'), Letters(50, 'B'), Letters(50, 'C'), Letters(50, 'D')};
  std::vector<std::string_view> views(extended.begin(), extended.end());
  const DescLines d = PourDescription(Letters(62), views);
  // 62 letters and four 50-letter lines without blanks fill lines 1 to 7.
  EXPECT_EQ(7, d.CurrentLine());
  EXPECT_TRUE(d.Empty(8));

}

}  // namespace
}  // namespace listing
