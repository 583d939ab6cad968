// The guide in README.md, run as its reader would run it: every example is
// taken from the README itself, pointed at the sample BBS and run by the
// shell, so that an example that stops working fails here.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "DiskImages.h"
#include "E2eSupport.h"
#include "platform/posix/DiskImage.h"
#include "support/Cp437.h"

namespace e2e {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `text` that begin with `prefix`, whole.
std::vector<std::string> LinesStartingWith(const std::string& text, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& line : SplitLines(text))
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// The lines of `text` that contain one of `needles`, whole.
std::vector<std::string> LinesContaining(const std::string& text, std::initializer_list<std::string_view> needles) {
  std::vector<std::string> found;
  for (const std::string& line : SplitLines(text))
    for (std::string_view needle : needles)
      if (line.find(needle) != std::string::npos) {
        found.push_back(line);
        break;
      }
  return found;
}

// The names among the sample's files that begin an entry line of `list`.
std::vector<std::string> FilesListed(const std::string& list) {
  std::vector<std::string> found;
  for (const char* name : {"DISKCAT1.ZIP", "PKTOOLS.ZIP", "OLDCOPY.ZIP", "TETRIX.ZIP", "ADVENT.ZIP", "BBSLIST.TXT"})
    if (!LinesStartingWith(list, std::string(" ") + name + " ").empty()) found.push_back(name);
  return found;
}

const std::string kIndent(32, ' ');

// The README's examples by name: the fenced block that follows each
// "<!-- example: NAME -->" line.
std::map<std::string, std::string> ReadmeExamples() {
  const std::vector<std::string> lines = SplitLines(ReadFile(QUORVANE_SOURCE_DIR "/README.md"));
  const std::string marker = "<!-- example: ";
  std::map<std::string, std::string> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(marker, 0) != 0) continue;
    const std::size_t end = lines[i].find(" -->");
    std::string name = lines[i].substr(marker.size(), end == std::string::npos ? end : end - marker.size());
    std::string body;
    std::size_t j = i + 1;
    if (j < lines.size() && lines[j].rfind("```", 0) == 0) {
      for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) body += lines[j] + "\n";
    }
    examples[name] = body;
  }
  return examples;
}

std::string BinaryFolder() {
  const std::string binary = QUORVANE_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

// The sample BBS with every upload older than a week: a night without news.
std::string WithoutNewFiles(std::string sample) {
  for (const char* recent : {"today-1\n", "today-4\n"}) sample = Replace(sample, recent, "today-100\n");
  return sample;
}

class GuideTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    sample_ = ReadFile(QUORVANE_SOURCE_DIR "/sample/bbs.txt");
    ASSERT_FALSE(sample_.empty());
    dos_ = root_ + "/dos";
    www_ = root_ + "/www";
    ASSERT_EQ(0, ::mkdir(www_.c_str(), 0777));
    BuildSample(sample_);
  }

  void BuildSample(const std::string& description) { fixtures::BuildTree(description, dos_, today_); }

  // The README example `name`, with its folders in the scratch folder.
  std::string Example(const std::string& name) {
    const auto examples = ReadmeExamples();
    const auto it = examples.find(name);
    EXPECT_NE(examples.end(), it) << "README.md has no example " << name;
    if (it == examples.end()) return "false\n";
    EXPECT_NE("", it->second) << "the example " << name << " has no fenced block";
    return Replace(Replace(Replace(it->second, "/srv/dos", dos_), "/srv/www", www_), "/srv/emu", root_ + "/emu");
  }

  // Runs `script` with sh in `cwd` with exactly `env` and the tool on PATH.
  RunResult Shell(const std::string& script, const std::string& cwd, std::vector<std::string> env) {
    env.push_back("PATH=" + BinaryFolder() + ":/usr/bin:/bin");
    env.push_back("LC_ALL=C.UTF-8");
    return RunProgram("/bin/sh", {"-c", script}, cwd, env);
  }

  // Runs `script` as the later examples of the guide assume: in the
  // board's folder, with BBS and QUORVANE_DRIVE_C exported.
  RunResult OnTheBoard(const std::string& script) {
    return Shell(script, dos_ + "/BBS", {"BBS=" + dos_ + "/BBS", "QUORVANE_DRIVE_C=" + dos_});
  }

  std::string BoardList(const std::string& name = "FILES.TXT") { return ListText(ReadFile(dos_ + "/BBS/" + name)); }

  std::string sample_, dos_, www_;
};

