// The command line as a sysop types it: host options in their place, a
// companion alone on standard output, --strict for unattended runs, and the
// help.
#include <cctype>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "app/HostOptions.h"

namespace e2e {
namespace {

using CommandLineTest = E2eTest;

const std::string kUsageLine =
    "quorvane: usage: quorvane [--html FILE] [--utf8 FILE] [--json FILE] [--atom FILE] [--html-css URL] "
    "[--atom-entries N] [--check] [--strict] [-q] [--watch[=N]] [-h] [-V] [--] outfile [options]\n";

TEST_F(CommandLineTest, HostOptionsThatCannotBeMeantAreRefusedBeforeAnythingIsOpened) {
  Build(OneAreaTree());
  fixtures::WriteFile(root_ + "/FILES.TXT", "earlier");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      // Read as DOS text, /srv/www/new would turn on /S and /N.
      {{"FILES.TXT", "/D:14", "--html", "srv/www/new/files.html"}, "quorvane: --html must come before the list name"},
      {{"FILES.TXT", "--help"}, "quorvane: --help must come before the list name"},
      {{"FILES.TXT", "/N", "-q"}, "quorvane: -q must come before the list name"},
      {{"FILES.TXT", "--no-stats"}, "quorvane: unknown option --no-stats after the list name; host options come before it"},
      {{"--html", "page.html"}, "quorvane: a list name is needed after the host options"},
      {{"--check"}, "quorvane: a list name is needed after the host options"},
      {{"--html", "a.html", "--html", "b.html", "FILES.TXT"}, "quorvane: --html is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = Run(c.args);
    EXPECT_EQ(2, r.ExitCode);
    EXPECT_EQ("", r.Out);
    EXPECT_EQ(c.line + "\n" + kUsageLine, r.Err);
    EXPECT_EQ("earlier", ReadFile(root_ + "/FILES.TXT"));
    for (const char* page : {"page.html", "a.html", "b.html"}) EXPECT_FALSE(PathExists(root_ + "/" + page));
  }
  // The usage line names every host option.
  for (const app::HostOptionRow& row : app::HostOptionTable()) {
    const std::string shown(row.ShortName.empty() ? row.Name : row.ShortName);
    EXPECT_NE(std::string::npos, kUsageLine.find("[" + shown + (row.Takes == app::HostValue::None ? "]" : "")))
        << shown;
  }
  // With no argument at all it stays the DOS program's usage text.
  const RunResult none = Run({});
  EXPECT_EQ(0, none.ExitCode);
  EXPECT_NE(std::string::npos, none.Out.find("QUORVANE.EXE outfile [options]"));
}

TEST_F(CommandLineTest, AValueAfterAnEqualsSignIsTheSame) {
  Build(OneAreaTree());
  const RunResult r = Run({"--utf8=files-utf8.txt", "FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_NE(std::string::npos, ReadFile(root_ + "/files-utf8.txt").find("PKTOOLS.ZIP"));
}

TEST_F(CommandLineTest, ACompanionOnStandardOutputGetsNothingElseThere) {
  Build(OneAreaTree());
  struct Case {
    std::vector<std::string> args;
    std::string first, last;  // how standard output begins and ends
  };
  const Case cases[] = {
      {{"--json", "-", "FILES.TXT"}, "{", "}\n"},
      {{"--json", "/dev/stdout", "FILES.TXT"}, "{", "}\n"},
      {{"--html", "-", "FILES.TXT"}, "<!DOCTYPE html>", "</html>\n"},
      {{"--utf8", "-", "FILES.TXT"}, "\n", "\n"},
      {{"--atom", "-", "FILES.TXT"}, "<?xml", "</feed>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = Run(c.args);
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    EXPECT_EQ(0u, r.Out.rfind(c.first, 0)) << r.Out.substr(0, 80);
    EXPECT_TRUE(EndsWith(r.Out, c.last));
    EXPECT_EQ(std::string::npos, r.Out.find("Master File Generator"));
    // The console went to standard error from its first byte.
    EXPECT_EQ(0u, r.Err.rfind(Banner(), 0)) << r.Err;
    EXPECT_NE(std::string::npos, r.Err.find("\xE2\x96\xA0 QUORVANE v3.00; Done.\n"));
  }
  const RunResult utf8 = Run({"--utf8", "-", "FILES.TXT"});
  EXPECT_NE(std::string::npos, utf8.Out.find("PKTOOLS.ZIP"));
  EXPECT_EQ(std::string::npos, utf8.Out.find('\r'));
}

TEST_F(CommandLineTest, StrictKeepsTheEarlierFilesWhenThereIsAWarning) {
  Build(OneAreaTree());
  ASSERT_EQ(0, Run({"--utf8", "files-utf8.txt", "FILES.TXT"}).ExitCode);
  const std::string list = ReadFile(root_ + "/FILES.TXT");
  const std::string copy = ReadFile(root_ + "/files-utf8.txt");
  ASSERT_NE(std::string::npos, list.find("PKTOOLS.ZIP"));

  // A mistyped include file would list no area; the DOS program's way is
  // to write that list anyway, and without --strict it still is.
  RunResult r = Run({"--strict", "--utf8", "files-utf8.txt", "FILES.TXT", "/I:INCLUDE.TXY"});
  EXPECT_EQ(3, r.ExitCode);
  EXPECT_NE(std::string::npos, r.Err.find("quorvane: warning: "));
  EXPECT_TRUE(EndsWith(r.Err, "quorvane: --strict: 1 warning, so the list and its companions are not replaced\n"))
      << r.Err;
  EXPECT_TRUE(EndsWith(r.Out, "\xE2\x96\xA0 Unable to create file listing \"FILES.TXT\".\n")) << r.Out;
  EXPECT_EQ(list, ReadFile(root_ + "/FILES.TXT"));
  EXPECT_EQ(copy, ReadFile(root_ + "/files-utf8.txt"));
  EXPECT_TRUE(Leftovers().empty());

  // -q silences the warning, not the failure.
  r = Run({"--strict", "-q", "FILES.TXT", "/I:INCLUDE.TXY"});
  EXPECT_EQ(3, r.ExitCode);
  EXPECT_EQ("quorvane: include file INCLUDE.TXY: No such file or directory\n"
            "quorvane: --strict: 1 warning, so the list and its companions are not replaced\n",
            r.Err);
  EXPECT_EQ(list, ReadFile(root_ + "/FILES.TXT"));

  // Without a warning it is a run like any other.
  r = Run({"--strict", "FILES.TXT", "/D:7"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  EXPECT_NE(list, ReadFile(root_ + "/FILES.TXT"));

  r = Run({"FILES.TXT", "/I:INCLUDE.TXY"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(std::string::npos, ReadFile(root_ + "/FILES.TXT").find("PKTOOLS.ZIP"));
}

TEST_F(CommandLineTest, OptionTextThatDoesWhatWasNotMeantGetsAWarning) {
  Build(OneAreaTree());
  struct Case {
    std::vector<std::string> args;
    std::string warning;
    int exitCode = 0;
  };
  const Case cases[] = {
      // The title's /N makes it a list of new files, and there is none.
      {{"FILES.TXT", "/T\"Games/Utils/New uploads\""},
       "the title \"Games/Utils/New uploads\" turns on /N and /U (options are found inside the title)", 1},
      {{"FILES.TXT", "/TMy", "Board"},
       "/TMy sets no title: the shell took its double quotes away; type the whole option in single quotes, as "
       "'/T\"My Board\"'"},
      {{"FILES.TXT", "-D:14"}, "-D:14 sets no option: DOS options start with /"},
      {{"FILES.TXT", "/D", "14"}, "/D 14 sets no option: the value follows a colon, as /D:14"},
      {{"FILES.TXT", "/D:abc"}, "/D:abc is 0 days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = Run(c.args);
    EXPECT_EQ(c.exitCode, r.ExitCode);
    EXPECT_EQ(0u, r.Err.rfind("quorvane: warning: " + c.warning, 0)) << r.Err;
    // The list is the DOS program's all the same.
    const std::string list = List();
    std::vector<std::string> quiet = c.args;
    quiet.insert(quiet.begin(), "-q");
    r = Run(quiet);
    EXPECT_EQ("", r.Err);
    EXPECT_EQ(list, List());
  }
  const RunResult strict = Run({"--strict", "FILES.TXT", "/T\"Games/Utils\""});
  EXPECT_EQ(3, strict.ExitCode);
}

TEST_F(CommandLineTest, ATitleOrSwitchesTypedFirstAreAForgottenOrLateListName) {
  Build(OneAreaTree());
  struct Case {
    std::vector<std::string> args;
    std::string said;  // on standard error after the argument
  };
  // In a POSIX shell /T"The Sample Board" arrives as /TThe Sample Board,
  // which as a list name is a file at the root of the file system.
  const Case cases[] = {
      {{"/TThe Sample Board", "FILES.TXT"},
       "the list name \"FILES.TXT\" came after an option; it comes first: quorvane [host options] FILES.TXT [options]"},
      {{"/d:14/n", "/#", "files.txt", "/U"},
       "the list name \"files.txt\" came after an option; it comes first: quorvane [host options] files.txt [options]"},
      {{"/N/S"}, "was the list name forgotten? usage: quorvane [host options] outfile [options]"},
      {{"/D:14", "/N"}, "was the list name forgotten? usage: quorvane [host options] outfile [options]"},
  };
  for (const Case& c : cases) {
    const std::string first = c.args.front();
    SCOPED_TRACE(first);
    const RunResult r = Run(c.args);
    EXPECT_EQ(2, r.ExitCode);
    std::string upper = first;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(EndsWith(r.Out, "\xE2\x96\xA0 Unable to create file listing \"" + upper + "\".\n")) << r.Out;
    EXPECT_EQ("quorvane: the first argument names the list file, and \"" + first + "\" is DOS option text: " + c.said +
                  "\n",
              r.Err);
    EXPECT_FALSE(PathExists(root_ + "/FILES.TXT"));
    EXPECT_FALSE(PathExists(root_ + "/files.txt"));
  }
}

TEST_F(CommandLineTest, HelpIsLaidOutForANewUser) {
  const RunResult r = Run({"-q", "--help"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ("", r.Err);
  EXPECT_EQ(0u, r.Out.rfind("Usage: quorvane [host options] outfile [options]\n", 0)) << r.Out;
  // The sections in their order, each named once.
  std::size_t at = 0;
  for (const char* piece : {"\nHost options, before outfile:\n", "  -q, --quiet ", "\nOptions, after outfile",
                            "  /H:<file> ", "\nEnvironment:\n", "  QUORVANE_DRIVE_X ", "  QUORVANE_EMULATOR_CONF ",
                            "  NO_COLOR ", "\nExit codes:\n", "  3     ", "\nSee man quorvane"}) {
    const std::size_t next = r.Out.find(piece, at);
    EXPECT_NE(std::string::npos, next) << piece;
    if (next != std::string::npos) at = next;
  }
  EXPECT_NE(std::string::npos, r.Out.find("  --check         read and count as a run does; nothing at all is written\n"));
  // It fits an 80-column terminal.
  std::size_t start = 0;
  for (std::size_t end; (end = r.Out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << r.Out.substr(start, end - start);
  for (const std::string& line : {std::string("  --html FILE"), std::string("  --strict ")})
    EXPECT_NE(std::string::npos, r.Out.find(line)) << line;
}

}  // namespace
}  // namespace e2e
