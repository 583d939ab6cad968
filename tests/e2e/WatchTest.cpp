// --watch: after a first run the list follows the board, run by run, until
// a signal ends it with nothing left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

// The board after an upload to Utilities, and nothing else.
const std::string kUpload = OneAreaTree() + R"(
[file]
Name = NEWTOOL.ZIP
Description = Uploaded while the list was watched
Blocks = 4
Date = today
)";

// The same board with an area added, Games, and its GAMES.DIR.
const std::string kLater = kUpload + R"(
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

  // Starts the watch with its console in console.txt. However the test
  // ends, a failed check included, the watch is ended in TearDown.
  pid_t StartWatch(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    const int console = ::open(Path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0) return -1;
    int readEnd = -1;
    const pid_t pid = Start(args, readEnd, StartOptions{false, {}, console, std::move(env)});
    ::close(console);
    if (pid > 0) watching_.push_back(pid);
    return pid;
  }

  // Ends the watch with `sig`; its wait status, or -1 when it did not end
  // within 10 s (it is then killed).
  int EndWatch(pid_t pid, int sig) {
    std::erase(watching_, pid);
    ::kill(pid, sig);
    int status = 0;
    if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10)) return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }

  void TearDown() override {
    for (const pid_t pid : std::vector<pid_t>(watching_)) EndWatch(pid, SIGTERM);
    E2eTest::TearDown();
  }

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

  std::vector<pid_t> watching_;
};

TEST_F(WatchTest, TheListFollowsAnUploadAndARenamedDirFileUntilSigterm) {
  Build(OneAreaTree());
  const std::string later = Path("later");
  fixtures::BuildTree(kLater, later, today_);
  const pid_t pid = StartWatch({"--watch=1", "FILES.TXT", "/D:7"});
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
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 3; }, 1 + 9)) << ReadFile(Path("err.txt"));

  // A new area whose .DIR file is not there yet: the run warns that it is
  // skipped, and as under --strict the list is not replaced by one that
  // silently lacks it.
  RenameIn("BBS/DATA/UPLOADS.DAT", ReadFile(later + "/BBS/DATA/UPLOADS.DAT"));
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 4; }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("area 1 \"Games\" is skipped"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("/BBS/DATA/UPLOADS.DAT: failed with exit code 3"))
      << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("NEWTOOL.ZIP"));

  // Its .DIR file written beside and renamed into place.
  RenameIn("BBS/DATA/GAMES.DIR", ReadFile(later + "/BBS/DATA/GAMES.DIR"));
  EXPECT_TRUE(WaitFor([&] { return ListHas("DOOM.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));

  // Its own list and temporary files do not wake it: after the settle time
  // there were exactly the five runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(5, WatchReports()) << ReadFile(Path("err.txt"));
  const std::string err = ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, err.find("quorvane: watch: the run after a change to " + root_ + "/BBS/DATA/UTILS.DIR"))
      << err;
  EXPECT_NE(std::string::npos, err.find("/BBS/DATA/GAMES.DIR: the list was written")) << err;

  const int status = EndWatch(pid, SIGTERM);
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
  // No settle time: each change is listed at once.
  const pid_t pid = StartWatch({"--watch=0", "FILES.TXT", "/I:INC.TXT", "/X:EXC.TXT", "/H:HEAD.TXT"},
                               {"QUORVANE_EMULATOR_CONF=" + Path("dosbox.conf")});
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

  const int status = EndWatch(pid, SIGINT);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(runs, WatchReports());
}

// A sync job puts a new copy of the data in place by swapping a symbolic
// link: the watch follows the new copy, and later uploads into it.
TEST_F(WatchTest, ASymbolicLinkSwappedOnTheWayIsFollowed) {
  Build(OneAreaTree());
  const std::string later = Path("later");
  fixtures::BuildTree(kUpload, later, today_);
  std::filesystem::rename(Path("BBS/DATA"), Path("BBS/DATA.v1"));
  ASSERT_EQ(0, ::symlink("DATA.v1", Path("BBS/DATA").c_str()));
  std::filesystem::copy(Path("BBS/DATA.v1"), Path("BBS/DATA.v2"));
  const pid_t pid = StartWatch({"--watch=1", "FILES.TXT", "/D:7"});
  ASSERT_LT(0, pid);
  ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("PKTOOLS.ZIP"));

  // ln -s DATA.v2 DATA.new && mv -T DATA.new DATA
  ASSERT_EQ(0, ::symlink("DATA.v2", Path("BBS/DATA.new").c_str()));
  ASSERT_EQ(0, std::rename(Path("BBS/DATA.new").c_str(), Path("BBS/DATA").c_str()));
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 2; }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("a change to " + Path("BBS/DATA") + ":"))
      << ReadFile(Path("err.txt"));
  // An upload into the new copy, and none into the old one.
  fixtures::WriteFile(Path("BBS/DATA.v1/UTILS.DIR"), ReadFile(later + "/BBS/DATA/UTILS.DIR"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(2, WatchReports()) << ReadFile(Path("err.txt"));
  RenameIn("BBS/DATA.v2/UTILS.DIR", ReadFile(later + "/BBS/DATA/UTILS.DIR"));
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 3; }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("NEWTOOL.ZIP"));
}

