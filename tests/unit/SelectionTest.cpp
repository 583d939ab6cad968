// Loading the exclude and include lists, and the selection of areas.
#include "listing/Selection.h"

#include <gtest/gtest.h>

#include <memory>

#include "FakePlatform.h"
#include "support/IoFailure.h"

namespace listing {
namespace {

using testing_support::FakePlatform;
using testing_support::MemoryFile;

// Copies out only the first `count` slots, so a test sees exactly the entries the loader counted
// and not the unused rest of the fixed table.
std::vector<std::string> Entries(const std::array<SelectionEntry, kExcludeEntries>& table, std::int16_t count) {
  std::vector<std::string> out;
  for (std::int16_t i = 0; i < count; ++i) out.emplace_back(table[static_cast<std::size_t>(i)].Text.View());
  return out;
}

// Feeds `bytes` through the fake host as the exclude file. The check for an empty console runs on
// each call, so every text passed in must also load without a message.
std::vector<std::string> ExcludeFrom(const std::string& bytes) {
  FakePlatform host;
  host.Files["EX.TXT"] = bytes;
  ListOptions options;
  options.ExcludeFile = "EX.TXT";
  const auto lists = std::make_unique<SelectionLists>(LoadSelectionLists(options, {host, host, host}));
  EXPECT_EQ("", host.Console);
  return Entries(lists->Exclude, lists->ExcludeCount);
}

using V = std::vector<std::string>;

TEST(SelectionTest, LinesAreReadAsDosTextOrHostText) {
  struct Case {
    const char* what;
    std::string bytes;
    V entries;
  };
  // The over-long line has 17 characters: the first 12 are kept, the other five are dropped rather
  // than becoming an entry, and "x" is next. Byte 26 still leaves "MSD" as an entry, but "more" is
  // never reached. In new rows, mind that a hex escape swallows every hex digit after it: "\x82t"
  // works because t is not one.
  const Case cases[] = {
      {"CR LF", "games\r\nmsdos*\r\n", V{"GAMES", "MSDOS*"}},
      {"CR only", "games\rmsdos*\r", V{"GAMES", "MSDOS*"}},
      {"LF only", "games\nmsdos*\n", V{"GAMES", "MSDOS*"}},
      {"no final line end", "games\r\nmsdos*", V{"GAMES", "MSDOS*"}},
      {"byte 26 ends the text", "games\r\nmsd\x1aos*\r\nmore\r\n", V{"GAMES", "MSD"}},
      {"empty file gives one empty entry", "", V{""}},
      {"an empty line is an empty entry", "a\r\n\r\nb\r\n", V{"A", "", "B"}},
      {"long lines keep 12 characters", "abcdefghijklmnopq\r\nx\r\n", V{"ABCDEFGHIJKL", "X"}},
      {"blanks are kept", " #:7 \r\ngames   \r\n", V{" #:7 ", "GAMES   "}},
      {"CP437 letters stay", "\x82t\xe9\r\n", V{"\x82T\xe9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.entries, ExcludeFrom(c.bytes)) << c.what;
}

// One text of 1,200 lines overfills both tables. Line n holds "Ln", so finding L999 and L255 in
// the last slots shows that the first lines are kept in order and the later ones dropped.
TEST(SelectionTest, ListsStopAtTheirLimits) {
  std::string lines;
  for (int i = 0; i < 1200; ++i) lines += "L" + std::to_string(i) + "\r\n";
  FakePlatform host;
  host.Files["EX.TXT"] = lines;
  host.Files["IN.TXT"] = lines;
  ListOptions options;
  options.ExcludeFile = "EX.TXT";
  options.IncludeFile = "IN.TXT";
  const auto lists = std::make_unique<SelectionLists>(LoadSelectionLists(options, {host, host, host}));
  EXPECT_EQ(1000, lists->ExcludeCount);
  EXPECT_EQ("L999", lists->Exclude[999].Text.View());
  EXPECT_EQ(256, lists->IncludeCount);
  EXPECT_EQ("L255", lists->Include[255].Text.View());
}

// The exact console comparison covers both lists at once: the missing exclude file gives its one
// message, and the locked include file must add nothing to it.
TEST(SelectionTest, MissingAndUnreadableFiles) {
  FakePlatform host;
  host.Files["LOCKED.TXT"] = "games\r\n";
  host.Unreadable.insert("LOCKED.TXT");
  ListOptions options;
  options.ExcludeFile = "NOEX.TXT";
  options.IncludeFile = "LOCKED.TXT";
  const auto lists = std::make_unique<SelectionLists>(LoadSelectionLists(options, {host, host, host}));
  // A missing file is reported; one that exists but cannot be opened is not.
  EXPECT_EQ("\xFE Unable to open exclude file \"NOEX.TXT\".\n", host.Console);
  EXPECT_EQ(0, lists->ExcludeCount);
  EXPECT_EQ(0, lists->IncludeCount);
  // With a count of 0 the first slot still reads as empty text. The SelectArea case with an empty
  // file name and a missing include file matches such an entry.
  EXPECT_EQ("", lists->Include[0].Text.View());

  // A fresh host starts with an empty console, so the comparison sees the include message alone.
  FakePlatform other;
  ListOptions second;
  second.IncludeFile = "NOIN.TXT";
  LoadSelectionLists(second, {other, other, other});
  EXPECT_EQ("\xFE Unable to open include file \"NOIN.TXT\".\n", other.Console);
}

// A.LST fits the pattern, so no missing-file message appears. The pattern is not replaced by the
// name it found, however, so "games" is not loaded and the count stays 0.
TEST(SelectionTest, WildcardNameThatFindsAFileButOpensNonePassesSilently) {
  FakePlatform host;
  host.Files["A.LST"] = "games\r\n";
  ListOptions options;
  options.ExcludeFile = "*.LST";
  const auto lists = std::make_unique<SelectionLists>(LoadSelectionLists(options, {host, host, host}));
  EXPECT_EQ("", host.Console);
  EXPECT_EQ(0, lists->ExcludeCount);
}

TEST(SelectionTest, ReadFailureAfterOpeningIsFatal) {
  class Host : public FakePlatform {
   public:
    // Opening succeeds whatever the name, and the failure comes with the first read. This
    // separates the case from the locked file above, which fails to open and is passed over
    // without an exception.
    platform::OpenResult OpenInput(const platform::ResolvedName&) override {
      return {std::make_unique<MemoryFile>(MemoryFile("x").FailReads("EX.TXT")), 0};
    }
  } host;
  host.Files["EX.TXT"] = "x";
  ListOptions options;
  options.ExcludeFile = "EX.TXT";
  EXPECT_THROW(LoadSelectionLists(options, {host, host, host}), support::IoFailure);
}

// Loads real list files before selecting, so the cases cover parsing and matching together. An
// empty `exclude` means no option at all, so an empty line has to be given as "\r\n"; an empty
// `include` is an existing file of no bytes.
AreaSelection Select(const std::string& exclude, const std::string& include, std::int16_t index,
                     const std::string& fileName) {
  FakePlatform host;
  ListOptions options;
  if (!exclude.empty()) {
    host.Files["EX.TXT"] = exclude;
    options.ExcludeFile = "EX.TXT";
  }
  if (include != "(none)") {
    if (include != "(missing)") host.Files["IN.TXT"] = include;
    options.IncludeFile = "IN.TXT";
  }
  const auto lists = std::make_unique<SelectionLists>(LoadSelectionLists(options, {host, host, host}));
  bbsdata::AreaRecord area;
  area.AreaFileName = fileName;
  return SelectArea(index, area, *lists);
}

TEST(SelectionTest, SelectArea) {
  struct Case {
    const char* what;
    std::string exclude;  // empty: no /X:
    std::string include;  // (none): no /I:, (missing): /I: names a missing file
    std::int16_t index;
    const char* fileName;
    bool notExcluded, included;
  };
  // Number entries must match exactly: record 7 answers to "#:7" but not to "#:07" or "#:7 ",
  // while a name pattern such as "games   " still matches despite its trailing blanks. The two
  // flags are independent: an area in both lists gives false and true, so a caller needs both to
  // decide. Without an include list, the included flag is true.
  const Case cases[] = {
      {"no lists", "", "(none)", 3, "GAMES", true, true},
      {"#:0 is the first record", "", "#:0\r\n", 0, "GAMES", true, true},
      {"#:07 has a leading zero", "", "#:07\r\n", 7, "GAMES", true, false},
      {"#: 7 has a blank", "", "#: 7\r\n", 7, "GAMES", true, false},
      {"#:7 with a trailing blank", "", "#:7 \r\n", 7, "GAMES", true, false},
      {"#:7", "", "#:7\r\n", 7, "GAMES", true, true},
      {"MSDOS* selects by prefix", "", "MSDOS*\r\n", 1, "MSDOSUTL", true, true},
      {"msdos* in lower case too", "", "msdos*\r\n", 1, "msdosutl", true, true},
      {"MSDOS* not another prefix", "", "MSDOS*\r\n", 1, "WINUTL", true, false},
      {"pattern with trailing blanks", "", "games   \r\n", 1, "GAMES", true, true},
      {"selected by both lists: excluded", "games\r\n", "games\r\n", 1, "GAMES", false, true},
      {"excluded by number", "#:4\r\n", "(none)", 4, "GAMES", false, true},
      {"exclude entries after the first are tried", "utils\r\ngames\r\n", "(none)", 1, "GAMES", false, true},
      {"empty exclude file excludes none", "\r\n", "(none)", 1, "GAMES", true, true},
      {"include named but missing lets nothing through", "", "(missing)", 1, "GAMES", true, false},
      {"... but an empty file name matches the empty entry", "", "(missing)", 1, "", true, true},
      {"empty include file lets nothing through", "", "", 1, "GAMES", true, false},
      {"'*' selects a name without extension", "", "*\r\n", 1, "GAMES", true, true},
      {"'*.*' selects none of them", "", "*.*\r\n", 1, "GAMES", true, false},
  };
  for (const Case& c : cases) {
    const AreaSelection s = Select(c.exclude, c.include, c.index, c.fileName);
    EXPECT_EQ(c.notExcluded, s.AreaNotExcluded) << c.what;
    EXPECT_EQ(c.included, s.AreaIncluded) << c.what;
  }
}

}  // namespace
}  // namespace listing
