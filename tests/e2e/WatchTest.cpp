// --watch: after a first run the list follows the board, run by run, until
// a signal ends it with nothing left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Utilities, listed; Games, whose GAMES.DIR is not there yet.
const std::string kBoard = OneAreaTree() + R"(
[area]
Name = Games
FileName = GAMES
Path = C:\FILES\GAMES\
Dir = none
)";

// The same board after an upload to Utilities, with GAMES.DIR made.
const std::string kLater = OneAreaTree() + R"(
[file]
Name = NEWTOOL.ZIP
Description = Uploaded while the list was watched
Blocks = 4
Date = today

[area]
Name = Games
FileName = GAMES
Path = C:\FILES\GAMES\

[file]
Name = DOOM.ZIP
Description = A game
Blocks = 8
Date = today
)";

class WatchTest : public E2eTest {
 protected:
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // Waits up to `seconds` for `done`; false when it never came.
  static bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  bool ListHas(const std::string& name) { return ReadFile(Path("FILES.TXT")).find(name) != std::string::npos; }

  // The board writes a file again in place, as it adds a record: the same
  // file, from its start.
  void WriteInPlace(const std::string& name, const std::string& bytes) {
    const int fd = ::open(Path(name).c_str(), O_WRONLY);
    ASSERT_LE(0, fd) << name;
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::pwrite(fd, bytes.data(), bytes.size(), 0));
    ::close(fd);
  }
  // The board writes a file beside and renames it into place.
  void RenameIn(const std::string& name, const std::string& bytes) {
    fixtures::WriteFile(Path(name + ".new"), bytes);
    ASSERT_EQ(0, std::rename(Path(name + ".new").c_str(), Path(name).c_str()));
  }

  // The report lines of the watch on standard error.
  int WatchReports() {
    const std::string err = ReadFile(Path("err.txt"));
    int count = 0;
    for (std::size_t at = err.find("quorvane: watch: "); at != std::string::npos;
         at = err.find("quorvane: watch: ", at + 1))
      ++count;
    return count;
  }
};

