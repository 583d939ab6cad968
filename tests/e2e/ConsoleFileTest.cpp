// A console that is not a terminal (the log of a cron run, a pipe) gets its
// progress lines a few KiB at a time rather than one write each. A file
// and a pipe must still get what the console and standard error give
// apart, byte for byte, and in order together in one file: the lines of
// standard error after every console line before them, however the run
// ends: done, failed on a file, or ended by a signal, whose handler writes
// the lines held so far.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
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
    return RunScript(script, "together.txt", env);
  }
  // The console and standard error each in a file of its own.
  RunResult Apart(const std::vector<std::string>& env) {
    RunResult r = RunScript("\"$0\" FILES.TXT >console.txt 2>errors.txt", "console.txt", env);
    r.Err = ReadFile(root_ + "/errors.txt");
    return r;
  }
  RunResult RunScript(const std::string& script, const std::string& output, const std::vector<std::string>& env) {
    RunResult r = RunProgram("/bin/bash", {"-c", script, QUORVANE_BINARY}, root_, Environment(env));
    r.Out = ReadFile(root_ + "/" + output);
    return r;
  }
};

TEST_F(ConsoleFileTest, FileAndPipeGetTheLinesInOrderHoweverTheRunEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    int exitCode;
    // The progress line that comes before standard error's; none for a
    // signal, whose ending writes to the console only.
    const char* lastArea;
  };
  const std::string preload = "LD_PRELOAD=" FAILING_OPEN_LIBRARY;
  const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (const Case& c : {
           Case{"done, with a warning after the areas", {}, 0, "Area 599 of the board\r"},
           Case{"an area's .DIR file fails to open", {preload, asan, "FAILING_OPEN=13:A0590.DIR"}, 13, "Area 590 of the board\r"},
           Case{"ended by SIGTERM at an area", {preload, asan, "SIGNAL_ON_OPEN=15:A0590.DIR"}, 128 + SIGTERM, ""},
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
    // Standard error's lines come whole, at one place, after every console
    // line before them: the area's progress line, and its report on a
    // failure. (A signal's ending writes to the console only.)
    const RunResult apart = Apart(c.env);
    EXPECT_EQ(c.exitCode, apart.ExitCode);
    const auto at = static_cast<std::size_t>(
        std::mismatch(apart.Out.begin(), apart.Out.end(), filed.Out.begin(), filed.Out.end()).first - apart.Out.begin());
    EXPECT_EQ(apart.Out.substr(0, at) + apart.Err + apart.Out.substr(at), filed.Out);
    EXPECT_TRUE(at > 0 && (apart.Out[at - 1] == '\r' || apart.Out[at - 1] == '\n')) << apart.Out.substr(0, at);
    if (*c.lastArea != '\0') {
      EXPECT_FALSE(apart.Err.empty());
      EXPECT_NE(std::string::npos, apart.Out.substr(0, at).find(c.lastArea)) << apart.Out.substr(at > 400 ? at - 400 : 0, 400);
    }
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
