// The feed of new files: only the files tagged new, newest first, each
// with its name, description, date, link and an id of its area and name.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "MemoryFiles.h"
#include "SinkStart.h"
#include "listing/AtomSink.h"
#include "listing/IsoDate.h"

namespace listing {
namespace {

using testing_support::MemoryOutputFile;
using testing_support::SinkStart;

// One row of the area the feed is made from. Date is text as an uploader's record holds it,
// month/day/year with two-digit year, and may be no date at all.
struct FeedFile {
  const char* Name;
  const char* Date;
  bool IsNew;
  bool Offline;
};

// Drives the sink as a pass over a single area does: Begin, AreaBegin, an Entry for each file in
// the order given, AreaEnd, End. The text is read only after End, since an order by date can't be
// settled before the last entry has come.
std::string Feed(const CompanionSettings& shared, const AtomSink::Settings& settings, const SinkStart& head,
                 const std::vector<FeedFile>& files) {
  std::string xml;
  MemoryOutputFile out(xml);
  AtomSink atom(out, shared, settings);
  ListingSink& sink = atom;
  sink.Begin(head.Start());
  sink.AreaBegin(AreaHeading{3, "Games & <Fun>", "GAMES"});
  // The markup and the control byte test the escaping: XML 1.0 allows no character 1, so the
  // summary is expected to show it as the glyph ☺.
  const std::array<std::string_view, 1> extended = {"with <b>more</b> & \x01"};
  const DescLines lines = PourDescription("Falling blocks in text mode", extended);
  for (const FeedFile& f : files) {
    ListedEntry entry;
    entry.FileName = f.Name;
    // With the window below, "12/20/26" becomes 2026-12-20 and "01/02/93" falls in 1993, while
    // "99/99/99" names no calendar day.
    entry.UploadDate = f.Date;
    entry.Uploader = "Pixel Pete";
    entry.IsNew = f.IsNew;
    entry.Offline = f.Offline;
    entry.Description = lines;
    // The entries come with their ISO dates, of the 100 years up to 2027.
    entry.IsoUploadDate = IsoDate(entry.UploadDate, support::DateSettings{}, 2026);
    sink.Entry(entry);
  }
  sink.AreaEnd(AreaTotals{});
  sink.End();
  return xml;
}

// Takes the titles of the entries in document order. Each search starts at an <entry> tag, so the
// feed's own title, which stands before the first one, is not among them.
std::vector<std::string> Titles(const std::string& xml) {
  std::vector<std::string> titles;
  // The + 1 steps past the tag just found; without it the loop would find the same entry again and
  // never end.
  for (std::size_t at = xml.find("<entry>"); at != std::string::npos; at = xml.find("<entry>", at + 1)) {
    // 7 is the length of "<title>", so start is the first character of the text itself.
    const std::size_t start = xml.find("<title>", at) + 7;
    titles.push_back(xml.substr(start, xml.find("</title>", start) - start));
  }
  return titles;
}

// The time is fixed, so the tests can compare whole <updated> elements.
CompanionSettings Plain() {
  CompanionSettings shared;
  shared.Generator = "QUORVANE v3.00";
  shared.Generated = "2026-12-24T21:05:09+01:00";
  return shared;
}

// B.ZIP and C.ZIP share a day with A.ZIP between them, which shows that the sort is stable.
// OLD.ZIP is left out because its IsNew is false.
TEST(AtomSinkTest, NewFilesComeNewestFirst) {
  const std::string xml = Feed(Plain(), {}, SinkStart{},
                               {{"OLD.ZIP", "01/02/93", false, false},
                                {"B.ZIP", "12/20/26", true, false},
                                {"A.ZIP", "12/23/26", true, false},
                                {"C.ZIP", "12/20/26", true, false},
                                {"BAD.ZIP", "99/99/99", true, false},
                                {"D.ZIP", "11/30/26", true, false}});
  // Files of one day stay in the order of the list; a date that is no
  // calendar date goes last, dated with the feed.
  EXPECT_EQ((std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "BAD.ZIP"}), Titles(xml));
  // The id is built from the area's file name GAMES, not from its display name, and a bare date is
  // written as midnight UTC.
  EXPECT_NE(std::string::npos, xml.find("<title>A.ZIP</title>\n<id>urn:quorvane:file:GAMES/A.ZIP</id>\n"
                                        "<updated>2026-12-23T00:00:00Z</updated>\n"));
  EXPECT_NE(std::string::npos, xml.find("<title>BAD.ZIP</title>\n<id>urn:quorvane:file:GAMES/BAD.ZIP</id>\n"
                                        "<updated>2026-12-24T21:05:09+01:00</updated>\n"));
}

TEST(AtomSinkTest, FeedAndEntryElements) {
  CompanionSettings shared = Plain();
  // Two escapings meet here: the & of X&Y.ZIP is percent-encoded to %26 when it fills {name},
  // while the template's own & stays a separator and becomes &amp; in the attribute.
  shared.FileUrl = "https://bbs.example/{area}/{name}?a=1&b=2";
  AtomSink::Settings settings;
  settings.PageLink = "files.html";
  settings.Id = "urn:quorvane:feed:0123456789abcdef";
  SinkStart head;
  head.Options.Title = "FISH & CHIPS";
  const std::string xml =
      Feed(shared, settings, head, {{"X&Y.ZIP", "12/20/26", true, false}, {"GONE.ZIP", "12/21/26", true, true}});
  // Position 0 means that nothing, not even a blank, comes before the XML declaration.
  EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
                         "<title>FISH &amp; CHIPS</title>\n"));
  for (const char* piece : {"<id>urn:quorvane:feed:0123456789abcdef</id>\n", "<updated>2026-12-24T21:05:09+01:00</updated>\n",
                            "<generator>QUORVANE v3.00</generator>\n",
                            "<link rel=\"alternate\" type=\"text/html\" href=\"files.html\"/>\n",
                            // The file's link, its uploader, its area and its whole description.
                            "<title>X&amp;Y.ZIP</title>\n<id>urn:quorvane:file:GAMES/X%26Y.ZIP</id>\n",
                            "<link rel=\"alternate\" href=\"https://bbs.example/GAMES/X%26Y.ZIP?a=1&amp;b=2\"/>\n"
                            "<author><name>Pixel Pete</name></author>\n"
                            "<category term=\"GAMES\" label=\"Games &amp; &lt;Fun&gt;\"/>\n"
                            "<summary type=\"text\">Falling blocks in text mode with &lt;b&gt;more&lt;/b&gt; &amp; ☺</summary>\n",
                            "</feed>\n"})
    EXPECT_NE(std::string::npos, xml.find(piece)) << piece;
  // An offline file has no download; its link is its row on the page.
  const std::size_t gone = xml.find("<title>GONE.ZIP</title>");
  // This must stop the test: from npos the searches below find nothing, and substr would throw.
  ASSERT_NE(std::string::npos, gone);
  // Cuts out the first link after the title; the + 2 keeps its closing "/>".
  EXPECT_EQ("<link rel=\"alternate\" type=\"text/html\" href=\"files.html#q=GONE.ZIP\"/>",
            xml.substr(xml.find("<link", gone), xml.find("/>", xml.find("<link", gone)) + 2 - xml.find("<link", gone)));
}

TEST(AtomSinkTest, NoNewFileGivesAnEmptyFeed) {
  const std::string xml = Feed(Plain(), {}, SinkStart{}, {{"OLD.ZIP", "01/02/93", false, false}});
  EXPECT_EQ((std::vector<std::string>{}), Titles(xml));
  EXPECT_NE(std::string::npos, xml.find("<title>File list</title>"));
  // With no PageLink set and no entry, neither the feed nor a file has a link to give.
  EXPECT_EQ(std::string::npos, xml.find("<link"));
}

}  // namespace
}  // namespace listing