TEST_F(WatchTest, TheListFollowsAnUploadAndARenamedDirFileUntilSigterm) {
  Build(kBoard);
  const std::string later = Path("later");
  fixtures::BuildTree(kLater, later, today_);
  const int console = ::open(Path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, console);
  int readEnd = -1;
  const pid_t pid = Start({"--watch=1", "FILES.TXT", "/D:7"}, readEnd, OnConsole(console));
  ::close(console);
  ASSERT_LT(0, pid);
  ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("PKTOOLS.ZIP"));
  EXPECT_FALSE(ListHas("NEWTOOL.ZIP"));

  // A .DIR file cut inside its header fails the run; the watch goes on.
  ASSERT_EQ(0, ::truncate(Path("BBS/DATA/UTILS.DIR").c_str(), 10));
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 2; }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("failed with exit code 100, the earlier list stays"))
      << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("PKTOOLS.ZIP"));

  // The board writes the file again in place, with an upload added: the
  // record after the last one and the header's count.
  WriteInPlace("BBS/DATA/UTILS.DIR", ReadFile(later + "/BBS/DATA/UTILS.DIR"));
  // Within the settle time and a margin for a busy machine.
  EXPECT_TRUE(WaitFor([&] { return ListHas("NEWTOOL.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));

  // A .DIR file written beside and renamed into place, for an area that
  // was skipped until now.
  RenameIn("BBS/DATA/GAMES.DIR", ReadFile(later + "/BBS/DATA/GAMES.DIR"));
  EXPECT_TRUE(WaitFor([&] { return ListHas("DOOM.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));

  // Its own list and temporary files do not wake it: after the settle time
  // there were exactly the four runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(4, WatchReports()) << ReadFile(Path("err.txt"));
  const std::string err = ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, err.find("quorvane: watch: the run after a change to " + root_ + "/BBS/DATA/UTILS.DIR"))
      << err;
  EXPECT_NE(std::string::npos, err.find("/BBS/DATA/GAMES.DIR: the list was written")) << err;

  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "--watch did not end on SIGTERM";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("BBS/DATA"));
}

TEST_F(WatchTest, TheReportCountsTheFilesAndFoldersItWatches) {
  // A board whose data files and .DIR file all lie in its home folder.
  Build("\n[bbs]\nHome = C:\\BBS\\\nDataPath = C:\\BBS\\\n\n[area]\nName = Utilities\nFileName = UTILS\n"
        "Path = C:\\BBS\\\n");
  int readEnd = -1;
  const pid_t pid = Start({"--watch=1", "FILES.TXT"}, readEnd);
  ASSERT_LT(0, pid);
  const bool reported = WaitFor([&] { return WatchReports() == 1; }, 10);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(reported) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find(" files in 1 folder\n")) << ReadFile(Path("err.txt"));
}

TEST_F(WatchTest, EveryFileTheRunReadsWakesItAndNoOtherDoes) {
  Build(OneAreaWithListFiles());
  fixtures::WriteFile(Path("dosbox.conf"), "[autoexec]\nmount c " + root_ + "\n");
  const int console = ::open(Path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, console);
  int readEnd = -1;
  // No settle time: each change is listed at once.
  const pid_t pid = Start({"--watch=0", "FILES.TXT", "/I:INC.TXT", "/X:EXC.TXT", "/H:HEAD.TXT"}, readEnd,
                          StartOptions{false, {}, console, {"QUORVANE_EMULATOR_CONF=" + Path("dosbox.conf")}});
  ::close(console);
  ASSERT_LT(0, pid);
  ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));

  // A file of the board's folders that no run reads, then one that a run
  // reads: only the second makes a run, which names it.
  int runs = 1;
  for (const char* read : {"INC.TXT", "EXC.TXT", "HEAD.TXT", "dosbox.conf", "BBS/STATUS.DAT", "BBS/DATA/UPLOADS.DAT",
                           "BBS/DATA/VERBOSE.DAT", "BBS/DATA/UTILS.DIR"}) {
    SCOPED_TRACE(read);
    const std::string file = Path(read);
    const std::string folder = file.substr(0, file.rfind('/'));
    fixtures::WriteFile(folder + "/NOTREAD.DAT", "not a file of the run");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_LE(0, fd);
    ::close(fd);  // opened for writing and closed: the board saved it
    ++runs;
    EXPECT_TRUE(WaitFor([&] { return WatchReports() == runs; }, 10)) << ReadFile(Path("err.txt"));
    const std::string err = ReadFile(Path("err.txt"));
    EXPECT_NE(std::string::npos, err.find("a change to " + file + ":")) << err;
    EXPECT_EQ(std::string::npos, err.find("NOTREAD.DAT")) << err;
  }
  // The area's own folder, which did not exist: its making, then the .DIR
  // file in it.
  for (const char* folder : {"FILES", "FILES/UTILS"}) {
    ASSERT_EQ(0, ::mkdir(Path(folder).c_str(), 0755));
    ++runs;
    EXPECT_TRUE(WaitFor([&] { return WatchReports() == runs; }, 10)) << ReadFile(Path("err.txt"));
  }
  // Moved in whole, so that it is one change (with no settle time, a file
  // written piece by piece may give a run per piece).
  fixtures::WriteFile(Path("utils.new"), ReadFile(Path("BBS/DATA/UTILS.DIR")));
  ASSERT_EQ(0, std::rename(Path("utils.new").c_str(), Path("FILES/UTILS/utils.dir").c_str()));
  ++runs;
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == runs; }, 10)) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("a change to " + Path("FILES/UTILS/utils.dir") + ":"));

  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(runs, WatchReports());
}

