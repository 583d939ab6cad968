// A console that is a file (the log of a cron run) gets its progress lines
// a few KiB at a time rather than one write each. The file must still get
// what a pipe gets, byte for byte and in order with standard error in the
// same file, however the run ends: done, failed on a file, or ended by a
// signal, whose handler writes the lines held so far.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>

#include "E2eSupport.h"

namespace e2e {
namespace {

constexpr int kAreas = 600;

class ConsoleFileTest : public E2eTest {
 protected:
  // 600 areas of one file each: some 25 KB of progress lines. Area 599 has
  // no .DIR file, for a warning on standard error after the progress lines.
  void BuildBoard() {
    Build(std::string(kBbsSection) + "\n[area]\nName = Placeholder\nFileName = NONE\nPath = C:\\NONE\\\nDir = none\n");
    std::string uploads;
    char name[16];
    for (int area = 0; area < kAreas; ++area) {
      std::snprintf(name, sizeof name, "A%04d", area);
      uploads += fixtures::EncodeArea("Area " + std::to_string(area) + " of the board", name, "C:\\NONE\\", 0);
      if (area == kAreas - 1) continue;
      fixtures::FileSpec record;
      record.Name = "FILE.ZIP";
      record.Description = "A file of the board";
      record.Blocks = 10;
      record.Date = fixtures::DateText(today_);
      fixtures::WriteFile(root_ + "/BBS/DATA/" + name + ".DIR", fixtures::EncodeHeader(1) + fixtures::EncodeFile(record));
    }
    fixtures::WriteFile(root_ + "/BBS/DATA/UPLOADS.DAT", uploads);
  }

  // The program's standard output and standard error together, in a file
  // or through a pipe that cat empties into one; the bytes and the exit
  // status as bash gives it (128 + the signal for a run a signal ended).
  RunResult Together(bool inFile, const std::vector<std::string>& env) {
    const std::string script = inFile ? "\"$0\" FILES.TXT >together.txt 2>&1"
                                      : "set -o pipefail; \"$0\" FILES.TXT 2>&1 | cat >together.txt";
    RunResult r = RunProgram("/bin/bash", {"-c", script, QUORVANE_BINARY}, root_, Environment(env));
    r.Out = ReadFile(root_ + "/together.txt");
    return r;
  }
};

TEST_F(ConsoleFileTest, GetsWhatAPipeGetsHoweverTheRunEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    int exitCode;
  };
  const std::string preload = "LD_PRELOAD=" FAILING_OPEN_LIBRARY;
  const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (const Case& c : {
           Case{"done, with a warning after the areas", {}, 0},
           Case{"an area's .DIR file fails to open", {preload, asan, "FAILING_OPEN=13:A0590.DIR"}, 13},
           Case{"ended by SIGTERM at an area", {preload, asan, "SIGNAL_ON_OPEN=15:A0590.DIR"}, 128 + SIGTERM},
       }) {
    SCOPED_TRACE(c.what);
    BuildBoard();
    const RunResult piped = Together(false, c.env);
    const RunResult filed = Together(true, c.env);
    EXPECT_EQ(c.exitCode, piped.ExitCode) << piped.Out.substr(piped.Out.size() - std::min<std::size_t>(400, piped.Out.size()));
    EXPECT_EQ(c.exitCode, filed.ExitCode);
    // Far more than the few KiB held at a time.
    EXPECT_GT(piped.Out.size(), 8000u);
    EXPECT_EQ(piped.Out, filed.Out);
  }
}

// The journal of a systemd unit takes a line at each LF: there each
// progress step is a line of its own, with no CR, in the same text.
TEST_F(ConsoleFileTest, TheJournalGetsALinePerProgressStep) {
  BuildBoard();
  const RunResult piped = Together(false, {});
  fixtures::WriteFile(root_ + "/together.txt", "");
  struct stat journal {};
  ASSERT_EQ(0, ::stat((root_ + "/together.txt").c_str(), &journal));
  const RunResult journaled = Together(
      true, {"JOURNAL_STREAM=" + std::to_string(journal.st_dev) + ":" + std::to_string(journal.st_ino)});
  EXPECT_EQ(0, journaled.ExitCode);
  EXPECT_EQ(std::string::npos, journaled.Out.find('\r'));
  EXPECT_EQ(Replace(Replace(piped.Out, "\r\n", "\n"), "\r", "\n"), journaled.Out);
  EXPECT_NE(std::string::npos, journaled.Out.find("\n")) << journaled.Out;
}

}  // namespace
}  // namespace e2e
