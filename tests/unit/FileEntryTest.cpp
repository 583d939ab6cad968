// File entries through the per-file step of the area loop: the filter, the
// entry line, the wrapped description and the continuation lines, and the
// counters.
#include <gtest/gtest.h>

#include <memory>

#include "Fixture.h"
#include "MemoryFiles.h"
#include "bbsdata/RecordFile.h"
#include "listing/AreaSection.h"
#include "listing/TextList.h"

namespace listing {
namespace {

using fixtures::FileSpec;
using testing_support::MemoryFile;
using testing_support::MemoryOutputFile;

// Ages are counted from this fixed day: 03/11/93 is 7 days back, 03/10/93 is 8.
constexpr std::string_view kToday = "03/18/93";
// Continuation lines start where the description does after a 12-character name: 1 + 12 + 1 + 8 +
// 8 + 2 = 32. The name is not padded, so after FILE.ZIP the description starts 4 columns earlier.
const std::string kIndent(32, ' ');

// Text without spaces, so that a wrap finds no place to cut. The letters repeat after 26, and the
// result shows their position: Letters(46).substr(44) is "st".
std::string Letters(std::size_t n, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

// Lists `file` as record 1 of an area, with `verbose` as VERBOSE.DAT.
struct EntryRun {
  ListOptions Options;
  std::vector<std::vector<std::string>> Verbose;
  std::vector<std::string> Excludes;
  AreaCounters Counters;
  bool Listed = false;

  // Passes one encoded record straight to ListFile and returns the text written; the outcome stays
  // in Listed and Counters, which start afresh with the call.
  std::string List(const FileSpec& file) {
    auto lists = std::make_unique<SelectionLists>();
    for (const std::string& e : Excludes) {
      SelectionEntry& entry = lists->Exclude[static_cast<std::size_t>(lists->ExcludeCount++)];
      entry.Text = e;
      entry.Fields = support::MakeWildFields(e);
    }
    CompileSelectionLists(*lists);
    std::string verboseBytes;
    for (const auto& v : Verbose) verboseBytes += fixtures::EncodeVerbose(v);
    bbsdata::RecordFile verbose(bbsdata::verbose_layout::kSize, 4096);
    verbose.Open(std::make_unique<MemoryFile>(verboseBytes), "VERBOSE.DAT");
    // Not opened: the record under test reaches ListFile as a view, and this file is there because
    // the input asks for one.
    bbsdata::RecordFile uploads(bbsdata::AreaRecord::kSize, 4096);
    const support::DateSettings dates = support::MakeDateSettings();

    const std::string record = fixtures::EncodeFile(file);
    const auto bytes = reinterpret_cast<const std::uint8_t*>(record.data());
    // The span has a fixed extent, so the encoded record must be exactly kSize bytes long; it
    // copies nothing, so record has to outlive the call.
    const bbsdata::FileRecordView view(std::span<const std::uint8_t, bbsdata::FileRecordView::kSize>(bytes, record.size()));
    std::string out;
    MemoryOutputFile sink(out);
    {
      ListWriter list(sink);
      TextListSink text(list, {});
      const AreaLoopInput input{"", uploads, verbose, Options, *lists, dates, text};
      Counters = AreaCounters{};
      Listed = ListFile(view, kToday, input, Counters);
      list.Flush();
    }
    return out;
  }
};

// 10 blocks of 128 bytes make the 1280 in kHead, and the date lies 17 days before kToday. Pointer
// -1 means no extended description; uploader and downloads show when their options are on.
FileSpec File(std::string description, std::int32_t verbosePointer = -1) {
  FileSpec f;
  f.Name = "FILE.ZIP";
  f.Description = std::move(description);
  f.Blocks = 10;
  f.Date = "03/01/93";
  f.VerbosePointer = verbosePointer;
  f.Uploader = "Night Owl";
  f.Downloads = 12;
  return f;
}

// The entry line up to the description, for FILE.ZIP of 1280 bytes, not new.
const std::string kHead = " FILE.ZIP 1280    03/01/93  ";

std::string Lines(std::initializer_list<std::string> continuation) {
  std::string s;
  for (const std::string& l : continuation) s += kIndent + l + "\r\n";
  return s;
}

TEST(FileEntryTest, WorkedExample) {
  EntryRun run;
  run.Options.ShowDownloads = true;
  run.Options.ShowUploader = true;
  run.Options.NewDays = 7;
  run.Verbose = {{"Reads floppy and hard disk directories into one",
                  "database, prints labels on dot-matrix printers and", "exports every list as plain text.", ""}};
  FileSpec f = File("Disk catalogue tool with search, sorting and label printing", 0);
  f.Name = "DISKCAT1.ZIP";
  f.Blocks = 1700;
  f.Date = "03/14/93";
  // 1700 blocks of 128 bytes are 217600, and 03/14 is 4 days back, within the 7, hence the
  // asterisk. Description and VERBOSE.DAT lines are joined with spaces and wrapped as running
  // text; "on dot-matrix printers and exports every list" uses the full 45 characters.
  EXPECT_EQ(" DISKCAT1.ZIP 217600  03/14/93* Disk catalogue tool with search, sorting and\r\n" +
                Lines({"label printing Reads floppy and hard disk", "directories into one database, prints labels",
                       "on dot-matrix printers and exports every list", "as plain text.", "Downloaded 12 times.",
                       "Uploaded by Night Owl."}),
            run.List(f));
  EXPECT_EQ(1, run.Counters.OnlineCount);
  EXPECT_EQ(217600, run.Counters.ByteTotal);
}

// Up to 45 characters stay on the line. A longer text is cut at the last space among its first 46
// characters, and that space is dropped, provided it is the 31st character or later; otherwise 44
// characters and a hyphen fill the line.
TEST(FileEntryTest, WrapAtTheLastSpaceOrHard) {
  struct Case {
    const char* what;
    std::string description;
    std::string line1, line2;
  };
  const std::string a44 = Letters(44);
  const Case cases[] = {
      {"45 characters stay whole", Letters(45), Letters(45), ""},
      {"46th a space: line 2 empty and never shown", Letters(45) + " ", Letters(45), ""},
      {"46 characters, no space: hard cut", Letters(46), a44 + "-", Letters(46).substr(44)},
      {"only space at 30: hard cut", Letters(29) + " " + Letters(20), (Letters(29) + " " + Letters(20)).substr(0, 44) + "-",
       (Letters(29) + " " + Letters(20)).substr(44)},
      {"space at 31: cut there", Letters(30) + " " + Letters(20), Letters(30), Letters(20)},
      {"62 letters: 44 and a hyphen, then the rest", Letters(62), a44 + "-", Letters(62).substr(44)},
      {"two spaces in a row keep one at the end", Letters(39) + "  " + Letters(10), Letters(39) + " ", Letters(10)},
  };
  for (const Case& c : cases) {
    EntryRun run;
    const std::string expected = kHead + c.line1 + "\r\n" + (c.line2.empty() ? "" : Lines({c.line2}));
    EXPECT_EQ(expected, run.List(File(c.description))) << c.what;
  }
}

TEST(FileEntryTest, ExtendedDescriptions) {
  struct Case {
    const char* what;
    std::string description;
    std::int32_t pointer;
    std::string expected;
  };
  // With three records the pointers 0 to 2 are valid. An empty line ends a record's text, so
  // record 0 gives one line and record 2 gives none.
  const std::vector<std::vector<std::string>> verbose = {
      {"first record", "", "never read"}, {"second record"}, {"", "after an empty first line"}};
  const Case cases[] = {
      {"pointer -1: none", "Text", -1, kHead + "Text\r\n"},
      {"pointer 0: the first record; the empty line ends it", "Text", 0, kHead + "Text first record\r\n"},
      {"pointer count-1: the last record", "Text", 2, kHead + "Text\r\n"},
      {"pointer count: none", "Text", 3, kHead + "Text\r\n"},
      {"pointer far off: none", "Text", 1000000, kHead + "Text\r\n"},
      {"negative pointer: none", "Text", -7, kHead + "Text\r\n"},
      {"empty description: a space, then the text", "", 1, kHead + " second record\r\n"},
      {"empty description, no extended", "", -1, kHead + "\r\n"},
      {"description ending in a space gets no second one", "Text ", 1, kHead + "Text second record\r\n"},
      {"46th a space: extended goes on line 2 with a space", Letters(45) + " ", 1,
       kHead + Letters(45) + "\r\n" + Lines({" second record"})},
  };
  for (const Case& c : cases) {
    EntryRun run;
    run.Verbose = verbose;
    EXPECT_EQ(c.expected, run.List(File(c.description, c.pointer))) << c.what;
  }
}

TEST(FileEntryTest, TextPastTheEighthLineIsDropped) {
  EntryRun run;
  run.Options.ShowDownloads = true;
  run.Options.ShowUploader = true;
  run.Verbose = {{Letters(50, 'A'), Letters(50, 'B'), Letters(50, 'C'), Letters(50, 'D')}};
  const std::string out = run.List(File(Letters(62), 0));
  // 62 letters and four 50-letter lines without spaces fill lines 1 to 7;
  // the download line is line 8 and the uploader line would be line 9.
  EXPECT_NE(std::string::npos, out.find(kIndent + "Downloaded 12 times.\r\n"));
  EXPECT_EQ(std::string::npos, out.find("Uploaded by"));
  std::size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(8u, lines);
}

TEST(FileEntryTest, OptionLinesStartLinesOfTheirOwn) {
  EntryRun run;
  run.Options.ShowDownloads = true;
  run.Options.ShowUploader = true;
  FileSpec f = File("Short");
  f.Downloads = -3;
  f.Uploader = Letters(36);
  // Option lines are not wrapped: "Uploaded by ", 36 letters and a full stop come to 49 characters
  // on one line. The download count keeps its sign.
  EXPECT_EQ(kHead + "Short\r\n" + Lines({"Downloaded -3 times.", "Uploaded by " + Letters(36) + "."}), run.List(f));
}

TEST(FileEntryTest, SizesAndTags) {
  struct Case {
    const char* what;
    std::int16_t blocks;
    std::string date;
    std::int16_t newDays;
    std::string head;
  };
  // The size is the block count without its sign times 128: -1 gives 128 and -32768 gives 4194304,
  // so the arithmetic needs more than 16 bits. Age is the distance in days in either direction,
  // and a negative NewDays tags nothing.
  const Case cases[] = {
      {"Blocks 0", 0, "03/01/93", -1, " FILE.ZIP 0       03/01/93  "},
      {"Blocks -1", -1, "03/01/93", -1, " FILE.ZIP 128     03/01/93  "},
      {"Blocks -32768", -32768, "03/01/93", -1, " FILE.ZIP 4194304 03/01/93  "},
      {"new within 7 days", 10, "03/11/93", 7, " FILE.ZIP 1280    03/11/93* "},
      {"8 days is not new", 10, "03/10/93", 7, " FILE.ZIP 1280    03/10/93  "},
      {"days in the future count too", 10, "03/25/93", 7, " FILE.ZIP 1280    03/25/93* "},
      {"NewDays 0: only today", 10, "03/18/93", 0, " FILE.ZIP 1280    03/18/93* "},
      {"a date of another length shifts the line", 10, "3/18/93", 0, " FILE.ZIP 1280    3/18/93* "},
  };
  for (const Case& c : cases) {
    EntryRun run;
    run.Options.NewDays = c.newDays;
    FileSpec f = File("Text");
    f.Blocks = c.blocks;
    f.Date = c.date;
    EXPECT_EQ(c.head + "Text\r\n", run.List(f)) << c.what;
  }
}

TEST(FileEntryTest, TheFilter) {
  struct Case {
    const char* what;
    std::uint8_t status;
    bool listOffline, newOnly;
    std::int16_t newDays;
    std::vector<std::string> excludes;
    std::string expected;
    AreaCounters counters;
  };
  const std::string offline = " FILE.ZIP Offline           Text\r\n";
  // Status 1 keeps a file out, 2 marks it offline and 3 is both. An offline file shows the word in
  // place of size and date, gets no asterisk even when new, and adds no bytes. FILE.ZIP is 17 days
  // old: too old for 7, new for 30.
  const Case cases[] = {
      {"online", 0, true, false, -1, {}, kHead + "Text\r\n", {1, 0, 1280}},
      {"offline listed", 2, true, false, -1, {}, offline, {0, 1, 0}},
      {"offline not listed under /O", 2, false, false, -1, {}, "", {0, 0, 0}},
      {"not validated never", 1, true, false, -1, {}, "", {0, 0, 0}},
      {"not validated and offline", 3, true, false, -1, {}, "", {0, 0, 0}},
      {"excluded by name in another case", 0, true, false, -1, {"NOPE", "file.*"}, "", {0, 0, 0}},
      {"exclude pattern that does not match", 0, true, false, -1, {"OTHER.ZIP"}, kHead + "Text\r\n", {1, 0, 1280}},
      {"/N with a negative NewDays lists nothing", 0, true, true, -5, {}, "", {0, 0, 0}},
      {"/N: old files are left out", 0, true, true, 7, {}, "", {0, 0, 0}},
      {"/N: new files carry the tag", 0, true, true, 30, {}, " FILE.ZIP 1280    03/01/93* Text\r\n", {1, 0, 1280}},
      {"/N: a new offline file", 2, true, true, 30, {}, offline, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    EntryRun run;
    run.Options.ListOffline = c.listOffline;
    run.Options.NewOnly = c.newOnly;
    run.Options.NewDays = c.newDays;
    run.Excludes = c.excludes;
    FileSpec f = File("Text");
    f.Status = c.status;
    EXPECT_EQ(c.expected, run.List(f)) << c.what;
    // The return value must agree with the output: true exactly when an entry was written.
    EXPECT_EQ(!c.expected.empty(), run.Listed) << c.what;
    EXPECT_EQ(c.counters.OnlineCount, run.Counters.OnlineCount) << c.what;
    EXPECT_EQ(c.counters.OfflineCount, run.Counters.OfflineCount) << c.what;
    EXPECT_EQ(c.counters.ByteTotal, run.Counters.ByteTotal) << c.what;
  }
}

}  // namespace
}  // namespace listing
