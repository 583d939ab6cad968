// The console as a person sees it: the sample BBS listed in a real
// terminal (a detached tmux pane), whose screen is captured with its
// colours, and the raw CP437 console of a locale that is not UTF-8.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

// The first tmux on PATH or in /usr/bin; empty when there is none.
std::string FindTmux() {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/bin:/bin";
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string candidate = path.substr(start, end - start) + "/tmux";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// What the shell in the pane prints once the tool has ended; its colour
// shows whether the tool reset the console.
constexpr std::string_view kAfterRun = "[after the run]";

class ConsoleTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    const std::string sample = ReadFile(QUORVANE_SOURCE_DIR "/sample/bbs.txt");
    ASSERT_FALSE(sample.empty());
    Build(sample);
  }

  // Lists the sample BBS in a 100x30 tmux pane with `env` added to the
  // tool's environment, and gives the pane's screen with ESC shown as
  // "\e" and without its empty lines at the bottom. `exitCode` gets the
  // tool's exit code.
  std::string CaptureRun(const std::string& tmux, const std::vector<std::string>& env, int& exitCode,
                         const std::vector<std::string>& programArgs = {"FILES.TXT"}) {
    std::string command = "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TERM=tmux-256color 'BBS=" + tree_.BbsHome +
                          "' QUORVANE_DRIVE_C='" + tree_.Root + "'";
    for (const std::string& e : env) command += " '" + e + "'";
    command += " '" QUORVANE_BINARY "'";
    for (const std::string& arg : programArgs) command += " '" + arg + "'";
    // The pane stays open after the run for the capture; should the test
    // die before it ends the server, the pane closes by itself soon.
    const std::string script = "cd '" + root_ + "' || exit\n" + command + "\necho $? > status\nprintf '%s\\n' '" +
                               std::string(kAfterRun) + "'\nexec sleep 120\n";
    WriteFixtureFile("pane.sh", script);

    // A server of our own, started without the user's configuration and
    // outside any tmux the tests may run in. The server outlives the
    // command that starts it and keeps the descriptors it was given, so
    // tmux runs from a shell of its own with its output in a file.
    static int runs = 0;
    const std::string socket = "quorvane-console-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
    const std::string output = root_ + "/tmux.out";
    const auto runTmux = [&](const std::vector<std::string>& args) {
      std::string line = "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TERM=xterm-256color SHELL=/bin/sh HOME='" + root_ +
                         "' '" + tmux + "' -L " + socket + " -f /dev/null";
      for (const std::string& arg : args) line += " '" + arg + "'";
      line += " </dev/null >'" + output + "' 2>&1";
      const int status = std::system(line.c_str());
      return std::pair{status, ReadFile(output)};
    };
    const auto [started, startError] =
        runTmux({"new-session", "-d", "-x", "100", "-y", "30", "-s", "run", "-c", root_, "/bin/sh " + root_ + "/pane.sh"});
    EXPECT_EQ(0, started) << startError;

    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      screen = runTmux({"capture-pane", "-p", "-e", "-t", "run"}).second;
      if (screen.find(kAfterRun) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    runTmux({"kill-server"});
    EXPECT_NE(std::string::npos, screen.find(kAfterRun)) << "the run did not end in time:\n" << screen;

    const std::string status = ReadFile(root_ + "/status");
    exitCode = status.empty() ? -1 : std::atoi(status.c_str());
    while (!screen.empty() && screen.back() == '\n') screen.pop_back();
    return Replace(screen, "\x1b", "\\e") + "\n";
  }

  void WriteFixtureFile(const std::string& name, const std::string& text) {
    fixtures::WriteFile(root_ + "/" + name, text);
  }
};

TEST_F(ConsoleTest, TerminalShowsColoursAndRewritesTheProgressLine) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* Name;
    std::vector<std::string> Env;
    std::string Screen;
  };
  // The progress lines of the three areas were each written over the one
  // before and cleared by the closing line: none is left on the screen.
  const Case cases[] = {
      {"colours",
       {},
       "\n"
       "\\e[93mQUORVANE v3.00\\e[95m ∙ Compiled March 21st, 1993 ∙ \\e[96mMaster File Generator\n"
       "\\e[36mQUORVANE is made by the QUORVANE developers; free for every sysop.\n"
       "\n"
       "■ Creating file listing \"FILES.TXT\".\n"
       "■ QUORVANE v3.00; Done.\n"
       "{summary}"
       "\\e[39m[after the run]\n"},
      {"NO_COLOR=1",
       {"NO_COLOR=1"},
       "\n"
       "QUORVANE v3.00 ∙ Compiled March 21st, 1993 ∙ Master File Generator\n"
       "QUORVANE is made by the QUORVANE developers; free for every sysop.\n"
       "\n"
       "■ Creating file listing \"FILES.TXT\".\n"
       "■ QUORVANE v3.00; Done.\n"
       "{summary}"
       "[after the run]\n"},
      {"an empty NO_COLOR",
       {"NO_COLOR="},
       "\n"
       "\\e[93mQUORVANE v3.00\\e[95m ∙ Compiled March 21st, 1993 ∙ \\e[96mMaster File Generator\n"
       "\\e[36mQUORVANE is made by the QUORVANE developers; free for every sysop.\n"
       "\n"
       "■ Creating file listing \"FILES.TXT\".\n"
       "■ QUORVANE v3.00; Done.\n"
       "{summary}"
       "\\e[39m[after the run]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int exitCode = -1;
    // After Done, a terminal gets the summary of the run.
    std::string screen = c.Screen;
    screen.replace(screen.find("{summary}"), 9, "  6 files in 3 areas, 3,033 bytes of list: " + root_ + "/FILES.TXT\n");
    EXPECT_EQ(screen, CaptureRun(tmux, c.Env, exitCode));
    EXPECT_EQ(0, exitCode);
  }
}

