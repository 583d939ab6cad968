// The web page: data text escaped, links only for online files, the columns
// that the options ask for, and the table of contents with its counts.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "MemoryFiles.h"
#include "SinkStart.h"
#include "listing/HtmlSink.h"

namespace listing {
namespace {

using testing_support::MemoryOutputFile;
using testing_support::SinkStart;

struct Page {
  std::string Html;
  MemoryOutputFile Out{Html};
};

// One area holding the given entries, with a description poured as the
// list pours it.
std::string OneArea(const SinkStart& head, const HtmlSink::Settings& settings, std::string_view areaName,
                    std::string_view dirName, std::string_view description, bool offline = false) {
  Page page;
  HtmlSink sink(page.Out, settings);
  sink.Begin(head.Start());
  sink.AreaBegin(AreaHeading{4, areaName, dirName});
  const std::array<std::string_view, 1> extended = {"and <b>more</b>"};
  const DescLines lines = PourDescription(description, extended);
  ListedEntry entry;
  entry.FileName = "A&B.ZIP";
  entry.UploadDate = "01/02/93";
  entry.Uploader = "Me <sysop>";
  entry.Size = 1280;
  entry.Downloads = 7;
  entry.Offline = offline;
  entry.IsNew = !offline;
  entry.Description = &lines;
  sink.Entry(entry);
  sink.AreaEnd(AreaTotals{offline ? 0 : 1, offline ? 1 : 0, offline ? 0 : 1280});
  sink.End();
  return page.Html;
}

bool Has(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

TEST(HtmlSinkTest, DataTextIsEscaped) {
  SinkStart head;
  head.Options.Title = "<SCRIPT>ALERT(1)</SCRIPT>";
  head.HeaderLines = {"Fish & Chips \"BBS\"", "\x01\x7F \xB0"};
  const std::string html = OneArea(head, {}, "Games & <Fun>", "GAMES", "Holds <script>alert(1)</script> & more");
  EXPECT_TRUE(Has(html, "<title>&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt;</title>"));
  EXPECT_TRUE(Has(html, "Fish &amp; Chips &quot;BBS&quot;\n☺⌂ ░\n"));
  EXPECT_TRUE(Has(html, "<h2>Games &amp; &lt;Fun&gt;</h2>"));
  EXPECT_TRUE(Has(html, ">A&amp;B.ZIP<"));
  EXPECT_TRUE(Has(html, "<td class=\"desc\">Holds &lt;script&gt;alert(1)&lt;/script&gt; &amp; more and &lt;b&gt;more&lt;/b&gt;</td>"));
  // The only script and the only markup are the page's own.
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++n;
    return n;
  }());
  EXPECT_FALSE(Has(html, "<b>"));
}

TEST(HtmlSinkTest, NeedsNoOtherFile) {
  SinkStart head;
  const std::string html = OneArea(head, {}, "A", "A", "text");
  EXPECT_EQ(0u, html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0));
  for (const char* external : {" src=", "<link", "url(", "@import", "http:", "https:"})
    EXPECT_FALSE(Has(html, external)) << external;
  EXPECT_TRUE(Has(html, "</html>\n"));
}

TEST(HtmlSinkTest, OnlineFilesLinkThroughTheTemplate) {
  SinkStart head;
  HtmlSink::Settings settings;
  settings.FileUrl = "https://bbs.example/files/{area}/{name}?from=list&x=\"";
  const std::string online = OneArea(head, settings, "A", "MY DIR\x84", "text");
  EXPECT_TRUE(Has(online, "<a href=\"https://bbs.example/files/MY%20DIR%C3%A4/A%26B.ZIP?from=list&amp;x=&quot;\">A&amp;B.ZIP</a>"));
  const std::string offline = OneArea(head, settings, "A", "DIR", "text", true);
  EXPECT_FALSE(Has(offline, "<a href=\"https:"));
  EXPECT_TRUE(Has(offline, "<tr class=\"file offline\"><td class=\"name\">A&amp;B.ZIP</td><td class=\"size\">Offline</td>"));
}

TEST(HtmlSinkTest, DownloadAndUploaderColumnsFollowTheOptions) {
  struct Case {
    bool Downloads, Uploader;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.Downloads) + std::to_string(c.Uploader));
    SinkStart head;
    head.Options.ShowDownloads = c.Downloads;
    head.Options.ShowUploader = c.Uploader;
    const std::string html = OneArea(head, {}, "A", "A", "text");
    EXPECT_EQ(c.Downloads, Has(html, "<th class=\"downloads\">Downloads</th>"));
    EXPECT_EQ(c.Downloads, Has(html, "<td class=\"downloads\">7</td>"));
    EXPECT_EQ(c.Uploader, Has(html, "<th>Uploader</th>"));
    EXPECT_EQ(c.Uploader, Has(html, "<td class=\"uploader\">Me &lt;sysop&gt;</td>"));
    EXPECT_TRUE(Has(html, "colspan=\"" + std::to_string(5 + c.Downloads + c.Uploader) + "\""));
  }
}

TEST(HtmlSinkTest, TableOfContentsCountsEachArea) {
  Page page;
  HtmlSink sink(page.Out, {});
  const SinkStart head{};
  sink.Begin(head.Start());
  sink.AreaBegin(AreaHeading{0, "Utilities", "UTILS"});
  sink.AreaEnd(AreaTotals{2, 1, 100});
  sink.AreaBegin(AreaHeading{3, "Texts", "TEXTS"});
  sink.AreaEnd(AreaTotals{1, 0, 10});
  sink.Statistics(StatisticsTable{{{"Utilities", 2, 100}, {"Texts", 1, 10}}, 3, 110});
  sink.End();
  const std::string& html = page.Html;
  EXPECT_TRUE(Has(html, "<li><a href=\"#area-0\">Utilities</a> <span class=\"count\">(2 files, 1 offline)</span></li>\n"
                        "<li><a href=\"#area-3\">Texts</a> <span class=\"count\">(1 file)</span></li>"));
  EXPECT_TRUE(Has(html, "<section class=\"area\" id=\"area-3\">"));
  EXPECT_TRUE(Has(html, "<tr><td>Texts</td><td class=\"count\">1</td><td class=\"bytes\">10</td></tr>"));
  EXPECT_TRUE(Has(html, "<td>Directory Totals</td><td class=\"count\">3</td><td class=\"bytes\">110</td>"));
}

TEST(HtmlSinkTest, LongTextsConvertAsEachByteAlone) {
  // Runs of plain text go eight bytes at a time; every byte value at every
  // place of such a run must come out as it does alone.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text[at] = static_cast<char>(b);
      std::string whole, bytewise;
      AppendHtmlText(whole, text);
      for (const char c : text) AppendHtmlText(bytewise, std::string_view(&c, 1));
      ASSERT_EQ(bytewise, whole) << "byte " << b << " at " << at;
    }
  }
}

}  // namespace
}  // namespace listing
