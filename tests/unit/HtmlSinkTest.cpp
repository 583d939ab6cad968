// The web page: data text escaped, links only for online files, the columns
// that the options ask for, and the table of contents with its counts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "MemoryFiles.h"
#include "SinkStart.h"
#include "listing/HtmlSink.h"
#include "listing/JsonText.h"

namespace listing {
namespace {

using testing_support::MemoryOutputFile;
using testing_support::SinkStart;

struct Page {
  std::string Html;
  MemoryOutputFile Out{Html};
  /// The markup before the page's scripts.
  std::string Markup() const { return Html.substr(0, Html.find("<script")); }
};

// One area holding the given entry, with a description poured as the list
// pours it; the whole page.
std::string OneArea(const SinkStart& head, const CompanionSettings& shared, const HtmlSink::Settings& settings,
                    std::string_view areaName, std::string_view dirName, std::string_view description,
                    bool offline = false) {
  Page page;
  HtmlSink sink(page.Out, shared, settings);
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
  entry.Description = lines;
  sink.Entry(entry);
  sink.AreaEnd(AreaTotals{offline ? 0 : 1, offline ? 1 : 0, offline ? 0 : 1280});
  sink.End();
  return page.Html;
}

std::string MarkupOf(const std::string& html) { return html.substr(0, html.find("<script")); }

bool Has(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

std::size_t Count(const std::string& text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(HtmlSinkTest, DataTextIsEscaped) {
  SinkStart head;
  head.Options.Title = "<SCRIPT>ALERT(1)</SCRIPT>";
  head.HeaderLines = {"Fish & Chips \"BBS\"", "\x01\x7F \xB0"};
  const std::string html = OneArea(head, {}, {}, "Games & <Fun>", "GAMES", "Holds <script>alert(1)</script> & \"more\\\"");
  const std::string markup = MarkupOf(html);
  EXPECT_TRUE(Has(markup, "<title>&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt;</title>"));
  EXPECT_TRUE(Has(markup, "Fish &amp; Chips &quot;BBS&quot;\n☺⌂ ░\n"));
  EXPECT_TRUE(Has(markup, "<h2>Games &amp; &lt;Fun&gt;</h2>"));
  EXPECT_TRUE(Has(markup, ">A&amp;B.ZIP<"));
  EXPECT_TRUE(Has(markup, "<td class=\"desc\">Holds &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;more\\&quot; and "
                          "&lt;b&gt;more&lt;/b&gt;</td>"));
  // The script's data hold the same text as strings that cannot end the
  // script: "<" as \x3c, quotes and backslashes escaped.
  EXPECT_TRUE(Has(html, "\tA&B.ZIP\tHolds \\x3cscript>alert(1)\\x3c/script> & \\\"more\\\\\\\" and \\x3cb>more\\x3c/b>\\n\""));
  EXPECT_TRUE(Has(html, "[4,\"Games & \\x3cFun>\",\"GAMES\",0,1,0,1280]"));
  // The only scripts and the only markup are the page's own: its data and
  // its code.
  EXPECT_EQ(2u, Count(html, "<script"));
  EXPECT_EQ(2u, Count(html, "</script"));
  EXPECT_FALSE(Has(markup, "<b>"));
}

TEST(HtmlSinkTest, SmallListNeedsNoOtherFile) {
  SinkStart head;
  const std::string html = OneArea(head, {}, {}, "A", "A", "text");
  EXPECT_EQ(0u, html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0));
  for (const char* external : {" src=", "<link", "url(", "@import", "http:", "https:"})
    EXPECT_FALSE(Has(html, external)) << external;
  EXPECT_TRUE(Has(html, "</html>\n"));
}

TEST(HtmlSinkTest, OnlineFilesLinkThroughTheTemplate) {
  SinkStart head;
  CompanionSettings shared;
  shared.FileUrl = "https://bbs.example/files/{area}/{name}?from=list&x=\"";
  const std::string online = MarkupOf(OneArea(head, shared, {}, "A", "MY DIR\x84", "text"));
  EXPECT_TRUE(Has(online, "<a href=\"https://bbs.example/files/MY%20DIR%C3%A4/A%26B.ZIP?from=list&amp;x=&quot;\">A&amp;B.ZIP</a>"));
  const std::string offline = OneArea(head, shared, {}, "A", "DIR", "text", true);
  EXPECT_FALSE(Has(MarkupOf(offline), "<a href=\"https:"));
  EXPECT_TRUE(Has(offline, "<tr class=\"file offline\"><td class=\"name\">A&amp;B.ZIP</td><td class=\"size\">Offline</td>"));
  // The script makes the same links from the template in its data.
  EXPECT_TRUE(Has(offline, "\"url\": \"https://bbs.example/files/{area}/{name}?from=list&x=\\\"\""));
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
    const std::string html = OneArea(head, {}, {}, "A", "A", "text");
    const std::string markup = MarkupOf(html);
    EXPECT_EQ(c.Downloads, Has(markup, "<th class=\"downloads\">Downloads</th>"));
    // The labels show where the columns have no heading: on a phone.
    EXPECT_EQ(c.Downloads, Has(markup, "<td class=\"downloads\"><span class=\"label\">Downloads: </span>7</td>"));
    EXPECT_EQ(c.Uploader, Has(markup, "<th>Uploader</th>"));
    EXPECT_EQ(c.Uploader, Has(markup, "<td class=\"uploader\"><span class=\"label\">Uploaded by </span>Me &lt;sysop&gt;</td>"));
    EXPECT_TRUE(Has(markup, "colspan=\"" + std::to_string(5 + c.Downloads + c.Uploader) + "\""));
    EXPECT_TRUE(Has(html, std::string("\"downloads\": ") + (c.Downloads ? "true" : "false") +
                              ", \"uploader\": " + (c.Uploader ? "true" : "false")));
  }
}

TEST(HtmlSinkTest, ContentsCountsAndGroupedNumbers) {
  Page page;
  HtmlSink sink(page.Out, {}, {});
  const SinkStart none{};
  sink.Begin(none.Start());
  sink.AreaBegin(AreaHeading{0, "Utilities", "UTILS"});
  sink.AreaEnd(AreaTotals{2, 1, 1234567});
  sink.AreaBegin(AreaHeading{3, "Texts", "TEXTS"});
  sink.AreaEnd(AreaTotals{1, 0, 10});
  sink.Statistics(StatisticsTable{{{"Utilities", 2, 1234567}, {"Texts", 1, 10}}, 3, 1234577});
  sink.End();
  const std::string markup = page.Markup();
  // The contents come before the files, so that Tab reaches them first.
  EXPECT_LT(markup.find("<nav id=\"contents\">"), markup.find("<main id=\"files\">"));
  EXPECT_TRUE(Has(markup, "<summary>File areas (2)</summary>\n<ol>\n"
                          "<li><a href=\"#area-0\">Utilities</a> <span class=\"count\">(3 files, 1 offline)</span></li>\n"
                          "<li><a href=\"#area-3\">Texts</a> <span class=\"count\">(1 file)</span></li>"));
  EXPECT_TRUE(Has(markup, "<section class=\"area\" id=\"area-3\">"));
  EXPECT_TRUE(Has(markup, "Total of 2 online files (1,234,567 bytes) in this file area. Total of 1 offline files in this area."));
  EXPECT_TRUE(Has(markup, "<tr><td>Texts</td><td class=\"count\">1</td><td class=\"bytes\">10</td></tr>"));
  EXPECT_TRUE(Has(markup, "<td>Directory Totals</td><td class=\"count\">3</td><td class=\"bytes\">1,234,577</td>"));
}

TEST(HtmlSinkTest, HeaderLinksAndDate) {
  SinkStart head;
  head.HeaderLines = {"", "Second line"};
  CompanionSettings shared;
  shared.Generator = "QUORVANE v3.00";
  shared.Generated = "2026-12-24T21:05:09+01:00";
  HtmlSink::Settings settings;
  settings.StyleSheet = "https://bbs.example/look.css?v=1&x=2";
  settings.ListLink = "FILES.TXT";
  settings.FeedLink = "new files.atom";
  const std::string markup = MarkupOf(OneArea(head, shared, settings, "A", "A", "text"));
  // A line end right after <pre> is dropped by the parser: the empty first
  // line needs one more.
  EXPECT_TRUE(Has(markup, "<pre class=\"header\">\n\nSecond line\n</pre>"));
  EXPECT_TRUE(Has(markup, "<meta name=\"generator\" content=\"QUORVANE v3.00\">"));
  // The sysop's style sheet comes after the page's own.
  EXPECT_LT(markup.find("</style>"), markup.find("<link rel=\"stylesheet\" href=\"https://bbs.example/look.css?v=1&amp;x=2\">"));
  EXPECT_TRUE(Has(markup, "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"new%20files.atom\">"));
  EXPECT_TRUE(Has(markup, "<p class=\"made\">List made on <time datetime=\"2026-12-24T21:05:09+01:00\">December 24, 2026</time>."
                          " <a href=\"FILES.TXT\">The list as text</a> <a href=\"new%20files.atom\">New files as a feed</a></p>"));
  EXPECT_TRUE(Has(markup, "<footer>Compiled with QUORVANE v3.00</footer>"));
}

// The further files of a page, in memory.
struct MemoryFileMaker : HtmlSink::FileMaker {
  std::vector<std::pair<std::string, std::unique_ptr<std::string>>> Files;
  std::vector<std::unique_ptr<MemoryOutputFile>> Outputs;
  platform::OutputFile* Make(const std::string& name) override {
    Files.emplace_back(name, std::make_unique<std::string>());
    Outputs.push_back(std::make_unique<MemoryOutputFile>(*Files.back().second));
    return Outputs.back().get();
  }
};

// A page that holds three files at most, and three files a page beside
// it once it does not, begun.
struct ThreeAPage {
  explicit ThreeAPage(const std::string& pageName) : sink(page.Out, {}, SettingsOf(pageName), &maker) {
    sink.Begin(none.Start());
  }
  static HtmlSink::Settings SettingsOf(const std::string& pageName) {
    HtmlSink::Settings settings;
    settings.PageName = pageName;
    settings.OnePageEntries = 3;
    settings.PageEntries = 3;
    return settings;
  }
  Page page;
  MemoryFileMaker maker;
  const SinkStart none{};
  HtmlSink sink;
  const DescLines lines = PourDescription("text", {});
};

TEST(HtmlSinkTest, LongListGoesToPagesAndADataFile) {
  ThreeAPage split("my files.html");
  Page& page = split.page;
  MemoryFileMaker& maker = split.maker;
  HtmlSink& sink = split.sink;
  const DescLines& lines = split.lines;
  const char* const names[] = {"A1", "A2", "A3", "A4", "B1", "B2", "B3"};
  for (int i = 0; i < 7; ++i) {
    if (i == 0) sink.AreaBegin(AreaHeading{0, "Alpha", "ALPHA"});
    if (i == 4) sink.AreaBegin(AreaHeading{5, "Beta", "BETA"});
    ListedEntry entry;
    entry.FileName = names[i];
    entry.UploadDate = "01/02/93";
    entry.Size = 128;
    entry.IsNew = i == 6;
    entry.Description = lines;
    sink.Entry(entry);
    if (i == 3) sink.AreaEnd(AreaTotals{4, 0, 512});
  }
  sink.AreaEnd(AreaTotals{3, 0, 384});
  sink.End();

  ASSERT_EQ(4u, maker.Files.size());
  EXPECT_EQ("my files-data.js", maker.Files[0].first);
  EXPECT_EQ("my files-1.html", maker.Files[1].first);
  EXPECT_EQ("my files-3.html", maker.Files[3].first);
  // The page holds no row: it loads its data and links every area to the
  // page it begins on, and every page.
  const std::string markup = page.Markup();
  EXPECT_EQ(0u, Count(markup, "<tr class=\"file"));
  EXPECT_TRUE(Has(page.Html, "<script src=\"my%20files-data.js\"></script>"));
  EXPECT_TRUE(Has(markup, "<li><a href=\"my%20files-1.html#area-0\">Alpha</a>"));
  EXPECT_TRUE(Has(markup, "<li><a href=\"my%20files-2.html#area-5\">Beta</a>"));
  EXPECT_TRUE(Has(markup, "The files are on 3 pages: <a href=\"my%20files-1.html\">1</a> <a href=\"my%20files-2.html\">2</a> "
                          "<a href=\"my%20files-3.html\">3</a>"));
  // Each page holds its rows, and an area that goes on is continued.
  const std::string& one = *maker.Files[1].second;
  const std::string& two = *maker.Files[2].second;
  const std::string& three = *maker.Files[3].second;
  EXPECT_EQ(3u, Count(one, "<tr class=\"file"));
  EXPECT_TRUE(Has(one, "<a href=\"my%20files-2.html\">Continued on page 2</a>"));
  EXPECT_TRUE(Has(one, "<a href=\"my%20files.html\">Contents and search</a> · page 1 · <a href=\"my%20files-2.html\">next page</a>"));
  EXPECT_EQ(3u, Count(two, "<tr class=\"file"));
  EXPECT_TRUE(Has(two, "<h2>Alpha <span class=\"count\">(continued)</span></h2>"));
  EXPECT_TRUE(Has(two, "<section class=\"area\" id=\"area-5\">"));
  EXPECT_EQ(1u, Count(three, "<tr class=\"file new\"><td class=\"name\">B3</td>"));
  EXPECT_TRUE(Has(three, "page 3 · <a href=\"my%20files-2.html\">previous page</a></p>"));
  EXPECT_FALSE(Has(three, "next page"));
  EXPECT_EQ(0u, Count(three, "<script"));
  // The data: one line per file, one flag per file, the areas with the
  // index of their first file.
  const std::string& data = *maker.Files[0].second;
  EXPECT_EQ(0u, data.find("window.quorvaneData = {\"text\": [\"128,0,0,0\tA1\ttext\\n128,0,0,0\tA2\ttext\\n"));
  EXPECT_TRUE(Has(data, "\"flags\": \"0000001\""));
  EXPECT_TRUE(Has(data, "\"areas\": [\n[0,\"Alpha\",\"ALPHA\",0,4,0,512],\n[5,\"Beta\",\"BETA\",4,3,0,384]]"));
  EXPECT_EQ("};\n", data.substr(data.size() - 3));
}

// An area without a listed file counts toward neither the files of a
// one-file page nor a further page of its own: it goes on the page being
// filled.
TEST(HtmlSinkTest, EmptyAreasTakeNoPage) {
  struct Case {
    const char* Name;
    std::vector<int> Files;  // per area
    std::vector<std::string> Made;
    std::vector<std::size_t> Pages;  // the page each area is on
  };
  const std::vector<Case> cases = {
      {"a full one-file page and an empty area", {3, 0}, {}, {1, 1}},
      {"an empty area after a full page", {3, 3, 0}, {"p-data.js", "p-1.html", "p-2.html"}, {1, 2, 2}},
      {"empty areas at a page's edge", {0, 3, 0, 0, 1}, {"p-data.js", "p-1.html", "p-2.html"}, {1, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ThreeAPage split("p.html");
    Page& page = split.page;
    MemoryFileMaker& maker = split.maker;
    HtmlSink& sink = split.sink;
    const DescLines& lines = split.lines;
    for (std::size_t a = 0; a < c.Files.size(); ++a) {
      sink.AreaBegin(AreaHeading{static_cast<std::int32_t>(a), "Area", "AREA"});
      for (int f = 0; f < c.Files[a]; ++f) {
        ListedEntry entry;
        entry.FileName = "F.ZIP";
        entry.UploadDate = "01/02/93";
        entry.Description = lines;
        sink.Entry(entry);
      }
      sink.AreaEnd(AreaTotals{c.Files[a], 0, 0});
    }
    sink.End();
    std::vector<std::string> made;
    for (const auto& file : maker.Files) made.push_back(file.first);
    EXPECT_EQ(c.Made, made);
    for (std::size_t a = 0; a < c.Pages.size(); ++a) {
      const std::string target = (made.empty() ? "" : "p-" + std::to_string(c.Pages[a]) + ".html") + "#area-" + std::to_string(a);
      EXPECT_TRUE(Has(page.Markup(), "<li><a href=\"" + target + "\">")) << target;
      if (made.empty()) continue;
      const std::string& rows = *maker.Files[c.Pages[a]].second;
      EXPECT_TRUE(Has(rows, "<section class=\"area\" id=\"area-" + std::to_string(a) + "\">")) << a;
    }
    for (std::size_t p = 1; p < maker.Files.size(); ++p)
      EXPECT_TRUE(Has(*maker.Files[p].second, "<tr class=\"file")) << maker.Files[p].first << " holds no file";
  }
}

// Whoever makes the further files ahead of the page, on another thread,
// follows the page's split through the same events: it must name exactly
// the files the page asks for, in order, whatever the sizes and wherever
// the pass ends (on a page's last file, with an empty area after it).
TEST(HtmlSinkTest, TheSplitNamesTheFilesThePageAsksFor) {
  struct Case {
    std::size_t OnePage, PerPage;
    std::vector<int> Areas;  // files per area
  };
  const Case cases[] = {
      {3, 3, {4, 3}}, {10, 4, {7, 7, 0}}, {4, 10, {20, 0}}, {5, 5, {5}}, {5, 5, {5, 0}}, {6, 2, {1, 1, 1, 1, 1, 1, 1, 0, 3}},
      {100, 100, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.OnePage) + " on the page, " + std::to_string(c.PerPage) + " a page, " +
                 std::to_string(c.Areas.size()) + " areas");
    Page page;
    MemoryFileMaker maker;
    HtmlSink::Settings settings;
    settings.PageName = "files.html";
    settings.OnePageEntries = c.OnePage;
    settings.PageEntries = c.PerPage;
    HtmlSink sink(page.Out, CompanionSettings{}, settings, &maker);
    HtmlSink::Split ahead(settings);
    std::vector<std::string> made;
    const auto follow = [&](const HtmlSink::Split::Step& step) {
      if (step.Data) made.push_back(HtmlSink::DataFileName(settings.PageName));
      if (step.Page != 0) made.push_back(HtmlSink::PagesFileName(settings.PageName, step.Page));
    };
    const SinkStart none{};
    sink.Begin(none.Start());
    ListedEntry entry;
    entry.FileName = "A.ZIP";
    entry.UploadDate = "01/02/93";
    for (std::size_t area = 0; area < c.Areas.size(); ++area) {
      sink.AreaBegin(AreaHeading{static_cast<std::int32_t>(area), "Area", "AREA"});
      for (int file = 0; file < c.Areas[area]; ++file) {
        follow(ahead.Before());
        ahead.Counted();
        sink.Entry(entry);
      }
      sink.AreaEnd(AreaTotals{});
    }
    if (const std::size_t last = ahead.AtEnd(); last != 0) made.push_back(HtmlSink::PagesFileName(settings.PageName, last));
    sink.End();
    std::vector<std::string> asked;
    for (const auto& file : maker.Files) asked.push_back(file.first);
    EXPECT_EQ(asked, made);
  }
}

TEST(HtmlSinkTest, ScriptTextIsPlainAscii) {
  struct Case {
    std::string Cp437;
    std::string Script;
  };
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"say \"hi\" \\ </script>", "say \\\"hi\\\" \\\\ \\x3c/script>"},
      {std::string("\x00\x01\x1B\x7F", 4), "\\u0020\\u263a\\u2190\\u2302"},
      {"\x82t\x82 \xB1 \xFE", "\\u00e9t\\u00e9 \\u2592 \\u25a0"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonText(out, c.Cp437, JsonTarget::Script);
    EXPECT_EQ(c.Script, out) << c.Script;
  }
  // Runs of plain text go eight bytes at a time: every byte at every place
  // comes out as it does alone.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text[at] = static_cast<char>(b);
      std::string whole, bytewise;
      AppendJsonText(whole, text, JsonTarget::Script);
      for (const char c : text) AppendJsonText(bytewise, std::string_view(&c, 1), JsonTarget::Script);
      ASSERT_EQ(bytewise, whole) << "byte " << b << " at " << at;
    }
  }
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
