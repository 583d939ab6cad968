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

  // The table of contents counts what each area's totals say.
  for (const auto& [area, count] : std::vector<std::pair<std::string, std::string>>{
           {"Utilities &amp; Tools", "(2 files, 1 offline)"}, {"Games &amp; Fun", "(2 files)"}, {"Text Files", "(1 file)"}}) {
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
            "[--atom FILE] [--html-css URL] [--check] [--strict] [-q] [--watch[=N]] [-h] [-V] [--] outfile [options]\n",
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
  // Only the rows near the screen are drawn; scrolling down to the end of
  // them draws the next ones, a few hundred, and a contents link draws its
  // area.
  EXPECT_EQ("[100, 200]", Browse(url, R"(
new Promise(function (done) {
  var before = document.querySelectorAll('tr.file').length, more = document.querySelectorAll('p.more');
  more[more.length - 1].scrollIntoView();
  setTimeout(function () { done([before, document.querySelectorAll('tr.file').length]); }, 1000);
}))"));
  // An area opened by the address is drawn with the rows before it, and
  // the screen stays at the area.
  EXPECT_EQ("[true, true]", Browse(url + "#area-100", R"(
new Promise(function (done) {
  setTimeout(function () {
    var area = document.getElementById('area-100');
    done([document.querySelector('#files section') !== area, Math.abs(area.getBoundingClientRect().top) < 5]);
  }, 1000);
}))"));
  EXPECT_EQ("\"area-255\"", Browse(url, "document.querySelector('#contents li:last-child a').click(); "
                                        "document.querySelector('#files section').id"));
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
