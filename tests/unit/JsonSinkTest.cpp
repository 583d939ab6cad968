// The JSON data: strings in UTF-8 with JSON's escapes, ISO dates by the
// century rule, and the shape of a whole document.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "MemoryFiles.h"
#include "SinkStart.h"
#include "listing/IsoDate.h"
#include "listing/JsonSink.h"
#include "listing/JsonText.h"

namespace listing {
namespace {

using testing_support::MemoryOutputFile;
using testing_support::SinkStart;

TEST(JsonSinkTest, StringsAreEscapedUtf8) {
  struct Case {
    std::string Cp437;
    std::string Json;
  };
  // The text with the zero byte needs its explicit length of 4, or the string would end before its
  // first character.
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\""},
      {"\x82t\x82 \xB1 \xFE", "\"été ▒ ■\""},
      {"<script>&", "\"<script>&\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.Cp437);
    EXPECT_EQ(c.Json, out);
  }
}

// Host text (a link template) is UTF-8 already: the data and the page's
// script take it as it is, with JSON's escapes; the script never lets it
// end the script or break a line of it.
TEST(JsonSinkTest, HostStringsInTheDataAndInThePageScript) {
  struct Case {
    std::string Utf8;
    std::string Data;
    std::string Script;
  };
  const std::vector<Case> cases = {
      {"https://bbs.example/{name}", "\"https://bbs.example/{name}\"", "\"https://bbs.example/{name}\""},
      {"a\"b\\c</script>", "\"a\\\"b\\\\c</script>\"", "\"a\\\"b\\\\c\\x3c/script>\""},
      {"\x1B\x7F", "\"\\u001b\x7F\"", "\"\\u001b\x7F\""},
      {"Übersicht", "\"Übersicht\"", "\"Übersicht\""},
      {"a\u2028b\u2029c\u2027", "\"a\u2028b\u2029c\u2027\"", "\"a\\u2028b\\u2029c\u2027\""},
  };
  for (const Case& c : cases) {
    std::string data, script;
    AppendJsonHostString(data, c.Utf8, JsonTarget::Data);
    AppendJsonHostString(script, c.Utf8, JsonTarget::Script);
    EXPECT_EQ(c.Data, data) << c.Utf8;
    EXPECT_EQ(c.Script, script) << c.Utf8;
  }
}

// The window runs from 98 years before the given year to one year after it: for 1993 that is 1895
// to 1994, so 94 gives 1994 and 95 gives 1895. An empty result stands for text that yields no
// date.
TEST(JsonSinkTest, IsoDatesTakeTheCenturyOfTheHundredYearsUpToNextYear) {
  const support::DateSettings dates;
  struct Case {
    const char* Text;
    int Year;
    const char* Iso;
  };
  const std::vector<Case> cases = {
      // Written in 2026: 27 is next year, 28 a hundred years back; the
      // board's own rule (20 to 99 are the 1900s) does not apply here.
      {"12/20/26", 2026, "2026-12-20"}, {"12/31/27", 2026, "2027-12-31"}, {"01/01/28", 2026, "1928-01-01"},
      {"05/01/89", 2026, "1989-05-01"}, {"03/21/93", 2026, "1993-03-21"}, {"01/01/00", 2026, "2000-01-01"},
      {"01/01/20", 2026, "2020-01-01"},
      // The window moves with the year.
      {"01/01/20", 1993, "1920-01-01"}, {"12/31/94", 1993, "1994-12-31"}, {"01/01/95", 1993, "1895-01-01"},
      {"01/01/00", 1999, "2000-01-01"}, {"01/01/01", 1999, "1901-01-01"},
      // Leap days by the year the century gives.
      {"02/29/96", 2026, "1996-02-29"}, {"02/29/00", 2026, "2000-02-29"}, {"02/29/00", 1998, ""} /* 1900 */,
      {"02/29/97", 2026, ""},
      // No calendar date, or not the stored shape.
      {"13/01/93", 2026, ""}, {"00/10/93", 2026, ""}, {"04/31/93", 2026, ""}, {"1/5/93", 2026, ""},
      {"", 2026, ""}, {"ab/cd/ef", 2026, ""}, {"03-21-93", 2026, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Iso, IsoDate(c.Text, dates, c.Year)) << c.Text << " in " << c.Year;
}

TEST(JsonSinkTest, WholeDocument) {
  std::string json;
  MemoryOutputFile out(json);
  CompanionSettings shared;
  shared.Generator = "QUORVANE v3.00";
  shared.Generated = "2026-12-24T21:05:09+01:00";
  shared.FileUrl = "https://bbs.example/{area}/{name}?a=\"1\"";
  JsonSink data(out, shared);
  ListingSink& sink = data;
  // The entries come with their ISO dates, of the 100 years up to 2027.
  const auto iso = [](std::string_view date) { return IsoDate(date, support::DateSettings{}, 2026); };
  SinkStart head;
  head.Options.Title = "MY \"BBS\"";
  head.HeaderLines = {"Hello"};
  head.Options.NewDays = 14;
  sink.Begin(head.Start());
  sink.AreaBegin(AreaHeading{2, "Games", "GAMES"});
  const std::array<std::string_view, 1> extended = {"Second line"};
  const DescLines lines = PourDescription("First", extended);
  ListedEntry entry;
  entry.FileName = "TETRIX.ZIP";
  entry.UploadDate = "12/22/93";
  entry.Uploader = "Pixel Pete";
  entry.Size = 104960;
  entry.Downloads = 101;
  entry.IsNew = true;
  entry.Description = lines;
  entry.IsoUploadDate = iso(entry.UploadDate);
  sink.Entry(entry);
  entry.FileName = "OLD.ZIP";
  entry.UploadDate = "99/99/99";
  entry.IsoUploadDate = iso(entry.UploadDate);
  entry.Offline = true;
  entry.IsNew = false;
  entry.Description = DescLines{};
  sink.Entry(entry);
  sink.AreaEnd(AreaTotals{1, 1, 104960});
  sink.AreaBegin(AreaHeading{5, "Empty", "EMPTY"});
  sink.AreaEnd(AreaTotals{});
  sink.Statistics(StatisticsTable{{{"Games", 1, 104960}}, 1, 104960});
  sink.End();
  EXPECT_EQ(R"({
  "generator": "QUORVANE v3.00",
  "generated": "2026-12-24T21:05:09+01:00",
  "title": "MY \"BBS\"",
  "header": [
    "Hello"
  ],
  "newDays": 14,
  "newOnly": false,
  "areas": [
    {"number": 2, "name": "Games", "dirName": "GAMES",
     "files": [
      {"name": "TETRIX.ZIP", "size": 104960, "uploadDate": "1993-12-22", "dateText": "12/22/93", "new": true, "offline": false, "downloads": 101, "uploader": "Pixel Pete", "url": "https://bbs.example/GAMES/TETRIX.ZIP?a=\"1\"", "description": "First Second line", "descriptionLines": ["First Second line"]},
      {"name": "OLD.ZIP", "size": 104960, "uploadDate": null, "dateText": "99/99/99", "new": false, "offline": true, "downloads": 101, "uploader": "Pixel Pete", "description": "", "descriptionLines": []}
     ],
     "online": 1, "offline": 1, "bytes": 104960},
    {"number": 5, "name": "Empty", "dirName": "EMPTY",
     "files": [],
     "online": 0, "offline": 0, "bytes": 0}
  ],
  "statistics": {
    "areas": [
      {"name": "Games", "files": 1, "bytes": 104960}
    ],
    "files": 1, "bytes": 104960
  }
}
)",
            json);
}

