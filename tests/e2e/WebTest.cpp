// The web companions of the list, run on the sample BBS: the UTF-8 copy
// against the system's iconv, the page entry by entry against the text list
// and in a real browser (headless Chromium), the JSON data against its
// schema with a real validator, and the companions' life as files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "E2eSupport.h"
#include "support/Cp437.h"

namespace e2e {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string Unescape(std::string_view html) {
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {  // a tag inside a cell, such as a link
      i = html.find('>', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      const std::string_view name = html.substr(i + 1, end - i - 1);
      if (name == "lt") out += '<';
      else if (name == "gt") out += '>';
      else if (name == "amp") out += '&';
      else if (name == "quot") out += '"';
      else ADD_FAILURE() << "unexpected reference &" << name << ";";
      i = end;
      continue;
    }
    out += html[i];
  }
  return out;
}

// A row of the page's file tables, as the markup (or the browser's DOM)
// has it.
struct PageRow {
  std::string Classes;
  bool Hidden = false;
  bool AreaHidden = false;
  std::string Area;
  std::string Name, Size, Date, New, Desc, Downloads, Uploader;
  std::string Href;
};

// A cell's text, without the label that shows only on a phone.
std::string Cell(std::string_view row, std::string_view cls) {
  const std::string open = "<td class=\"" + std::string(cls) + "\">";
  const std::size_t at = row.find(open);
  if (at == std::string_view::npos) return "";
  std::size_t start = at + open.size();
  if (row.substr(start).starts_with("<span class=\"label\">")) start = row.find("</span>", start) + 7;
  return Unescape(row.substr(start, row.find("</td>", start) - start));
}

std::vector<PageRow> PageRows(const std::string& html) {
  std::vector<PageRow> rows;
  std::string area;
  bool areaHidden = false;
  std::size_t at = 0;
  while (true) {
    const std::size_t section = html.find("<section class=\"area\"", at);
    const std::size_t tr = html.find("<tr class=\"file", at);
    if (tr == std::string::npos) break;
    if (section != std::string::npos && section < tr) {
      const std::size_t tagEnd = html.find('>', section);
      areaHidden = html.substr(section, tagEnd - section).find(" hidden") != std::string::npos;
      const std::size_t h2 = html.find("<h2>", tagEnd) + 4;
      // The heading without the count that a filter adds.
      std::string heading = html.substr(h2, html.find("</h2>", h2) - h2);
      heading = heading.substr(0, heading.find(" <span class=\"count\">"));
      area = Unescape(heading);
      at = tagEnd;
      continue;
    }
    const std::size_t end = html.find("</tr>", tr);
    const std::string_view row = std::string_view(html).substr(tr, end - tr);
    PageRow r;
    const std::size_t classEnd = row.find('"', 11);
    r.Classes = std::string(row.substr(11, classEnd - 11));
    r.Hidden = row.substr(0, row.find('>')).find(" hidden") != std::string_view::npos;
    r.AreaHidden = areaHidden;
    r.Area = area;
    r.Name = Cell(row, "name");
    r.Size = Cell(row, "size");
    r.Date = Cell(row, "date");
    r.New = Cell(row, "new");
    r.Desc = Cell(row, "desc");
    r.Downloads = Cell(row, "downloads");
    r.Uploader = Cell(row, "uploader");
    if (const std::size_t href = row.find("<a href=\""); href != std::string_view::npos)
      r.Href = Unescape(row.substr(href + 9, row.find('"', href + 9) - href - 9));
    rows.push_back(r);
    at = end;
  }
  return rows;
}

std::vector<std::string> VisibleNames(const std::vector<PageRow>& rows) {
  std::vector<std::string> names;
  for (const PageRow& r : rows)
    if (!r.Hidden && !r.AreaHidden) names.push_back(r.Name);
  return names;
}

// A file entry of the text list: its entry line and continuation lines.
struct ListEntry {
  std::string Area;
  std::vector<std::string> Lines;
};

std::vector<ListEntry> ListEntries(const std::string& list) {
  std::vector<ListEntry> entries;
  std::string area;
  bool inArea = false;
  for (const std::string& line : SplitLines(list)) {
    if (StartsWith(line, " │▒│ ")) {
      area = line.substr(std::string(" │▒│ ").size());
      area = area.substr(0, area.find(" │"));
      inArea = area != "Directory Information";
    } else if (StartsWith(line, " -------- ---")) {
      continue;
    } else if (!inArea || line.empty() || StartsWith(line, " > ") || StartsWith(line, " Filename.Ext") ||
               StartsWith(line, " └") || StartsWith(line, " ┌")) {
      if (StartsWith(line, " > ")) inArea = false;
    } else if (StartsWith(line, std::string(32, ' '))) {
      if (!entries.empty()) entries.back().Lines.push_back(line.substr(32));
    } else {
      entries.push_back({area, {line}});
    }
  }
  return entries;
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

const char* const kListArgs[] = {"FILES.TXT", "/T\"The Sample Board\"", "/D:14", "/#", "/U"};

class WebTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    sample_ = ReadFile(QUORVANE_SOURCE_DIR "/sample/bbs.txt");
    ASSERT_FALSE(sample_.empty());
    Build(sample_);
  }

  RunResult ListWith(std::vector<std::string> hostOptions, const std::vector<std::string>& env = {}) {
    for (const char* arg : kListArgs) hostOptions.emplace_back(arg);
    return Run(hostOptions, env);
  }

  // The page of the sample, written by a run that must go through.
  std::string SamplePage(const std::vector<std::string>& env = {}) {
    const RunResult r = ListWith({"--html", "files.html"}, env);
    EXPECT_EQ(0, r.ExitCode) << r.Out << r.Err;
    EXPECT_EQ("", r.Err);
    return ReadFile(root_ + "/files.html");
  }

  static std::string ChromiumBinary() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
      if (::access(path, X_OK) == 0) return path;
    return "";
  }

  // Runs headless Chromium on `url` with `options`; no network, a profile
  // of its own in the scratch folder.
  RunResult Chromium(const std::string& url, std::vector<std::string> options) {
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run", "--disable-extensions",
                                     "--user-data-dir=" + root_ + "/chromium", "--enable-logging=stderr", "--v=0",
                                     "--host-resolver-rules=MAP * ~NOTFOUND", "--timeout=20000"};
    if (::getuid() == 0) args.emplace_back("--no-sandbox");
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(url);
    return RunProgram(ChromiumBinary(), args, root_, {"HOME=" + root_, "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"});
  }

  // The page's DOM after its script has run, opened from disk with `hash`.
  std::string Dom(const std::string& file, const std::string& hash = "") {
    const RunResult r = Chromium("file://" + root_ + "/" + file + hash, {"--dump-dom"});
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    EXPECT_NE(std::string::npos, r.Out.find("</html>")) << r.Err;
    return r.Out;
  }

  static std::vector<std::string> ConsoleMessages(const std::string& err) {
    std::vector<std::string> found;
    for (const std::string& line : SplitLines(err))
      if (line.find(":CONSOLE") != std::string::npos) found.push_back(line);
    return found;
  }

  std::string sample_;
};

#define REQUIRE_CHROMIUM()                                                                              \
  if (ChromiumBinary().empty())                                                                         \
  GTEST_SKIP() << "chromium is not installed (Debian: apt-get install chromium; .ci/run installs it); " \
                  "the browser tests are skipped"