const std::vector<std::string> kAllBanners = {
    " │▒│ Utilities & Tools │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│",
    " │▒│ Games & Fun │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│",
    " │▒│ Text Files │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│",
};
const std::string kStatisticsBanner = " │▒│ Directory Information │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│";

// The banner lines of a list: its areas, and the statistics table.
std::vector<std::string> Banners(const std::string& list) { return LinesStartingWith(list, " │▒│ "); }

std::vector<std::string> WithStatistics(std::vector<std::string> banners) {
  banners.push_back(kStatisticsBanner);
  return banners;
}

TEST_F(GuideTest, EveryExampleOfTheReadmeIsRunHere) {
  std::set<std::string> names;
  for (const auto& [name, body] : ReadmeExamples()) names.insert(name);
  EXPECT_EQ((std::set<std::string>{"cron", "emulator", "emulator-conf", "folders", "image", "imgmount", "lists",
                                   "service", "title", "web"}),
            names);
  // The examples of the board's own list keep a good list from a run that
  // meets a warning.
  for (const char* name : {"cron", "emulator", "emulator-conf", "image", "imgmount", "service", "web"})
    EXPECT_NE(std::string::npos, Example(name).find("--strict")) << name;
}

TEST_F(GuideTest, EmulatorConfigurationGivesTheDrives) {
  // The emulator's configuration as it is on the board's host.
  fixtures::WriteFile(dos_ + "/dosbox.conf",
                      "[sdl]\nfullscreen=false\n\n[dosbox]\nmachine=svga_s3\n\n[autoexec]\n"
                      "# Lines in this section will be run at startup.\n@echo off\nmount c " + dos_ +
                          "\nc:\ncd \\BBS\nBBS.EXE\n");
  const RunResult r = Shell(Example("emulator-conf"), root_, {});
  ASSERT_EQ(0, r.ExitCode) << r.Out << r.Err;
  EXPECT_EQ("", r.Err);
  EXPECT_EQ(WithStatistics(kAllBanners), Banners(BoardList()));
}

TEST_F(GuideTest, ABoardInAnEmulatorsDiskImage) {
  if (!platform::DiskImage::Supported()) GTEST_SKIP() << "built without The Sleuth Kit's library";
  if (!fixtures::HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed (dosfstools, mtools)";
  // The sample board on the emulator's drive C:, a FAT16 partition of its
  // hard disk image, and the configuration that mounts it.
  const std::string emu = root_ + "/emu";
  ASSERT_EQ(0, ::mkdir(emu.c_str(), 0777));
  fixtures::MakePartitioned(emu + "/hdd.img", 32 * 1024, {{2048, 60000, 16}});
  fixtures::CopyTreeIn(emu + "/hdd.img", dos_, 2048);
  fixtures::WriteFile(emu + "/dosbox.conf", "[autoexec]\nimgmount c " + emu + "/hdd.img -t hdd\nc:\nBBS.EXE\n");
  for (const char* example : {"image", "imgmount"}) {
    SCOPED_TRACE(example);
    const RunResult r = Shell(Example(example), root_, {});
    ASSERT_EQ(0, r.ExitCode) << r.Out << r.Err;
    EXPECT_EQ("", r.Err);
    EXPECT_EQ(WithStatistics(kAllBanners), Banners(ListText(ReadFile(www_ + "/files.txt"))));
    ASSERT_EQ(0, std::remove((www_ + "/files.txt").c_str()));
  }
}

TEST_F(GuideTest, EmulatorDrivePathsFindTheBoard) {
  // A clean environment: the example must set up everything itself.
  const RunResult r = Shell(Example("emulator"), root_, {});
  ASSERT_EQ(0, r.ExitCode) << r.Out << r.Err;
  EXPECT_EQ("", r.Err);
  const std::string list = BoardList();
  EXPECT_EQ(WithStatistics(kAllBanners), Banners(list));
  EXPECT_EQ((std::vector<std::string>{kIndent + "Downloaded 12 times.", kIndent + "Uploaded by Night Owl."}),
            LinesContaining(list, {"12 times.", "Night Owl."}));
  // An area's .DIR file moved away: under --strict the list stays whole.
  std::filesystem::rename(dos_ + "/BBS/DATA/UTILS.DIR", dos_ + "/BBS/DATA/UTILS.OLD");
  const RunResult warned = Shell(Example("emulator"), root_, {});
  EXPECT_EQ(3, warned.ExitCode) << warned.Err;
  EXPECT_NE(std::string::npos, warned.Err.find("is skipped")) << warned.Err;
  EXPECT_EQ(list, BoardList());
}

// The cron line as cron runs it: the crontab's variables, a bare
// environment besides, and the command by /bin/sh.
struct CronJob {
  std::vector<std::string> Env;
  std::string Command;
};

CronJob ParseCrontab(const std::string& crontab) {
  CronJob job{{"HOME=/", "LOGNAME=sysop", "SHELL=/bin/sh"}, ""};
  for (const std::string& line : SplitLines(crontab)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && line.find(' ') > eq) {
      job.Env.push_back(line);
      continue;
    }
    // Five time fields, then the command.
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
      at = line.find_first_not_of(" \t", at);
      at = line.find_first_of(" \t", at);
    }
    EXPECT_EQ("", job.Command) << "one job line";
    job.Command = line.substr(line.find_first_not_of(" \t", at));
  }
  return job;
}