// A file written every 0.4 s for 3 s, as a board saves an upload's record
// piece by piece, gives one run, once the writes are over; a board that is
// never quiet for the settle time gets its run all the same, 12 settle
// times after the first change.
TEST_F(WatchTest, OneRunAfterABurstOfWritesAndARunOnABoardThatIsNeverQuiet) {
  Build(OneAreaTree());
  const std::string later = Path("later");
  fixtures::BuildTree(kUpload, later, today_);
  const std::string before = ReadFile(Path("BBS/DATA/UTILS.DIR"));
  const std::string upload = ReadFile(later + "/BBS/DATA/UTILS.DIR");
  const pid_t pid = StartWatch({"--watch=1", "FILES.TXT"});
  ASSERT_LT(0, pid);
  ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));

  // The last write holds the upload, the ones before it the file as it was.
  for (int write = 0; write < 8; ++write) {
    fixtures::WriteFile(Path("BBS/DATA/UTILS.DIR"), write == 7 ? upload : before);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  EXPECT_EQ(1, WatchReports()) << "a run before the writes were over\n" << ReadFile(Path("err.txt"));
  EXPECT_TRUE(WaitFor([&] { return WatchReports() == 2; }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("NEWTOOL.ZIP"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(2, WatchReports()) << ReadFile(Path("err.txt"));

  // The download count rewritten every 0.3 s, on and on.
  const auto start = std::chrono::steady_clock::now();
  while (WatchReports() == 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(12 + 10)) {
    fixtures::WriteFile(Path("BBS/DATA/UTILS.DIR"), upload);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(3, WatchReports()) << ReadFile(Path("err.txt"));
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(12 + 10));
  const std::string err = ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, err.find("UTILS.DIR (never quiet for 1 s in 12 s): the list was written")) << err;
}

// A run that ends any way at all, a fault of its own included, or that
// cannot even start (no process is left for it), is reported, and the watch
// goes on with the next change.
TEST_F(WatchTest, ARunThatFaultsOrCannotStartIsReportedAndTheWatchGoesOn) {
  const struct {
    std::string Env;
    std::string Says;
  } cases[] = {
      // SIGILL at the open of VERBOSE.DAT, which only a run opens.
      {"SIGNAL_ON_OPEN=4:VERBOSE.DAT", "the first run: ended by signal 4 (Illegal instruction), the earlier list stays"},
      {"FAILING_FORK=11",
       "the first run: cannot start: a process for the run: Resource temporarily unavailable, the earlier list stays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Env);
    Build(OneAreaTree());
    const pid_t pid =
        StartWatch({"--watch=0", "FILES.TXT"}, {"LD_PRELOAD=" FAILING_OPEN_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0", c.Env});
    ASSERT_LT(0, pid);
    ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));
    EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find(c.Says)) << ReadFile(Path("err.txt"));
    RenameIn("BBS/DATA/UTILS.DIR", ReadFile(Path("BBS/DATA/UTILS.DIR")));
    EXPECT_TRUE(WaitFor([&] { return WatchReports() == 2; }, 10)) << ReadFile(Path("err.txt"));
    EXPECT_EQ(0, ::waitpid(pid, nullptr, WNOHANG)) << "the watch ended with its run";
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
    EXPECT_TRUE(WIFSIGNALED(EndWatch(pid, SIGTERM)));
  }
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
  const pid_t pid = StartWatch({"--watch=1", "FILES.TXT"});
  ASSERT_LT(0, pid);
  ASSERT_TRUE(WaitFor([&] { return WatchReports() == 1; }, 10)) << ReadFile(Path("err.txt"));
  EXPECT_TRUE(ListHas("PKTOOLS.ZIP"));

  WriteInPlace("BBS/DATA/UTILITIE.DIR", ReadFile(later + "/BBS/DATA/UTILITIES.DIR"));
  EXPECT_TRUE(WaitFor([&] { return ListHas("NEWTOOL.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));

  RenameIn("BBS/DATA/UTILITIE.DIR", ReadFile(latest + "/BBS/DATA/UTILITIES.DIR"));
  EXPECT_TRUE(WaitFor([&] { return ListHas("RENAMED.ZIP"); }, 1 + 9)) << ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, ReadFile(Path("err.txt")).find("a change to " + Path("BBS/DATA/UTILITIE.DIR") + ":"))
      << ReadFile(Path("err.txt"));
}

// A typed argument's warning (a character CP437 lacks) fails every run, as
// --strict fails a run without --watch, and the earlier list stays.
TEST_F(WatchTest, AWarningFailsEachRunAsUnderStrict) {
  Build(OneAreaTree());
  fixtures::WriteFile(Path("FILES.TXT"), "An earlier list.\r\n");
  const pid_t pid = StartWatch({"--watch=0", "FILES.TXT", "/T\"\xE2\x82\xAC uro\""});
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
  EndWatch(pid, SIGTERM);
  const std::string err = ReadFile(Path("err.txt"));
  const std::string warning = "quorvane: warning: argument '/T\"\xE2\x82\xAC uro\"': 1 character that code page 437 lacks";
  const std::size_t first = err.find(warning);
  ASSERT_NE(std::string::npos, first) << err;
  EXPECT_NE(std::string::npos, err.find(warning, first + 1)) << "the second run's own warning\n" << err;
  EXPECT_NE(std::string::npos, err.find("the first run: failed with exit code 3 (the watch counts a warning as "
                                        "--strict does), the earlier list stays"))
      << err;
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
    const pid_t pid = StartWatch(c.args);
    ASSERT_LT(0, pid);
    int status = 0;
    // One that went on is ended by TearDown.
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10);
    if (ended) std::erase(watching_, pid);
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