TEST_F(WebTest, Utf8CopyEqualsIconvOfTheList) {
  const RunResult r = ListWith({"--utf8", "files-utf8.txt"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  if (::access("/usr/bin/iconv", X_OK) != 0) GTEST_SKIP() << "iconv is not installed; the comparison is skipped";
  const RunResult iconv =
      RunProgram("/bin/sh", {"-c", "iconv -f CP437 -t UTF-8 FILES.TXT | tr -d '\\r'"}, root_, {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(0, iconv.ExitCode) << iconv.Err;
  EXPECT_NE(std::string::npos, iconv.Out.find("┌─┐")) << "the list has its frames";
  EXPECT_EQ(iconv.Out, ReadFile(root_ + "/files-utf8.txt"));
}

TEST_F(WebTest, PageListsExactlyTheEntriesOfTheTextList) {
  const std::string html = SamplePage();
  const std::string list = List();
  const std::vector<PageRow> rows = PageRows(html);
  const std::vector<ListEntry> entries = ListEntries(list);
  ASSERT_EQ(6u, entries.size());
  ASSERT_EQ(entries.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PageRow& row = rows[i];
    const ListEntry& entry = entries[i];
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(entry.Area, row.Area);
    const bool offline = row.Classes.find("offline") != std::string::npos;
    const bool isNew = row.Classes.find("new") != std::string::npos;
    EXPECT_EQ(isNew, row.New == "*");
    // The entry line as the row says it must begin.
    // The page groups the size's thousands, as the list does its totals.
    std::string size = row.Size;
    std::erase(size, ',');
    if (!offline) {
      EXPECT_EQ(Grouped(size), row.Size);
    }
    const std::string columns = offline ? "Offline           " : Pad(size, 7) + " " + row.Date + (isNew ? "* " : "  ");
    const std::string head = " " + row.Name + " " + columns;
    ASSERT_TRUE(StartsWith(entry.Lines[0], head)) << entry.Lines[0] << "\nnot " << head;
    std::vector<std::string> desc = entry.Lines;
    desc[0] = desc[0].substr(head.size());
    ASSERT_EQ("Uploaded by " + row.Uploader + ".", desc.back());
    desc.pop_back();
    ASSERT_EQ("Downloaded " + row.Downloads + " times.", desc.back());
    desc.pop_back();
    // The description lines are pieces of the row's one text: cut at a
    // blank, or hard after 44 characters with a "-".
    std::string joined;
    for (std::string line : desc) {
      if (support::Utf8ToCp437(line).size() == 45 && line.back() == '-') line.pop_back();
      joined += line;
    }
    EXPECT_EQ(WithoutSpaces(row.Desc), WithoutSpaces(joined));
  }

  // The table of contents counts what each area's totals say: every
  // listed file, the offline ones among them.
  for (const auto& [area, count] : std::vector<std::pair<std::string, std::string>>{
           {"Utilities &amp; Tools", "(3 files, 1 offline)"}, {"Games &amp; Fun", "(2 files)"}, {"Text Files", "(1 file)"}}) {
    EXPECT_NE(std::string::npos, html.find(area + "</a> <span class=\"count\">" + count + "</span>")) << area;
  }
  EXPECT_NE(std::string::npos, list.find(" > Total of 2 online files (257,280 bytes) in this file area.\n"
                                         " > Total of 1 offline files in this area.\n"));

  // The statistics rows are the list's.
  std::size_t shown = 0;
  for (std::size_t at = html.find("<tr><td>"); at != std::string::npos; at = html.find("<tr><td>", at + 1)) {
    const std::string row = html.substr(at, html.find("</tr>", at) - at);
    const std::string name = Unescape(row.substr(8, row.find("</td>") - 8));
    if (name == "Directory Totals") continue;
    const std::string files = Cell(row, "count");
    const std::string bytes = Cell(row, "bytes");
    std::string dots = name + " ";
    dots.append(56 - support::Utf8ToCp437(dots).size(), '.');
    std::string filesCol(7 - files.size(), ' ');
    // The page groups the thousands as the list does.
    std::string bytesCol(11 - bytes.size(), ' ');
    EXPECT_NE(std::string::npos, list.find(" " + dots + " " + filesCol + files + " " + bytesCol + bytes + "\n"))
        << name;
    ++shown;
  }
  EXPECT_EQ(3u, shown);
  EXPECT_NE(std::string::npos, html.find("<td>Directory Totals</td><td class=\"count\">5</td><td class=\"bytes\">556,032</td>"));
  EXPECT_NE(std::string::npos, list.find(" > Directory Totals:" + std::string(38, ' ') + "      5     556,032\n"));
}

TEST_F(WebTest, PageIsSelfContainedHtml5) {
  const std::string html = SamplePage();
  EXPECT_EQ(0u, html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0));
  // The real page names the program that made it, and when.
  EXPECT_NE(std::string::npos, html.find("<meta name=\"generator\" content=\"QUORVANE v3.00\">\n"));
  EXPECT_NE(std::string::npos, html.find("<footer>Compiled with QUORVANE v3.00</footer>"));
  EXPECT_NE(std::string::npos, html.find("<p class=\"made\">List made on <time datetime=\""));
  // The list lies in the page's folder, so the page links to it.
  EXPECT_NE(std::string::npos, html.find("<a href=\"FILES.TXT\">The list as text</a>"));
  for (const char* external : {" src=", "<link", "url(", "@import", "href=\"http", "href=\"//"})
    EXPECT_EQ(std::string::npos, html.find(external)) << external;
  // The style sheet and the script are the asset files, byte for byte.
  const std::string css = ReadFile(QUORVANE_SOURCE_DIR "/src/listing/PageStyle.css");
  const std::string js = ReadFile(QUORVANE_SOURCE_DIR "/src/listing/PageScript.js");
  ASSERT_FALSE(css.empty() || js.empty());
  EXPECT_NE(std::string::npos, html.find("<style>\n" + css + "</style>\n"));
  EXPECT_NE(std::string::npos, html.find("<script>\n" + js + "</script>\n</body>\n</html>\n"));
  // Every element that needs an end tag has it, in order.
  std::vector<std::string> open;
  const std::vector<std::string> voidElements = {"meta", "input", "br", "!DOCTYPE"};
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    if (html.compare(at, 8, "<script>") == 0) {
      at = html.find("</script>", at);
      continue;
    }
    if (html.compare(at, 7, "<style>") == 0) {
      at = html.find("</style>", at);
      continue;
    }
    const bool closing = html[at + 1] == '/';
    const std::size_t start = at + (closing ? 2 : 1);
    const std::string name = html.substr(start, html.find_first_of(" >", start) - start);
    if (std::find(voidElements.begin(), voidElements.end(), name) != voidElements.end()) continue;
    if (!closing) {
      open.push_back(name);
    } else {
      ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
      ASSERT_EQ(open.back(), name) << "at byte " << at;
      open.pop_back();
    }
  }
  EXPECT_EQ((std::vector<std::string>{}), open);
}

TEST_F(WebTest, FileUrlLinksOnlineFiles) {
  const std::string html = SamplePage({"QUORVANE_FILE_URL=https://bbs.example/files/{area}/{name}?via=list&x=1"});
  for (const PageRow& row : PageRows(html)) {
    if (row.Classes.find("offline") != std::string::npos) EXPECT_EQ("", row.Href) << row.Name;
    else EXPECT_EQ("https://bbs.example/files/" + std::string(row.Area == "Games & Fun" ? "GAMES" : row.Area == "Text Files" ? "TEXTS" : "UTILS") +
                       "/" + row.Name + "?via=list&x=1",
                   row.Href);
  }
  EXPECT_EQ(std::string::npos, SamplePage().find("<a href=\"https:"));
}

// The link template is text: bytes that are no UTF-8 text would make the
// data no UTF-8 and the feed no XML, so such a template is refused before
// anything is written; a good one keeps its characters, and the page's
// script escapes the two that would end a line of it.
TEST_F(WebTest, FileUrlMustBeUtf8Text) {
  const std::vector<std::string> outputs = {"--html", "files.html", "--json", "files.json", "--atom", "files.atom"};
  ASSERT_EQ(0, ListWith(outputs).ExitCode);
  const std::string page = ReadFile(root_ + "/files.html");
  struct Case {
    const char* Name;
    std::string Url;
    std::size_t Byte;
  };
  for (const Case& c : {Case{"Latin-1", "https://bbs.example/\xDC" "bersicht/{name}", 21},
                        Case{"U+FFFE", "https://bbs.example/\xEF\xBF\xBE/{name}", 21},
                        Case{"an encoded surrogate", "https://bbs.example/\xED\xA0\x80/{name}", 21},
                        Case{"a control byte", "https://bbs.example/\n{name}", 21}}) {
    SCOPED_TRACE(c.Name);
    const RunResult r = ListWith(outputs, {"QUORVANE_FILE_URL=" + c.Url});
    EXPECT_EQ(2, r.ExitCode);
    EXPECT_NE(std::string::npos, r.Out.find("Unable to create file listing \"FILES.TXT\"")) << r.Out;
    EXPECT_EQ(0u, r.Err.find("quorvane: QUORVANE_FILE_URL is not UTF-8 text: its byte " + std::to_string(c.Byte) + " (0x"))
        << r.Err;
    EXPECT_EQ(page, ReadFile(root_ + "/files.html"));
  }
  // The text list alone makes no link, and takes no notice of it.
  EXPECT_EQ(0, ListWith({}, {"QUORVANE_FILE_URL=https://bbs.example/\xDC/{name}"}).ExitCode);

  const RunResult r = ListWith(outputs, {"QUORVANE_FILE_URL=https://bbs.example/Übersicht\u2028/{name}"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files.json").find("\"url\": \"https://bbs.example/Übersicht\u2028/"));
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files.atom").find("href=\"https://bbs.example/Übersicht\u2028/"));
  const std::string html = ReadFile(root_ + "/files.html");
  EXPECT_NE(std::string::npos, html.find("\"url\": \"https://bbs.example/Übersicht\\u2028/{name}\""));
  const std::string script = html.substr(html.find("<script>"));
  EXPECT_EQ(std::string::npos, script.find("\u2028")) << "a line end inside the script";
}