TEST_F(GuideTest, CronLineAnnouncesNewFilesByTheExitCode) {
  const CronJob job = ParseCrontab(Replace(Example("cron"), "/usr/local/bin", BinaryFolder()));
  ASSERT_NE("", job.Command);
  // Cron turns an unescaped % into a line end.
  EXPECT_EQ(std::string::npos, job.Command.find('%'));
  const auto runJob = [&] { return RunProgram("/bin/sh", {"-c", job.Command}, root_, job.Env); };

  // New files: the mail is the new-files list, in UTF-8 with LF.
  RunResult r = runJob();
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  EXPECT_EQ(Replace(support::Cp437ToUtf8(ReadFile(dos_ + "/BBS/NEWFILES.TXT")), "\r\n", "\n"), r.Out);
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP", "TETRIX.ZIP"}), FilesListed(r.Out));
  EXPECT_EQ(WithStatistics(kAllBanners), Banners(BoardList()));

  // A quiet night: both lists rebuilt, nothing to mail.
  std::remove((dos_ + "/BBS/FILES.TXT").c_str());
  BuildSample(WithoutNewFiles(sample_));
  r = runJob();
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Out + r.Err);
  EXPECT_EQ(WithStatistics(kAllBanners), Banners(BoardList()));
  EXPECT_EQ((std::vector<std::string>{}), Banners(BoardList("NEWFILES.TXT")));

  // A broken board: the report is mailed, and no list is touched.
  std::remove((dos_ + "/BBS/STATUS.DAT").c_str());
  const std::string before = ReadFile(dos_ + "/BBS/FILES.TXT");
  const std::string newBefore = ReadFile(dos_ + "/BBS/NEWFILES.TXT");
  r = runJob();
  EXPECT_EQ("quorvane: STATUS.DAT: " + dos_ + "/BBS/STATUS.DAT: No such file or directory\n", r.Out.substr(0, r.Out.find('\n') + 1));
  EXPECT_TRUE(EndsWith(r.Out, "\nFILES.TXT not rebuilt: exit code 5\n")) << r.Out;
  EXPECT_EQ(before, ReadFile(dos_ + "/BBS/FILES.TXT"));
  EXPECT_EQ(newBefore, ReadFile(dos_ + "/BBS/NEWFILES.TXT"));

  // A board with something to warn of, an area whose .DIR file is gone:
  // the warning is mailed, and the lists of the night before stay whole.
  BuildSample(sample_ + "\n[area]\nName = Gone\nFileName = GONE\nPath = C:\\GONE\\\nDir = none\n");
  r = runJob();
  EXPECT_EQ(0u, r.Out.find("quorvane: warning: area 3 \"Gone\" is skipped")) << r.Out;
  EXPECT_TRUE(EndsWith(r.Out, "\nFILES.TXT not rebuilt: exit code 3\n")) << r.Out;
  EXPECT_EQ(before, ReadFile(dos_ + "/BBS/FILES.TXT"));
  EXPECT_EQ(newBefore, ReadFile(dos_ + "/BBS/NEWFILES.TXT"));
  EXPECT_EQ("", r.Err);
}