// The board's last area has a name longer than the closing line, so its
// progress line shows whether the closing message cleared the line first.
TEST_F(ConsoleTest, ClosingLineLeavesNothingOfALongerProgressLine) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  Build(std::string(kBbsSection) +
        "\n[area]\nName = Uploads Waiting For Testing\nFileName = WAITING\nPath = C:\\FILES\\WAITING\\\n"
        "\n[file]\nName = NEW.ZIP\nDescription = New\nBlocks = 1\nDate = today\n");
  struct Case {
    const char* Name;
    std::vector<std::string> Env;
    std::string Screen;
  };
  const Case cases[] = {
      {"colours",
       {},
       "\n"
       "\\e[93mQUORVANE v3.00\\e[95m ∙ Compiled March 21st, 1993 ∙ \\e[96mMaster File Generator\n"
       "\\e[36mQUORVANE is made by the QUORVANE developers; free for every sysop.\n"
       "\n"
       "■ Creating file listing \"FILES.TXT\".\n"
       "■ QUORVANE v3.00; Done.\n"
       "{summary}"
       "\\e[39m[after the run]\n"},
      // No colours, but the line is cleared all the same.
      {"NO_COLOR=1",
       {"NO_COLOR=1"},
       "\n"
       "QUORVANE v3.00 ∙ Compiled March 21st, 1993 ∙ Master File Generator\n"
       "QUORVANE is made by the QUORVANE developers; free for every sysop.\n"
       "\n"
       "■ Creating file listing \"FILES.TXT\".\n"
       "■ QUORVANE v3.00; Done.\n"
       "{summary}"
       "[after the run]\n"},
      // Not a single escape sequence: the closing line is padded with
      // blanks over the longer progress line.
      {"TERM=dumb",
       {"TERM=dumb"},
       "\n"
       "QUORVANE v3.00 ∙ Compiled March 21st, 1993 ∙ Master File Generator\n"
       "QUORVANE is made by the QUORVANE developers; free for every sysop.\n"
       "\n"
       "■ Creating file listing \"FILES.TXT\".\n"
       "■ QUORVANE v3.00; Done.\n"
       "{summary}"
       "[after the run]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int exitCode = -1;
    std::string screen = c.Screen;
    screen.replace(screen.find("{summary}"), 9, "  1 file in 1 area, 1,200 bytes of list: " + root_ + "/FILES.TXT\n");
    EXPECT_EQ(screen, CaptureRun(tmux, c.Env, exitCode));
    EXPECT_EQ(0, exitCode);
  }
}

TEST_F(ConsoleTest, LocaleWithoutUtf8GetsRawCp437) {
  const RunResult r = Run({"FILES.TXT"}, {"LC_ALL=C"});
  EXPECT_EQ(0, r.ExitCode);
  // Not a terminal either: no escape sequences, and each progress line ends
  // with a bare CR for the next one to overwrite.
  EXPECT_EQ(
      "\n"
      "QUORVANE v3.00 \xF9 Compiled March 21st, 1993 \xF9 Master File Generator\n"
      "QUORVANE is made by the QUORVANE developers; free for every sysop.\n"
      "\n"
      "\xFE Creating file listing \"FILES.TXT\".\n"
      "   \xC0 Utilities & Tools\r"
      "   \xC0 Games & Fun\r"
      "   \xC0 Text Files\r"
      "\xFE QUORVANE v3.00; Done.\n",
      r.Out);
}

TEST_F(ConsoleTest, ControlBytesInDataCannotDriveTheTerminal) {
  const std::string tmux = FindTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  // An area name that would clear the screen and set the window's title.
  // Under TERM=dumb nothing clears the line, and --check ends the last
  // progress line with a line end, so it stays to show how the name was
  // written; the check's summary follows on lines of its own.
  Build(std::string(kBbsSection) +
        "\n[area]\nName = \"0123456789012345678\\x1b[2J\\x1b]0;X\\x07\"\nFileName = UTILS\nPath = C:\\FILES\\\n"
        "\n[file]\nName = A.ZIP\nDescription = A file\nBlocks = 1\nDate = today-30\n");
  int exitCode = -1;
  const std::string screen = CaptureRun(tmux, {"TERM=dumb"}, exitCode, {"--check", "FILES.TXT"});
  EXPECT_EQ(0, exitCode);
  EXPECT_NE(std::string::npos, screen.find("\n"
                                           "   └ 0123456789012345678←[2J←]0;X•  (area 1 of 1)\n"
                                           "quorvane: check: 1 of 1 areas would be listed;"))
      << screen;
  EXPECT_TRUE(EndsWith(screen, "quorvane: check: 0 warnings; nothing was written\n[after the run]\n")) << screen;
}

}  // namespace
}  // namespace e2e