TEST_F(WebTest, JsonDataValidateAgainstTheSchema) {
  const RunResult r = ListWith({"--json", "files.json"}, {"QUORVANE_FILE_URL=https://bbs.example/{area}/{name}"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  // The python3 on the PATH, or else Debian's, whichever has jsonschema.
  std::string python;
  for (const std::string candidate : {"python3", "/usr/bin/python3"}) {
    const RunResult probe =
        RunProgram("/bin/sh", {"-c", "\"$0\" -c 'import jsonschema' 2>/dev/null", candidate}, root_, {"PATH=" + path});
    if (probe.ExitCode == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty())
    GTEST_SKIP() << "python3 with jsonschema is not installed (Debian: apt-get install python3-jsonschema; .ci/run "
                    "installs it); the schema check is skipped";
  // The validator checks the data and prints, per file, its area's .DIR
  // name, its name, whether it is new and offline, its ISO date, its link
  // and the start of its description, for the comparison with the text
  // list; and how far the timestamp lies from now.
  const std::string script = R"(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
data = json.load(open(sys.argv[2], encoding="utf-8"))
cls = jsonschema.validators.validator_for(schema)
cls.check_schema(schema)
cls(schema, format_checker=jsonschema.FormatChecker()).validate(data)
import datetime
for area in data["areas"]:
    for f in area["files"]:
        assert f["description"].startswith(f["descriptionLines"][0].rstrip("-")), f
        print(area["dirName"], f["name"], f["new"], f["offline"], f["uploadDate"], f.get("url"), f["description"])
print(data["statistics"]["files"], data["statistics"]["bytes"])
made = datetime.datetime.fromisoformat(data["generated"])
print(abs((datetime.datetime.now(datetime.timezone.utc) - made).total_seconds()) < 600)
)";
  const RunResult v = RunProgram("/bin/sh", {"-c", "\"$3\" -c \"$0\" \"$1\" \"$2\"", script,
                                             QUORVANE_SOURCE_DIR "/doc/quorvane.schema.json", root_ + "/files.json", python},
                                 root_, {"PATH=" + path, "LC_ALL=C.UTF-8"});
  ASSERT_EQ(0, v.ExitCode) << v.Out << v.Err;
  // The true calendar dates, whatever the board's century rule makes of
  // their two-digit years.
  const auto iso = [&](int daysAgo) {
    const support::CalendarDate d = fixtures::AddDays(today_, -daysAgo);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return std::string(text);
  };
  const std::string url = " https://bbs.example/";
  EXPECT_EQ("UTILS DISKCAT1.ZIP True False " + iso(4) + url +
                "UTILS/DISKCAT1.ZIP Disk catalogue tool with search, sorting and label printing Reads floppy and hard "
                "disk directories into one database, prints labels on dot-matrix printers and exports every list as "
                "plain text.\n" +
                "UTILS PKTOOLS.ZIP False False " + iso(30) + url + "UTILS/PKTOOLS.ZIP Archive helpers for the sysop\n" +
                "UTILS OLDCOPY.ZIP False True " + iso(400) + " None A copy utility kept on tape, ask the sysop for it\n" +
                "GAMES TETRIX.ZIP True False " + iso(1) + url +
                "GAMES/TETRIX.ZIP Falling blocks in text mode, with a high score table\n" +
                "GAMES ADVENT.ZIP False False " + iso(200) + url +
                "GAMES/ADVENT.ZIP The classic cave adventure, ported for the PC\n" +
                "TEXTS BBSLIST.TXT True False " + iso(10) + url +
                "TEXTS/BBSLIST.TXT Boards in the area code, updated monthly\n"
                "5 556032\nTrue\n",
            v.Out);
}

TEST_F(WebTest, CompanionsAreRefusedWhenTheyNameAnotherFile) {
  Run({"FILES.TXT"});
  const std::string list = ReadFile(root_ + "/FILES.TXT");
  ASSERT_NE("", list);
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Err;
  };
  const std::vector<Case> cases = {
      {"the list", {"--html", "files.txt", "FILES.TXT"}, "quorvane: files.txt: the web page would be the list file\n"},
      {"the list by another path", {"--json", "./BBS/../FILES.TXT", "FILES.TXT"},
       "quorvane: ./BBS/../FILES.TXT: the JSON data would be the list file\n"},
      {"another companion", {"--html", "web.out", "--utf8", "./web.out", "FILES.TXT"},
       "quorvane: ./web.out: the UTF-8 copy would be the web page\n"},
      {"the feed as the list", {"--atom", "files.TXT", "FILES.TXT"}, "quorvane: files.TXT: the Atom feed would be the list file\n"},
      {"a data file of the BBS", {"--html", "BBS/DATA/UPLOADS.DAT", "FILES.TXT"},
       "quorvane: BBS/DATA/UPLOADS.DAT: this is a database of the board (a .DAT or .DIR file in C:\\BBS\\DATA\\)\n"},
  };
  const std::string uploads = ReadFile(root_ + "/BBS/DATA/UPLOADS.DAT");
  ASSERT_NE("", uploads);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = Run(c.Args);
    EXPECT_EQ(2, r.ExitCode);
    EXPECT_EQ(c.Err, r.Err);
    EXPECT_EQ(list, ReadFile(root_ + "/FILES.TXT"));
    EXPECT_FALSE(PathExists(root_ + "/web.out"));
  }
  EXPECT_EQ(uploads, ReadFile(root_ + "/BBS/DATA/UPLOADS.DAT"));

  // A .DIR file of an area is refused before the run, like the list.
  const std::string dir = ReadFile(root_ + "/BBS/DATA/UTILS.DIR");
  ASSERT_NE("", dir);
  const RunResult r = Run({"--json", "BBS/DATA/UTILS.DIR", "FILES.TXT"});
  EXPECT_EQ(2, r.ExitCode);
  EXPECT_EQ("quorvane: BBS/DATA/UTILS.DIR: this is C:\\BBS\\DATA\\UTILS.DIR, the file database of an area\n", r.Err);
  EXPECT_EQ(dir, ReadFile(root_ + "/BBS/DATA/UTILS.DIR"));
  const RunResult left = RunProgram("/bin/sh", {"-c", "ls -A BBS/DATA | grep quorvane"}, root_, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ("", left.Out) << "temporary files are left";
}

TEST_F(WebTest, CompanionsAreWrittenOnlyByARunThatSucceeds) {
  const std::vector<std::string> all = {"--html", "files.html", "--utf8", "files-utf8.txt", "--json", "files.json",
                                        "--atom", "files.atom"};
  const std::vector<std::string> names = {"files.html", "files-utf8.txt", "files.json", "files.atom"};

  // --check writes none of them.
  std::vector<std::string> checked = {"--check"};
  checked.insert(checked.end(), all.begin(), all.end());
  RunResult r = ListWith(checked);
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  for (const std::string& name : names) EXPECT_FALSE(PathExists(root_ + "/" + name)) << name;

  // Earlier companions stay whole when a run fails, and nothing is left
  // behind: a last area whose .DIR file ends inside its header ends the run.
  for (const std::string& name : names) fixtures::WriteFile(root_ + "/" + name, "earlier " + name);
  Build(sample_ + "\n[area]\nName = Broken\nFileName = BROKEN\nPath = C:\\FILES\\BROKEN\\\nDirBytes = 10\n");
  r = ListWith(all);
  EXPECT_EQ(100, r.ExitCode) << r.Out;
  for (const std::string& name : names) EXPECT_EQ("earlier " + name, ReadFile(root_ + "/" + name));
  const RunResult left = RunProgram("/bin/sh", {"-c", "ls -A | grep quorvane"}, root_, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ("", left.Out) << "temporary files are left";

  // A run that goes through replaces them.
  Build(sample_);
  r = ListWith(all);
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files.html").find("TETRIX.ZIP"));
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files.json").find("\"TETRIX.ZIP\""));
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files-utf8.txt").find("TETRIX.ZIP"));
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files.atom").find("<title>TETRIX.ZIP</title>"));
}