// The board's settings as systemd reads an environment file: NAME=value
// lines, a value in double quotes kept whole; comments and blank lines
// passed over.
std::map<std::string, std::string> ParseEnvironmentFile(const std::string& text) {
  std::map<std::string, std::string> env;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    EXPECT_NE(std::string::npos, eq) << line;
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    env[line.substr(0, eq)] = value;
  }
  return env;
}

// A unit's ExecStart as systemd expands it: "$NAME" alone is the value's
// words, "${NAME}" the value as one word.
std::vector<std::string> ExpandExecStart(const std::string& line, const std::map<std::string, std::string>& env) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    const auto value = [&](const std::string& name) {
      const auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    if (word.size() > 1 && word[0] == '$' && word[1] != '{') {
      std::istringstream split(value(word.substr(1)));
      for (std::string piece; split >> piece;) words.push_back(piece);
      continue;
    }
    for (std::size_t at; (at = word.find("${")) != std::string::npos;) {
      const std::size_t end = word.find('}', at);
      word.replace(at, end - at + 1, value(word.substr(at + 2, end - at - 2)));
    }
    words.push_back(word);
  }
  return words;
}

// The README's settings and the installed example, each run as the unit
// runs them; under either a warning keeps the earlier list, exit code 3.
TEST_F(GuideTest, ServiceSettingsRunTheUnitsCommand) {
  std::string execStart;
  for (const std::string& line : SplitLines(ReadFile(QUORVANE_SOURCE_DIR "/packaging/quorvane@.service.in")))
    if (line.rfind("ExecStart=", 0) == 0) execStart = line.substr(10);
  ASSERT_EQ(0u, execStart.find("@QUORVANE_BINARY@ ")) << execStart;
  const std::string example = ReadFile(QUORVANE_SOURCE_DIR "/packaging/board.conf");
  const struct {
    const char* Name;
    std::string Settings;
    bool WritesCompanions;
  } sources[] = {
      {"the README", Example("service"), true},
      {"board.conf", Replace(Replace(example, "/srv/dos", dos_), "/srv/www", www_), false},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.Name);
    std::map<std::string, std::string> env = ParseEnvironmentFile(source.Settings);
    const auto run = [&] {
      std::vector<std::string> environment{"LC_ALL=C.UTF-8"};
      for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
      // The drop-in's working folder: the board's.
      return RunProgram(QUORVANE_BINARY, ExpandExecStart(execStart.substr(18), env), dos_ + "/BBS", environment);
    };
    // The list's folder of its own, which the steps make.
    ::mkdir((dos_ + "/BBS/LIST").c_str(), 0755);
    std::remove((dos_ + "/BBS/LIST/FILES.TXT").c_str());
    const RunResult r = run();
    ASSERT_EQ(0, r.ExitCode) << r.Out << r.Err;
    EXPECT_EQ("", r.Err);
    const std::string list = BoardList("LIST/FILES.TXT");
    EXPECT_EQ(WithStatistics(kAllBanners), Banners(list));
    EXPECT_EQ(1u, LinesContaining(list, {"Uploaded by Night Owl."}).size());
    if (source.WritesCompanions) {
      EXPECT_TRUE(PathExists(www_ + "/files.html"));
      EXPECT_EQ(list, ReadFile(www_ + "/files.txt"));
    }
    env["QUORVANE_OPTIONS"] += " /I:NOSUCH.TXT";
    const RunResult warned = run();
    EXPECT_EQ(3, warned.ExitCode) << warned.Err;
    EXPECT_NE(std::string::npos, warned.Err.find("quorvane: warning: include file NOSUCH.TXT is missing")) << warned.Err;
    EXPECT_EQ(list, BoardList("LIST/FILES.TXT"));
  }
}