TEST(JsonSinkTest, NoAreasAndNoStatistics) {
  std::string json;
  MemoryOutputFile out(json);
  CompanionSettings shared;
  shared.Generator = "G";
  shared.Generated = "2026-12-24T21:05:09Z";
  JsonSink sink(out, shared);
  const SinkStart head{};
  sink.Begin(head.Start());
  sink.End();
  EXPECT_EQ("{\n  \"generator\": \"G\",\n  \"generated\": \"2026-12-24T21:05:09Z\",\n  \"title\": \"\",\n  \"header\": [],\n  \"newDays\": null,\n"
            "  \"newOnly\": false,\n  \"areas\": [],\n  \"statistics\": null\n}\n",
            json);
}

TEST(JsonSinkTest, LongStringsConvertAsEachByteAlone) {
  // Runs of plain text go eight bytes at a time; every byte value at every
  // place of such a run must come out as it does alone.
  for (int b = 0; b < 256; ++b) {
    // Twenty characters make two full runs of eight and a rest of four, so the odd byte visits
    // each place in a run and in the tail.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text[at] = static_cast<char>(b);
      std::string whole, bytewise = "\"";
      AppendJsonString(whole, text);
      for (const char c : text) {
        std::string one;
        AppendJsonString(one, std::string_view(&c, 1));
        bytewise += one.substr(1, one.size() - 2);
      }
      bytewise += '"';
      // The assertion ends the test at the first mismatch, which spares up to 5120 reports of the
      // same fault.
      ASSERT_EQ(bytewise, whole) << "byte " << b << " at " << at;
    }
  }
}

}  // namespace
}  // namespace listing