TEST_F(WebTest, HostOptionsStandBeforeTheListName) {
  // An unknown one is refused before anything is read.
  RunResult r = Run({"--frobnicate", "FILES.TXT"});
  EXPECT_EQ(2, r.ExitCode);
  EXPECT_EQ("", r.Out);
  EXPECT_EQ("quorvane: unknown option --frobnicate\nquorvane: usage: quorvane [--html FILE] [--utf8 FILE] [--json FILE] "
            "[--atom FILE] [--html-css URL] [--atom-entries N] [--check] [--strict] [-q] [--watch[=N]] [-h] [-V] [--] "
            "outfile [options]\n",
            r.Err);
  EXPECT_FALSE(PathExists(root_ + "/FILES.TXT"));

  // After the list name they are DOS option text, which finds no option in
  // them; a list named like an option comes after "--".
  r = Run({"--", "--html", "FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_TRUE(PathExists(root_ + "/--html"));
  EXPECT_FALSE(PathExists(root_ + "/FILES.TXT"));

  // The help shows them.
  r = Run({"-h"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_NE(std::string::npos, r.Out.find("Host options, before outfile:\n      --html FILE "));
}

TEST_F(WebTest, BrowserSearchFromTheAddressShowsOnlyMatchingRows) {
  REQUIRE_CHROMIUM();
  SamplePage();
  EXPECT_EQ((std::vector<std::string>{"TETRIX.ZIP"}), VisibleNames(PageRows(Dom("files.html", "#q=tetrix"))));
  // Words are matched in names and descriptions, without regard to case.
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP"}), VisibleNames(PageRows(Dom("files.html", "#q=Disk%20printers"))));
  EXPECT_EQ((std::vector<std::string>{"PKTOOLS.ZIP", "OLDCOPY.ZIP"}), VisibleNames(PageRows(Dom("files.html", "#q=SYSOP"))));
  // A search that matches nothing says so, and the counts follow it.
  const std::string none = Dom("files.html", "#q=nosuchword");
  EXPECT_EQ((std::vector<std::string>{}), VisibleNames(PageRows(none)));
  EXPECT_NE(std::string::npos, none.find("<p class=\"none\">No file matches.</p>"));
  EXPECT_NE(std::string::npos, none.find("<output id=\"shown\">No file matches</output>"));
  EXPECT_NE(std::string::npos, Dom("files.html", "#q=tetrix").find("<output id=\"shown\">1 of 6 files shown</output>"));
  // The contents count every listed file of an area, filtered or not, the
  // offline ones among them.
  EXPECT_NE(std::string::npos, Dom("files.html").find("Utilities &amp; Tools</a> <span class=\"count\">(3 files, 1 offline)</span>"));
  EXPECT_NE(std::string::npos, Dom("files.html", "#q=sysop").find("Utilities &amp; Tools</a> <span class=\"count\">(2 of 3 files)</span>"));
}

TEST_F(WebTest, BrowserNewFilesOnlyShowsTheNewRows) {
  REQUIRE_CHROMIUM();
  SamplePage();
  // The script draws only the rows that the switch lets through.
  const std::vector<PageRow> rows = PageRows(Dom("files.html", "#new=1"));
  std::vector<std::string> tagged;
  for (const ListEntry& e : ListEntries(List())) {
    // " NAME SIZE.... MM/DD/YY* ": the tag follows the name by 17 columns.
    const std::size_t nameEnd = e.Lines[0].find(' ', 1);
    if (e.Lines[0].compare(nameEnd + 17, 2, "* ") == 0) tagged.push_back(e.Lines[0].substr(1, nameEnd - 1));
  }
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP", "TETRIX.ZIP", "BBSLIST.TXT"}), tagged);
  EXPECT_EQ(tagged, VisibleNames(rows));
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP", "TETRIX.ZIP"}),
            VisibleNames(PageRows(Dom("files.html", "#q=zip&new=1"))));
}

TEST_F(WebTest, BrowserWithoutTheScriptShowsEveryRow) {
  REQUIRE_CHROMIUM();
  const std::string html = SamplePage();
  // The browser is told to run no script of the page.
  std::string noScript = html;
  const std::string charset = "<meta charset=\"utf-8\">\n";
  noScript.insert(noScript.find(charset) + charset.size(),
                  "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">\n");
  fixtures::WriteFile(root_ + "/noscript.html", noScript);
  const RunResult r = Chromium("file://" + root_ + "/noscript.html#q=tetrix&new=1", {"--dump-dom"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  ASSERT_EQ(2u, ConsoleMessages(r.Err).size()) << "the browser reports the scripts it refused: the data and the code\n"
                                                << r.Err;
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP", "PKTOOLS.ZIP", "OLDCOPY.ZIP", "TETRIX.ZIP", "ADVENT.ZIP",
                                      "BBSLIST.TXT"}),
            VisibleNames(PageRows(r.Out)));
  // The search form needs the script, so it stays hidden.
  EXPECT_NE(std::string::npos, r.Out.find("<form id=\"filter\" role=\"search\" hidden=\"\">"));
}

TEST_F(WebTest, BrowserConsoleStaysQuietAndDataStayText) {
  REQUIRE_CHROMIUM();
  // A description holding markup, and characters from the upper half.
  Build(sample_ + "\n[area]\nName = Tricky <b>Area</b>\nFileName = TRICKY\nPath = C:\\FILES\\TRICKY\\\n\n[file]\n"
                  "Name = X&Y.ZIP\nDescription = <script>alert(1)</script> & <img src=x onerror=alert(2)> café\n"
                  "Blocks = 8\nDate = today-2\n");
  SamplePage();
  for (const char* hash : {"", "#q=tetrix", "#q=x%26y&new=1"}) {
    SCOPED_TRACE(hash);
    const RunResult r = Chromium("file://" + root_ + "/files.html" + hash, {"--dump-dom"});
    ASSERT_EQ(0, r.ExitCode) << r.Err;
    EXPECT_EQ((std::vector<std::string>{}), ConsoleMessages(r.Err));
    // The browser saw the page's two scripts and no image: the markup
    // stayed text.
    EXPECT_EQ(2, [&] {
      int n = 0;
      for (std::size_t at = r.Out.find("<script"); at != std::string::npos; at = r.Out.find("<script", at + 1)) ++n;
      return n;
    }());
    EXPECT_EQ(std::string::npos, r.Out.find("<img"));
    EXPECT_EQ(std::string::npos, r.Out.find("<b>"));
  }
  const std::vector<PageRow> rows = PageRows(Dom("files.html", "#q=caf%C3%A9"));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ((std::vector<std::string>{"X&Y.ZIP"}), VisibleNames(rows));
  EXPECT_EQ("Tricky <b>Area</b>", rows.back().Area);
  EXPECT_EQ("<script>alert(1)</script> & <img src=x onerror=alert(2)> café", rows.back().Desc);
}

TEST_F(WebTest, BrowserScreenshotOfTheSamplePage) {
  REQUIRE_CHROMIUM();
  SamplePage();
  // Kept beside the binary for a person to look at; doc/web-sample.png is
  // a copy of the desktop one.
  const std::string binary = QUORVANE_BINARY;
  const std::string folder = binary.substr(0, binary.rfind('/'));
  for (const auto& [name, size] : {std::pair{"web-sample.png", "900,760"}, std::pair{"web-sample-phone.png", "390,800"}}) {
    const std::string shot = folder + "/" + name;
    std::remove(shot.c_str());
    const RunResult r = Chromium("file://" + root_ + "/files.html",
                                 {"--hide-scrollbars", std::string("--window-size=") + size, "--screenshot=" + shot});
    ASSERT_EQ(0, r.ExitCode) << r.Err;
    EXPECT_EQ("\x89PNG", ReadFile(shot).substr(0, 4)) << shot;
    std::printf("screenshot: %s\n", shot.c_str());
  }
}

// The Python with the module `module` (python3-feedparser, python3-websocket):
// the one on the PATH or else Debian's; empty when neither has it.
std::string PythonWith(const std::string& module, const std::string& cwd) {
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  for (const std::string candidate : {"python3", "/usr/bin/python3"}) {
    const RunResult probe = RunProgram("/bin/sh", {"-c", "\"$0\" -c \"import $1\" 2>/dev/null", candidate, module}, cwd,
                                       {"PATH=" + path});
    if (probe.ExitCode == 0) return candidate;
  }
  return "";
}

TEST_F(WebTest, AtomFeedHoldsTheNewFilesNewestFirst) {
  const std::string python = PythonWith("feedparser", root_);
  const RunResult r =
      ListWith({"--atom", "new.atom", "--html", "files.html"}, {"QUORVANE_FILE_URL=https://bbs.example/{area}/{name}"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  // The page links to the feed beside it, and the feed to the page.
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files.html").find("<link rel=\"alternate\" type=\"application/atom+xml\""));
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/new.atom").find("<link rel=\"alternate\" type=\"text/html\" href=\"files.html\"/>"));
  if (python.empty())
    GTEST_SKIP() << "python3 with feedparser is not installed (Debian: apt-get install python3-feedparser; .ci/run "
                    "installs it); the feed check is skipped";
  const std::string script = R"(
import sys, feedparser
feed = feedparser.parse(sys.argv[1])
print(feed.bozo, feed.version, feed.feed.title)
for e in feed.entries:
    print(e.title, e.id, e.updated[:10], e.get("link"), e.tags[0].term, e.summary)
)";
  const RunResult v = RunProgram("/bin/sh", {"-c", "\"$2\" -c \"$0\" \"$1\"", script, root_ + "/new.atom", python}, root_,
                                 {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"});
  ASSERT_EQ(0, v.ExitCode) << v.Out << v.Err;
  const std::vector<std::string> lines = SplitLines(v.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("False atom10 THE SAMPLE BOARD", lines[0]) << "feedparser found the feed ill-formed:\n" << v.Out;
  // The entries are the files the list tags new, newest first; each
  // summary is the file's description as the list pours it.
  std::vector<std::string> tagged;
  for (const ListEntry& e : ListEntries(List())) {
    const std::size_t nameEnd = e.Lines[0].find(' ', 1);
    if (e.Lines[0].compare(nameEnd + 17, 2, "* ") == 0) tagged.push_back(e.Lines[0].substr(1, nameEnd - 1));
  }
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP", "TETRIX.ZIP", "BBSLIST.TXT"}), tagged);
  const auto iso = [&](int daysAgo) {
    const support::CalendarDate d = fixtures::AddDays(today_, -daysAgo);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return std::string(text);
  };
  EXPECT_EQ((std::vector<std::string>{
                "False atom10 THE SAMPLE BOARD",
                "TETRIX.ZIP urn:quorvane:file:GAMES/TETRIX.ZIP " + iso(1) +
                    " https://bbs.example/GAMES/TETRIX.ZIP GAMES Falling blocks in text mode, with a high score table",
                "DISKCAT1.ZIP urn:quorvane:file:UTILS/DISKCAT1.ZIP " + iso(4) +
                    " https://bbs.example/UTILS/DISKCAT1.ZIP UTILS Disk catalogue tool with search, sorting and label "
                    "printing Reads floppy and hard disk directories into one database, prints labels on dot-matrix "
                    "printers and exports every list as plain text.",
                "BBSLIST.TXT urn:quorvane:file:TEXTS/BBSLIST.TXT " + iso(10) +
                    " https://bbs.example/TEXTS/BBSLIST.TXT TEXTS Boards in the area code, updated monthly",
            }),
            lines);
}

// The feed holds the newest 100 new files unless --atom-entries says
// otherwise, newest first, under an id of its own board.
TEST_F(WebTest, FeedHoldsTheNewestFilesUnderAnIdOfItsBoard) {
  const std::string board = root_ + "/board";
  ASSERT_EQ(0, RunProgram(QUORVANE_BENCH_GENERATE, {board, "2", "3000"}, root_, {}).ExitCode);
  const std::vector<std::string> env = {"BBS=C:\\BBS", "QUORVANE_DRIVE_C=" + board, "LC_ALL=C.UTF-8"};
  const auto entries = [](const std::string& xml) {
    std::vector<std::string> dates;
    for (std::size_t at = xml.find("<entry>"); at != std::string::npos; at = xml.find("<entry>", at + 1)) {
      const std::size_t start = xml.find("<updated>", at) + 9;
      dates.push_back(xml.substr(start, 10));
    }
    return dates;
  };
  const auto feed = [&](std::vector<std::string> options) {
    options.insert(options.end(), {"--atom", "new.atom", "FILES.TXT", "/D:60"});
    const RunResult r = RunProgram(QUORVANE_BINARY, options, board, env);
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    return ReadFile(board + "/new.atom");
  };
  const std::string all = feed({"--atom-entries", "0"});
  std::size_t tagged = 0;
  for (const ListEntry& e : ListEntries(ListText(ReadFile(board + "/FILES.TXT")))) {
    const std::size_t nameEnd = e.Lines[0].find(' ', 1);
    if (e.Lines[0].compare(nameEnd + 17, 2, "* ") == 0) ++tagged;
  }
  ASSERT_GT(tagged, 200u);
  const std::vector<std::string> every = entries(all);
  EXPECT_EQ(tagged, every.size());
  EXPECT_TRUE(std::is_sorted(every.rbegin(), every.rend())) << "newest first";
  const std::string newest = feed({});
  EXPECT_EQ(std::vector<std::string>(every.begin(), every.begin() + 100), entries(newest));
  // The same files as the whole feed's first ones, entry for entry.
  EXPECT_EQ(all.substr(all.find("<entry>"), newest.rfind("</entry>") - newest.find("<entry>")),
            newest.substr(newest.find("<entry>"), newest.rfind("</entry>") - newest.find("<entry>")));
  EXPECT_EQ(7u, entries(feed({"--atom-entries=7"})).size());

  // The id: the same from run to run, another for another board or
  // another feed of the board, whatever the title.
  const auto id = [](const std::string& xml) {
    const std::size_t start = xml.find("<id>") + 4;
    return xml.substr(start, xml.find("</id>") - start);
  };
  const std::string first = id(newest);
  EXPECT_EQ(0u, first.find("urn:quorvane:feed:")) << first;
  EXPECT_EQ(first, id(feed({})));
  ASSERT_EQ(0, ListWith({"--atom", "new.atom"}).ExitCode);
  const std::string sample = id(ReadFile(root_ + "/new.atom"));
  EXPECT_NE(first, sample);
  ASSERT_EQ(0, Run({"--atom", "new.atom", "FILES.TXT"}).ExitCode);
  EXPECT_EQ(sample, id(ReadFile(root_ + "/new.atom"))) << "the title is no part of the id";
  ASSERT_EQ(0, Run({"--atom", "other.atom", "FILES.TXT"}).ExitCode);
  EXPECT_NE(sample, id(ReadFile(root_ + "/other.atom")));
}

// Where the sysop says the outputs are published, the feed and the page
// link themselves and each other there; every entry of the feed has a
// link or its content, with or without file links.
TEST_F(WebTest, FeedAndPageLinkWhereTheyArePublished) {
  const std::vector<std::string> published = {"QUORVANE_PUBLIC_URL=https://bbs.example/files"};
  ASSERT_EQ(0, ListWith({"--atom", "new.atom", "--html", "files.html"}, published).ExitCode);
  const std::string xml = ReadFile(root_ + "/new.atom");
  EXPECT_NE(std::string::npos, xml.find("<link rel=\"self\" type=\"application/atom+xml\" href=\"https://bbs.example/files/new.atom\"/>\n"
                                        "<link rel=\"alternate\" type=\"text/html\" href=\"https://bbs.example/files/files.html\"/>\n"));
  EXPECT_NE(std::string::npos, xml.find("<link rel=\"alternate\" type=\"text/html\" href=\"https://bbs.example/files/files.html#q=TETRIX.ZIP\"/>"));
  const std::string html = ReadFile(root_ + "/files.html");
  EXPECT_NE(std::string::npos, html.find("<link rel=\"canonical\" href=\"https://bbs.example/files/files.html\">\n"
                                         "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"https://bbs.example/files/new.atom\">\n"));
  ASSERT_EQ(0, ListWith({"--atom", "new.atom", "--html", "files.html"}).ExitCode);
  EXPECT_EQ(std::string::npos, ReadFile(root_ + "/new.atom").find("rel=\"self\""));
  EXPECT_EQ(std::string::npos, ReadFile(root_ + "/files.html").find("rel=\"canonical\""));
  EXPECT_EQ(2, ListWith({"--atom", "new.atom"}, {"QUORVANE_PUBLIC_URL=https://bbs.example/\xFF"}).ExitCode);

  const std::string python = PythonWith("feedparser", root_);
  if (python.empty())
    GTEST_SKIP() << "python3 with feedparser is not installed (Debian: apt-get install python3-feedparser; .ci/run "
                    "installs it); the feed check is skipped";
  // Each entry's link, or else its content, as a feed reader finds them.
  const std::string script = R"(
import sys, feedparser
feed = feedparser.parse(sys.argv[1])
assert not feed.bozo, feed.bozo_exception
for e in feed.entries:
    links = [l.href for l in e.get("links", []) if l.rel == "alternate"]
    print(e.title, links[0] if links else "-", e.content[0].value if "content" in e else "-")
)";
  struct Case {
    const char* Name;
    std::vector<std::string> Options, Env;
    std::string Tetrix;
  };
  for (const Case& c : {Case{"file links", {}, {"QUORVANE_FILE_URL=https://bbs.example/{area}/{name}"},
                             "TETRIX.ZIP https://bbs.example/GAMES/TETRIX.ZIP -"},
                        Case{"the page beside", {"--html", "files.html"}, {}, "TETRIX.ZIP files.html#q=TETRIX.ZIP -"},
                        Case{"neither", {}, {}, "TETRIX.ZIP - Falling blocks in text mode, with a high score table"}}) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> options = {"--atom", "feed.atom"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    ASSERT_EQ(0, ListWith(options, c.Env).ExitCode);
    const RunResult v = RunProgram("/bin/sh", {"-c", "\"$2\" -c \"$0\" \"$1\"", script, root_ + "/feed.atom", python}, root_,
                                   {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(0, v.ExitCode) << v.Out << v.Err;
    const std::vector<std::string> lines = SplitLines(v.Out);
    ASSERT_EQ(3u, lines.size()) << v.Out;
    EXPECT_EQ(c.Tetrix, lines[0]);
    for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find(" - -")) << line;
  }
}

// The made line links the list as text and the feed when they lie in the
// page's folder, judged by where the names lead; the UTF-8 copy is the
// list as text when there is one there, since a web server sends a .TXT
// without a charset.
TEST_F(WebTest, MadeLineLinksTheFilesBesideThePage) {
  ASSERT_EQ(0, RunProgram("/bin/sh", {"-c", "mkdir x www && ln -s www www2"}, root_, {"PATH=/usr/bin:/bin"}).ExitCode);
  const auto made = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"../www/FILES.TXT", "/D:14"});
    const RunResult r = RunProgram(QUORVANE_BINARY, args, root_ + "/x", Environment());
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    const std::string html = ReadFile(root_ + "/www/files.html");
    const std::size_t at = html.find("<p class=\"made\">");
    return html.substr(html.find("</time>.", at) + 8, html.find("</p>", at) - html.find("</time>.", at) - 8);
  };
  EXPECT_EQ(" <a href=\"FILES.TXT\">The list as text</a> <a href=\"files.atom\">New files as a feed</a>",
            made({"--html", root_ + "/www/files.html", "--atom", "../www2/files.atom"}));
  EXPECT_EQ(" <a href=\"files-utf8.txt\">The list as text</a>",
            made({"--html", root_ + "/www2/files.html", "--utf8", "../www/files-utf8.txt"}));
  EXPECT_EQ(" <a href=\"FILES.TXT\">The list as text</a>",
            made({"--html", "../www/files.html", "--atom", "files.atom", "--utf8", "files-utf8.txt"}));
}

// Runs tests/e2e/browse.py: opens `url` in headless Chromium (`width`
// wide, the page's scripts on or off) and gives the JSON of `expression`
// evaluated after the load.
class BrowseTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    python_ = PythonWith("websocket", root_);
  }
  std::string Browse(const std::string& url, const std::string& expression, int width = 1280, bool scripts = true) {
    std::vector<std::string> args = {QUORVANE_SOURCE_DIR "/tests/e2e/browse.py", "--width", std::to_string(width)};
    if (!scripts) args.push_back("--no-script");
    args.push_back(url);
    args.push_back(expression);
    const RunResult r = RunProgram(python_, args, root_, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"});
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    std::string out = r.Out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string python_;
};

#define REQUIRE_BROWSE()                                                                                    \
  REQUIRE_CHROMIUM();                                                                                       \
  if (python_.empty())                                                                                      \
  GTEST_SKIP() << "python3 with websocket is not installed (Debian: apt-get install python3-websocket; .ci/run " \
                  "installs it); the browser tests are skipped"

// The names in the rows the page shows, as a JSON array.
constexpr const char* kShownNames =
    "JSON.stringify(Array.from(document.querySelectorAll('tr.file td.name')).map(function (td) { return td.textContent; }))";

TEST_F(BrowseTest, NarrowScreenLabelsTheRowsAndFoldsTheContents) {
  REQUIRE_BROWSE();
  SamplePage();
  const std::string url = "file://" + root_ + "/files.html#q=diskcat1";
  // On a phone each row is a card whose numbers say what they are.
  const std::string narrow = Browse(url, "document.querySelector('tr.file').innerText", 390);
  EXPECT_NE(std::string::npos, narrow.find("Downloads: 12")) << narrow;
  EXPECT_NE(std::string::npos, narrow.find("Uploaded by Night Owl")) << narrow;
  EXPECT_EQ("false", Browse(url, "document.querySelector('#contents details').open", 390));
  // On a desktop the headings say it, and the contents are open.
  const std::string wide = Browse(url, "document.querySelector('tr.file').innerText", 1280);
  EXPECT_EQ(std::string::npos, wide.find("Downloads:")) << wide;
  EXPECT_EQ("true", Browse(url, "document.querySelector('#contents details').open", 1280));
}

// The links the script draws are those of the static rows and the JSON
// data, byte for byte, also for names with control bytes, which the page
// shows as their pictures, and for an area name that needs encoding.
TEST_F(BrowseTest, ScriptLinksAreTheRowsAndTheDataLinks) {
  REQUIRE_BROWSE();
  Build(sample_ + "\n[area]\nName = Odd Names\nFileName = ODD DIR\\x84\nPath = C:\\FILES\\ODD\\\n\n"
                  "[file]\nName = X\\x00Y.ZIP\nDescription = a null\nBlocks = 8\nDate = today-2\n\n"
                  "[file]\nName = \\x1B[2J.ZIP\nDescription = an escape\nBlocks = 8\nDate = today-2\n\n"
                  "[file]\nName = DEL\\x7F.ZIP\nDescription = a delete\nBlocks = 8\nDate = today-2\n");
  const RunResult r = ListWith({"--html", "files.html", "--json", "files.json"},
                               {"QUORVANE_FILE_URL=https://bbs.example/{area}/{name}?a=1&b=2"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  std::string data;
  const std::string json = ReadFile(root_ + "/files.json");
  for (std::size_t at = json.find("\"url\": \""); at != std::string::npos; at = json.find("\"url\": \"", at + 1))
    data += std::string(data.empty() ? "" : ",") + "\"" + json.substr(at + 8, json.find('"', at + 8) - at - 8) + "\"";
  data = "\"[" + data + "]\"";
  for (std::size_t at = 0; (at = data.find('"', at + 1)) != data.size() - 1;) data.insert(at++, "\\");
  EXPECT_NE(std::string::npos, data.find("https://bbs.example/ODD%20DIR%C3%A4/X%00Y.ZIP?a=1&b=2")) << data;
  EXPECT_NE(std::string::npos, data.find("https://bbs.example/ODD%20DIR%C3%A4/%1B%5B2J.ZIP?a=1&b=2")) << data;
  EXPECT_NE(std::string::npos, data.find("https://bbs.example/ODD%20DIR%C3%A4/DEL%7F.ZIP?a=1&b=2")) << data;
  const char* const links =
      "JSON.stringify(Array.from(document.querySelectorAll('tr.file td.name a')).map(function (a) { return a.getAttribute('href'); }))";
  const std::string url = "file://" + root_ + "/files.html";
  EXPECT_EQ(data, Browse(url, links, 1280, false)) << "the static rows";
  EXPECT_EQ(data, Browse(url, links)) << "the rows the script draws";
}

// A board at archive scale: 256 areas of 500 files (126,720 records), the
// benchmark's 1/8 board, made by its generator from the fixture builder.
TEST_F(BrowseTest, BigBoardIsFastToUseAndEveryFileReachable) {
  const std::string big = root_ + "/big";
  const RunResult made = RunProgram(QUORVANE_BENCH_GENERATE, {big, "256", "500"}, root_, {});
  ASSERT_EQ(0, made.ExitCode) << made.Err;
  fixtures::WriteFile(big + "/web/.keep", "");
  const RunResult r = RunProgram(QUORVANE_BINARY, {"--html", "web/files.html", "web/FILES.TXT", "/#", "/U", "/D:14"}, big,
                                 {"BBS=C:\\BBS", "QUORVANE_DRIVE_C=" + big, "LC_ALL=C.UTF-8"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;

  // The list's entries, and those it tags new.
  const std::vector<ListEntry> entries = ListEntries(ListText(ReadFile(big + "/web/FILES.TXT")));
  ASSERT_GT(entries.size(), 126000u);
  std::vector<std::string> names;
  std::size_t tagged = 0;
  for (const ListEntry& e : entries) {
    const std::size_t nameEnd = e.Lines[0].find(' ', 1);
    names.push_back(e.Lines[0].substr(1, nameEnd - 1));
    if (e.Lines[0].compare(nameEnd + 17, 2, "* ") == 0) ++tagged;
  }

  // Without the script: the page holds no row, and its pages hold every
  // file of the list, in its order.
  const std::string page = ReadFile(big + "/web/files.html");
  EXPECT_EQ(std::string::npos, page.find("<tr class=\"file"));
  std::vector<std::string> paged;
  std::size_t pages = 0;
  for (; PathExists(big + "/web/files-" + std::to_string(pages + 1) + ".html"); ++pages)
    for (const PageRow& row : PageRows(ReadFile(big + "/web/files-" + std::to_string(pages + 1) + ".html")))
      paged.push_back(row.Name);
  EXPECT_EQ(7u, pages);
  EXPECT_TRUE(names == paged) << names.size() << " files in the list, " << paged.size() << " in the pages";

  REQUIRE_BROWSE();
  const std::string url = "file://" + big + "/web/files.html";
  // A search finds a file of the last area, and only it.
  EXPECT_EQ("\"[\\\"" + names.back() + "\\\"]\"", Browse(url + "#q=" + names.back(), kShownNames));
  // Only the rows near the screen are drawn, but the page is as tall as
  // all of them: wherever it is scrolled to (the End key, half way, a fast
  // scroll), the rows on the screen are those of the list at that place.
  // `shown` gives the names of the rows on the screen, below the search bar.
  const std::string shown = R"(
function shown() {
  var bar = document.getElementById('filter').getBoundingClientRect().bottom;
  return Array.from(document.querySelectorAll('tr.file')).filter(function (r) {
    var b = r.getBoundingClientRect(); return b.bottom > bar && b.top < innerHeight;
  }).map(function (r) { return r.querySelector('td.name').textContent; }).join(' ');
}
function wait(ms) { return new Promise(function (done) { setTimeout(done, ms); }); })";
  const auto place = [&](const std::string& on) -> std::ptrdiff_t {
    // Where the names on the screen lie in the list: one run of them.
    std::vector<std::string> seen;
    std::istringstream in(on.substr(1, on.size() - 2));
    for (std::string name; in >> name;) seen.push_back(name);
    if (seen.empty()) return -1;
    const auto at = std::find(names.begin(), names.end(), seen.front());
    if (at == names.end() || names.end() - at < static_cast<std::ptrdiff_t>(seen.size()) ||
        !std::equal(seen.begin(), seen.end(), at))
      return -2;
    return at - names.begin();
  };
  EXPECT_GT(300, std::stoi(Browse(url, "document.querySelectorAll('tr.file').length")));
  // The names on the screen after the steps of `script`, once the page is
  // still again.
  const auto shownAfter = [&](const std::string& script) {
    return Browse(url, shown + "\n(async function () {\n" + script + "\n  await wait(300);\n  return shown();\n})()");
  };
  // The End key: the statistics, right after the last rows of the list.
  const std::string end = shownAfter(R"(
  window.scrollTo(0, document.documentElement.scrollHeight);
  await wait(300);
  window.scrollBy(0, document.getElementById('statistics').getBoundingClientRect().top - innerHeight);)");
  ASSERT_GE(place(end), 0) << end;
  EXPECT_EQ(names.back(), end.substr(end.rfind(' ') + 1, end.size() - end.rfind(' ') - 2)) << end;
  // Half way down; after a fast scroll of many steps to three quarters of
  // the way; and a steady scroll back up from half way.
  const std::string middle = shownAfter("  window.scrollTo(0, document.documentElement.scrollHeight / 2);");
  const std::ptrdiff_t half = place(middle);
  EXPECT_GT(half, static_cast<std::ptrdiff_t>(names.size() * 4 / 10)) << middle;
  EXPECT_LT(half, static_cast<std::ptrdiff_t>(names.size() * 6 / 10)) << middle;
  const std::string fast = shownAfter(R"(
  var goal = document.documentElement.scrollHeight * 3 / 4, step = goal / 40;
  for (var k = 0; k < 40; k++) { window.scrollBy(0, step); await wait(15); })");
  EXPECT_GT(place(fast), static_cast<std::ptrdiff_t>(names.size() * 65 / 100)) << fast;
  EXPECT_LT(place(fast), static_cast<std::ptrdiff_t>(names.size() * 85 / 100)) << fast;
  const std::string back = shownAfter(R"(
  window.scrollTo(0, document.documentElement.scrollHeight / 2);
  await wait(300);
  for (var k = 0; k < 20; k++) { window.scrollBy(0, -200); await wait(30); })");
  EXPECT_GT(place(back), 0) << back;
  EXPECT_LT(place(back), half) << back;
  // An area opened by the address, or by its contents link, is drawn with
  // the rows before it, its heading right below the sticky search bar.
  const std::string heading = R"(
function heading(id) {
  var bar = document.getElementById('filter').getBoundingClientRect().bottom;
  var top = document.getElementById(id).querySelector('h2').getBoundingClientRect().top;
  return top >= bar - 1 && top < bar + 30;
})";
  EXPECT_EQ("[true, true]", Browse(url + "#area-100", heading + R"(
new Promise(function (done) {
  setTimeout(function () {
    done([document.querySelector('#files section') !== document.getElementById('area-100'), heading('area-100')]);
  }, 1000);
}))"));
  EXPECT_EQ("true", Browse(url, heading + "document.querySelector('#contents li:last-child a').click(); heading('area-255')"));
  // New files only: as many as the list tags.
  EXPECT_EQ("\"" + Grouped(std::to_string(tagged)) + " of " + Grouped(std::to_string(entries.size())) + " files shown\"",
            Browse(url + "#new=1", "document.getElementById('shown').textContent"));
  // The contents lie in a grid whose entries never overlap, their counts
  // inside them.
  EXPECT_EQ("0", Browse(url, R"(
(function () {
  var items = Array.from(document.querySelectorAll('#contents li')), bad = 0;
  items.forEach(function (li, i) {
    var box = li.getBoundingClientRect(), count = li.querySelector('.count').getBoundingClientRect();
    if (count.right > box.right + 1 || count.bottom > box.bottom + 1) bad++;
    var next = items[i + 1] && items[i + 1].getBoundingClientRect();
    if (next && next.top < box.bottom - 1 && next.left < box.right - 1 && next.top >= box.top) bad++;
  });
  return bad;
})())"));
  // Without the script the contents lead to the page of each area, where
  // its files are.
  EXPECT_EQ("\"files-7.html#area-255\"",
            Browse(url, "document.querySelector('#contents li:last-child a').getAttribute('href')", 1280, false));
  const std::string last = Browse("file://" + big + "/web/files-7.html#area-255",
                                  "document.querySelector('section:last-of-type tr.file:last-child td.name').textContent",
                                  1280, false);
  EXPECT_EQ("\"" + names.back() + "\"", last);
}

// A list of more than one page's files: its further files are guarded as
// the page is, whatever name they would take.
TEST_F(WebTest, FurtherFilesOfThePageAreGuardedAsThePageIs) {
  const std::string board = root_ + "/board";
  const RunResult made = RunProgram(QUORVANE_BENCH_GENERATE, {board, "2", "3000"}, root_, {});
  ASSERT_EQ(0, made.ExitCode) << made.Err;
  const std::vector<std::string> env = {"BBS=C:\\BBS", "QUORVANE_DRIVE_C=" + board, "LC_ALL=C.UTF-8"};
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"FILES.TXT", "/#"});
    return RunProgram(QUORVANE_BINARY, args, board, env);
  };
  RunResult r = run({"--html", "files.html"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  for (const char* name : {"files-data.js", "files-1.html"}) EXPECT_TRUE(PathExists(board + "/" + name)) << name;
  EXPECT_FALSE(PathExists(board + "/files-2.html"));
  const std::string page = ReadFile(board + "/files.html");
  const std::string dir = ReadFile(board + "/BBS/AREA000.DIR");
  struct Case {
    const char* Name;
    std::string Setup;
    std::vector<std::string> Args;
    std::string Err;
  };
  const std::vector<Case> cases = {
      {"another companion", "", {"--html", "files.html", "--json", "files-data.js"},
       "a file of the web page would be files-data.js"},
      {"a link to an area's .DIR file", "ln -sf BBS/AREA000.DIR files-1.html", {"--html", "files.html"},
       "the file database of an area"},
      {"a second name of an area's .DIR file", "rm -f files-1.html && ln BBS/AREA000.DIR files-1.html",
       {"--html", "files.html"}, "the file database of an area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Setup.empty()) {
      ASSERT_EQ(0, RunProgram("/bin/sh", {"-c", c.Setup}, board, {"PATH=/usr/bin:/bin"}).ExitCode);
    }
    r = run(c.Args);
    EXPECT_EQ(2, r.ExitCode) << r.Err;
    EXPECT_NE(std::string::npos, r.Err.find(c.Err)) << r.Err;
    // Nothing was put in place, and no BBS file was written.
    EXPECT_EQ(page, ReadFile(board + "/files.html"));
    EXPECT_EQ(dir, ReadFile(board + "/BBS/AREA000.DIR"));
    const RunResult left = RunProgram("/bin/sh", {"-c", "ls -A | grep quorvane"}, board, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ("", left.Out) << "temporary files are left";
  }
}

// A shorter list to the same page name removes the pages of an earlier run
// beyond its own, as the last step of putting the outputs in place: a run
// that fails or only checks removes none, and a file that this program did
// not make, that is not named as the page's pages are or that lies
// elsewhere stays.
TEST_F(WebTest, PagesOfAnEarlierLongerRunAreRemovedWithTheCommit) {
  const std::string board = root_ + "/board";
  const RunResult made = RunProgram(QUORVANE_BENCH_GENERATE, {board, "3", "15000"}, root_, {});
  ASSERT_EQ(0, made.ExitCode) << made.Err;
  const std::vector<std::string> env = {"BBS=C:\\BBS", "QUORVANE_DRIVE_C=" + board, "LC_ALL=C.UTF-8"};
  const auto run = [&](std::vector<std::string> args) { return RunProgram(QUORVANE_BINARY, args, board, env); };
  const auto there = [&](const std::string& name) { return PathExists(board + "/" + name); };
  RunResult r = run({"--html", "files.html", "FILES.TXT"});
  ASSERT_EQ(0, r.ExitCode) << r.Err;
  for (const char* name : {"files-1.html", "files-2.html", "files-3.html"}) ASSERT_TRUE(there(name)) << name;
  ASSERT_FALSE(there("files-4.html"));
  const std::string page2 = ReadFile(board + "/files-2.html");
  fixtures::WriteFile(board + "/files-4.html", "<!DOCTYPE html>\n<p>The sysop's own page</p>\n");
  fixtures::WriteFile(board + "/files-03.html", page2);
  fixtures::WriteFile(board + "/old/files-5.html", page2);
  ASSERT_EQ(0, ::symlink("files-2.html", (board + "/files-6.html").c_str()));
  fixtures::WriteFile(board + "/INC.TXT", "AREA001\r\n");

  // A run that fails under --strict (its exclude file is missing), and a
  // check: every page stays.
  r = run({"--strict", "--html", "files.html", "FILES.TXT", "/I:INC.TXT", "/X:NOPE.TXT"});
  EXPECT_EQ(3, r.ExitCode) << r.Err;
  r = run({"--check", "--html", "files.html", "FILES.TXT", "/I:INC.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  for (const char* name : {"files-1.html", "files-2.html", "files-3.html"}) EXPECT_TRUE(there(name)) << name;

  // One area is one page: pages 2 and 3 go, and only they.
  r = run({"--html", "files.html", "FILES.TXT", "/I:INC.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  EXPECT_TRUE(there("files-1.html"));
  EXPECT_FALSE(there("files-2.html"));
  EXPECT_FALSE(there("files-3.html"));
  for (const char* name : {"files-4.html", "files-03.html", "old/files-5.html", "files-6.html"})
    EXPECT_TRUE(there(name)) << name;
  EXPECT_EQ(std::string::npos, ReadFile(board + "/files.html").find("files-2.html"));
}

}  // namespace
}  // namespace e2e