// An area whose .DIR file the board keeps under the name DOS stored,
// UTILITIE.DIR for UTILITIES: written in place, and written beside and
// renamed in, under that name, each change wakes a run.
TEST_F(WatchTest, DirFileKeptUnderItsDosStoredNameWakesIt) {
  const auto board = [](const std::string& files) {
    return std::string(kBbsSection) + "[area]\nName = Utilities\nFileName = UTILITIES\n" + files;
  };
  const std::string first = "[file]\nName = PKTOOLS.ZIP\nDescription = Archive helpers\nBlocks = 10\nDate = today-30\n";
  const std::string second = first + "[file]\nName = NEWTOOL.ZIP\nDescription = Written in place\nBlocks = 4\nDate = today\n";
  const std::string third = second + "[file]\nName = RENAMED.ZIP\nDescription = Renamed in\nBlocks = 2\nDate = today\n";
  Build(board(first));
  ASSERT_EQ(0, std::rename(Path("BBS/DATA/UTILITIES.DIR").c_str(), Path("BBS/DATA/UTILITIE.DIR").c_str()));
  const std::string later = Path("later"), latest = Path("latest");
  fixtures::BuildTree(board(second), later, today_);
  fixtures::BuildTree(board(third), latest, today_);
  const int console = ::open(Path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, console);
  int readEnd = -1;
  const pid_t pid = Start({"--watch=1", "FILES.TXT"}, readEnd, OnConsole(console));
  ::close(console);
  ASSERT_LT(0, pid);
  struct Ender {
    pid_t Pid;
    ~Ender() {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  } ender{pid};
  ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("PKTOOLS.ZIP"));

  WriteInPlace("BBS/DATA/UTILITIE.DIR", ReadFile(later + "/BBS/DATA/UTILITIES.DIR"));
  EXPECT_TRUE(WaitFor([&] { return ListHas("NEWTOOL.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));

  RenameIn("BBS/DATA/UTILITIE.DIR", ReadFile(latest + "/BBS/DATA/UTILITIES.DIR"));
  EXPECT_TRUE(WaitFor([&] { return ListHas("RENAMED.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("a change to " + Path("BBS/DATA/UTILITIE.DIR") + ":"))
      << ReadFile(Path("err.txt"));
}

// A typed argument's warning (a character CP437 lacks) fails every run
// under --strict, as it fails a run without --watch.
TEST_F(WatchTest, StrictFailsEachRunOnTheWarningOfATypedArgument) {
  Build(OneAreaTree());
  fixtures::WriteFile(Path("FILES.TXT"), "An earlier list.\r\n");
  const int console = ::open(Path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, console);
  int readEnd = -1;
  const pid_t pid = Start({"--strict", "--watch=0", "FILES.TXT", "/T\"\xE2\x82\xAC uro\""}, readEnd, OnConsole(console));
  ::close(console);
  ASSERT_LT(0, pid);
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));
  // The board saves STATUS.DAT. With no settle time there may be a run per
  // piece, and one that meets the file cut short fails for that: wait for a
  // run after the change that met the warning.
  fixtures::WriteFile(Path("BBS/STATUS.DAT"), ReadFile(Path("BBS/STATUS.DAT")));
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string err = ReadFile(Path("err.txt"));
        const std::size_t change = err.find("a change to");
        return change != std::string::npos && err.find(": failed with exit code 3", change) != std::string::npos;
      },
      10))
      << ReadFile(Path("err.txt"));
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  int status = 0;
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10));
  const std::string err = ReadFile(Path("err.txt"));
  const std::string warning = "quorvane: warning: argument '/T\"\xE2\x82\xAC uro\"': 1 character that code page 437 lacks";
  const std::size_t first = err.find(warning);
  ASSERT_NE(std::string::npos, first) << err;
  EXPECT_NE(std::string::npos, err.find(warning, first + 1)) << "the second run's own warning\n" << err;
  EXPECT_NE(std::string::npos, err.find("the first run: failed with exit code 3, the earlier list stays")) << err;
  EXPECT_NE(std::string::npos, err.find(": failed with exit code 3", err.find("a change to"))) << err;
  EXPECT_EQ("An earlier list.\r\n", ReadFile(Path("FILES.TXT")));
}

TEST_F(WatchTest, AnOutputNamedAsAFileTheRunReadsIsRefusedBeforeWatching) {
  // Each run would write the output, its write would wake the watch, and
  // the next run would read it: the watch refuses to start, whether the
  // file named is there or not.
  Build(OneAreaWithListFiles());
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"--watch=1", "--utf8", "EXCL.TXT", "FILES.TXT", "/X:EXCL.TXT"}, "EXCL.TXT"},
      {{"--watch=1", "--html", "inc.txt", "FILES.TXT", "/I:INC.TXT"}, "inc.txt"},
      {{"--watch=1", "NEWHEAD.TXT", "/H:NEWHEAD.TXT"}, "NEWHEAD.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    int readEnd = -1;
    const pid_t pid = Start(c.args, readEnd);
    ASSERT_LT(0, pid);
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(readEnd);
    const std::string err = ReadFile(Path("err.txt"));
    ASSERT_TRUE(ended) << "the watch went on\n" << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(std::string::npos, err.find("quorvane: watch: " + c.output + " would be ")) << err;
    EXPECT_FALSE(PathExists(Path("FILES.TXT")));
    EXPECT_FALSE(PathExists(Path("EXCL.TXT")));
    EXPECT_FALSE(PathExists(Path("NEWHEAD.TXT")));
  }
}

TEST_F(WatchTest, RefusedSettleTimes) {
  Build(OneAreaTree());
  struct Case {
    std::vector<std::string> Args;
    std::string Says;
  } cases[] = {
      {{"--watch=soon", "FILES.TXT"}, "quorvane: --watch=soon: the settle time is a whole number of seconds"},
      {{"--watch=86401", "FILES.TXT"}, "quorvane: --watch=86401: the settle time"},
      {{"--watch=-1", "FILES.TXT"}, "quorvane: --watch=-1: the settle time"},
      {{"--watch", "--check", "FILES.TXT"}, "quorvane: --watch lists again and again; --check writes nothing"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.Args);
    EXPECT_EQ(2, result.ExitCode) << c.Args[0];
    EXPECT_NE(std::string::npos, result.Err.find(c.Says)) << result.Err;
    EXPECT_FALSE(PathExists(Path("FILES.TXT")));
  }
}

}  // namespace
}  // namespace e2e