// The drop-in that the README shows is the example's, and the README links
// it for the watching unit as the example's own comment says.
TEST_F(GuideTest, TheReadmesDropInIsTheExamples) {
  const auto settings = [](const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text))
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
  };
  const std::string example = ReadFile(QUORVANE_SOURCE_DIR "/packaging/quorvane-folders.conf");
  EXPECT_EQ(settings(Replace(Replace(example, "/srv/dos", dos_), "/srv/www", www_)), settings(Example("folders")));
  const std::string link = "ln -s ../quorvane@BOARD.service.d/folders.conf /etc/systemd/system/quorvane-watch@BOARD.service.d/";
  EXPECT_NE(std::string::npos, example.find(link));
  EXPECT_NE(std::string::npos, ReadFile(QUORVANE_SOURCE_DIR "/README.md").find(Replace(link, "BOARD", "board")));
  EXPECT_EQ(std::string::npos, ReadFile(QUORVANE_SOURCE_DIR "/README.md").find("sudoedit"));
}

TEST_F(GuideTest, WebPageFeedAndUtf8CopyComeWithTheList) {
  const RunResult r = OnTheBoard(Example("web"));
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  // The list stays CP437 with CR LF; the copy is its UTF-8 with LF.
  const std::string list = ReadFile(dos_ + "/BBS/FILES.TXT");
  ASSERT_NE(std::string::npos, list.find("\xDA\xC4\xBF")) << "the list holds CP437 frames";
  EXPECT_EQ(Replace(support::Cp437ToUtf8(list), "\r\n", "\n"), ReadFile(www_ + "/files.txt"));
  EXPECT_EQ(WithStatistics(kAllBanners), Banners(BoardList()));
  // The page lists the same files, online ones as download links.
  const std::string page = ReadFile(www_ + "/files.html");
  for (const std::string& name : FilesListed(ListText(list)))
    EXPECT_NE(std::string::npos, page.find(">" + name + "<")) << name;
  EXPECT_NE(std::string::npos, page.find("<a href=\"https://bbs.example/files/UTILS/DISKCAT1.ZIP\">DISKCAT1.ZIP</a>"));
  EXPECT_NE(std::string::npos, page.find("<td class=\"name\">OLDCOPY.ZIP</td>"));
  EXPECT_NE(std::string::npos, page.find("<td class=\"uploader\"><span class=\"label\">Uploaded by </span>Night Owl</td>"));
  // The feed beside it holds the new files, and the page links to it.
  const std::string feed = ReadFile(www_ + "/new.atom");
  EXPECT_NE(std::string::npos, feed.find("<title>TETRIX.ZIP</title>"));
  EXPECT_NE(std::string::npos, feed.find("<link rel=\"alternate\" href=\"https://bbs.example/files/GAMES/TETRIX.ZIP\"/>"));
  EXPECT_EQ(std::string::npos, feed.find("<title>ADVENT.ZIP</title>")) << "an old file";
  EXPECT_NE(std::string::npos, page.find("<a href=\"new.atom\">New files as a feed</a>"));
}

TEST_F(GuideTest, TitleNeedsItsSingleQuotes) {
  const std::string example = Example("title");
  const std::string note = " ■ Files which are tagged new are less than 14 day(s) old.";
  struct Case {
    const char* Name;
    std::string Script;
    std::vector<std::string> Top;  // the first lines of the list
  };
  const Case cases[] = {
      {"as written", example, {"", std::string(31, ' ') + "\"THE SAMPLE BOARD\"", "", note}},
      {"without the single quotes", Replace(example, "'", ""), {"", note, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = OnTheBoard(c.Script);
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    const std::vector<std::string> lines = SplitLines(BoardList());
    ASSERT_GE(lines.size(), c.Top.size());
    EXPECT_EQ(c.Top, std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(c.Top.size())));
  }
}

TEST_F(GuideTest, HostWrittenSelectionListsWork) {
  const RunResult r = OnTheBoard(Example("lists"));
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  // The files were written the host's way, with LF alone.
  for (const char* name : {"/BBS/include.txt", "/BBS/exclude.txt"}) {
    const std::string text = ReadFile(dos_ + name);
    EXPECT_NE(std::string::npos, text.find('\n')) << name;
    EXPECT_EQ(std::string::npos, text.find('\r')) << name;
  }
  const std::string list = BoardList();
  EXPECT_EQ(WithStatistics({kAllBanners[0], kAllBanners[2]}), Banners(list));
  EXPECT_EQ((std::vector<std::string>{"DISKCAT1.ZIP", "PKTOOLS.ZIP", "BBSLIST.TXT"}), FilesListed(list));
}

}  // namespace
}  // namespace e2e
