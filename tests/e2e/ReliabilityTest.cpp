// The list is replaced only whole, never in place of a file the run reads,
// and no failure, signal or closed pipe leaves a half list or a temporary
// file behind.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

const std::string kOneArea = OneAreaWithListFiles();

const std::string kEarlier = "An earlier list, byte for byte.\r\n";

constexpr uid_t kNobody = 65534;

class ReliabilityTest : public E2eTest {
 protected:
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // The temporary lists left in `folder` (below the scratch folder).
  void PutEarlierList(const std::string& name = "FILES.TXT") { fixtures::WriteFile(Path(name), kEarlier); }

  // The program as user nobody can run it: a copy in the scratch folder,
  // since the build folder may lie below a private one (a root user's home).
  // Empty, with the test skipped, when nobody cannot reach even the copy.
  std::string BinaryForNobody() {
    const std::string copy = Path("bin/quorvane");
    std::error_code ec;
    std::filesystem::create_directories(Path("bin"), ec);
    std::filesystem::copy_file(QUORVANE_BINARY, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || ::chmod(Path("bin").c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) return std::string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
      ::_exit(::access(copy.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? copy : std::string();
  }

  // Runs `binary` as user `uid` and group `gid`, as Run does otherwise.
  RunResult RunAs(const std::string& binary, uid_t uid, gid_t gid, const std::vector<std::string>& args,
                  const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> argStore{binary};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv = CStringArray(argStore);
    std::vector<std::string> envStore = Environment(extraEnv);
    std::vector<char*> envp = CStringArray(envStore);
    int out[2];
    RunResult result;
    if (::pipe(out) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only calls that are safe after fork in a threaded process.
      ::dup2(out[1], 1);
      ::close(out[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      if (::chdir(root_.c_str()) != 0) ::_exit(126);
      if (uid != ::getuid() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      ::execve(binary.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.Out.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

  // Waits up to ten seconds for `done`; false when it never came.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The wait status of `pid`, killing it when it does not end in time.
  static int Reap(pid_t pid) {
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
    }
    return status;
  }

  // A board of 1600 areas whose progress lines overfill any pipe, so that a
  // program whose console is not read stops at a console write while its
  // temporary list exists.
  void BuildLongRun(int areas = 1600) {
    Build(kOneArea);
    std::string uploads;
    for (int i = 0; i < areas; ++i)
      uploads += fixtures::EncodeArea("An area with a name forty characters long", "NODIR", "C:\\NONE\\", 0);
    fixtures::WriteFile(Path("BBS/DATA/UPLOADS.DAT"), uploads);
  }
};

TEST_F(ReliabilityTest, CompleteRunReplacesTheEarlierListAndLeavesNoTemporaryFile) {
  Build(kOneArea);
  PutEarlierList();
  ASSERT_EQ(0, ::chmod(Path("FILES.TXT").c_str(), 0640));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  EXPECT_NE(std::string::npos, List().find(" PKTOOLS.ZIP 1280    ")) << List();
  struct stat st;
  ASSERT_EQ(0, ::stat(Path("FILES.TXT").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777) << "the old list's permission bits";
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, NewListGetsTheUsualPermissions) {
  Build(kOneArea);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  struct stat st;
  ASSERT_EQ(0, ::stat(Path("FILES.TXT").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);
}

TEST_F(ReliabilityTest, ListThroughASymbolicLinkReplacesTheFileItNames) {
  Build(kOneArea);
  ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
  PutEarlierList("www/FILES.TXT");
  ASSERT_EQ(0, ::symlink("www/FILES.TXT", Path("LINK.TXT").c_str()));
  const RunResult r = Run({"LINK.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  struct stat st;
  ASSERT_EQ(0, ::lstat(Path("LINK.TXT").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(std::string::npos, List("www/FILES.TXT").find("PKTOOLS.ZIP"));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("www"));
}

TEST_F(ReliabilityTest, FailedRunsLeaveTheEarlierListAsItWas) {
  struct Case {
    const char* what;
    std::string description;  // added to kOneArea
    std::vector<std::string> args;
    int exitCode;
    std::string lastLine;
  };
  const Case cases[] = {
      {"a .DIR file shorter than its header",
       "[area]\nName = Broken\nFileName = BROKEN\nDirBytes = 100\n",
       {"FILES.TXT"},
       100,
       "■ I/O error 100 reading C:\\BBS\\DATA\\BROKEN.DIR (read past end of file).\n"},
      {"a .DIR file only in the place the flags do not choose",
       "[area]\nName = Elsewhere\nFileName = ELSEWH\nPath = C:\\FILES\\ELSE\\\nFlags = 4\nDir = data\n",
       {"FILES.TXT"},
       202,
       "■ I/O error 202 opening C:\\FILES\\ELSE\\ELSEWH.DIR (No such file or directory).\n"},
      {"a header name that finds a file but opens none",
       "",
       {"FILES.TXT", "/H:*.TXT"},
       202,
       "■ I/O error 202 opening *.TXT (No such file or directory).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(std::string(kOneArea) + c.description);
    PutEarlierList();
    const RunResult r = Run(c.args);
    EXPECT_EQ(c.exitCode, r.ExitCode);
    ASSERT_GE(r.Out.size(), c.lastLine.size()) << r.Out;
    EXPECT_EQ(c.lastLine, r.Out.substr(r.Out.size() - c.lastLine.size())) << r.Out;
    EXPECT_EQ(std::string::npos, r.Out.find("Done")) << r.Out;
    EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
  }
}

TEST_F(ReliabilityTest, FileSizeLimitIsAWriteFailureThatKeepsTheEarlierList) {
  // ulimit -f counts 512-byte blocks: the statistics alone pass one block.
  Build(kOneArea);
  PutEarlierList();
  const RunResult r = RunProgram("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", QUORVANE_BINARY, "FILES.TXT"},
                                 root_, Environment());
  EXPECT_EQ(101, r.ExitCode) << r.Out << r.Err;
  EXPECT_NE(std::string::npos, r.Out.find("■ I/O error 101 writing FILES.TXT (File too large).\n")) << r.Out;
  EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, DevicesAndFifosAreWrittenDirectly) {
  Build(kOneArea);
  const RunResult plain = Run({"FILES.TXT"});
  ASSERT_EQ(0, plain.ExitCode);
  const std::string expected = ReadFile(Path("FILES.TXT"));

  const RunResult devNull = Run({"/dev/null"});
  EXPECT_EQ(0, devNull.ExitCode) << devNull.Out;
  struct stat st;
  ASSERT_EQ(0, ::stat("/dev/null", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null must stay a device";

  ASSERT_EQ(0, ::mkfifo(Path("PIPE.TXT").c_str(), 0644));
  std::string fromFifo;
  std::thread reader([&] {
    const int fd = ::open(Path("PIPE.TXT").c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) fromFifo.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const RunResult fifo = Run({"PIPE.TXT"});
  reader.join();
  EXPECT_EQ(0, fifo.ExitCode) << fifo.Out;
  EXPECT_EQ(expected, fromFifo);
  ASSERT_EQ(0, ::lstat(Path("PIPE.TXT").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, CreationFailuresEndWithTwo) {
  Build(kOneArea);
  ASSERT_EQ(0, ::mkdir(Path("OUT").c_str(), 0755));
  fixtures::WriteFile(Path("PLAIN"), "a file, not a folder");
  for (const char* name : {"nowhere/files.txt", "OUT", "OUT/", "PLAIN/files.txt"}) {
    SCOPED_TRACE(name);
    const RunResult r = Run({name, "/S"});
    EXPECT_EQ(2, r.ExitCode);
    std::string upper(name);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Banner() + "■ Unable to create file listing \"" + upper + "\".\n", r.Out);
  }
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("OUT"));
}

TEST_F(ReliabilityTest, FolderOrListWithoutWritePermissionEndsWithTwo) {
  // Permissions do not bind root, so as root the program runs as nobody.
  const bool asNobody = ::geteuid() == 0;
  Build(kOneArea);
  ASSERT_EQ(0, ::chmod(root_.c_str(), 0755));
  const std::string binary = asNobody ? BinaryForNobody() : QUORVANE_BINARY;
  if (binary.empty()) GTEST_SKIP() << "user nobody cannot reach " << root_ << "; set TMPDIR to a folder it can reach";
  ASSERT_EQ(0, ::mkdir(Path("locked").c_str(), 0555));
  ASSERT_EQ(0, ::mkdir(Path("open").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("open").c_str(), 0777));
  PutEarlierList("open/FILES.TXT");
  ASSERT_EQ(0, ::chmod(Path("open/FILES.TXT").c_str(), 0444));
  for (const char* name : {"locked/FILES.TXT", "open/FILES.TXT"}) {
    SCOPED_TRACE(name);
    const RunResult r = RunAs(binary, asNobody ? kNobody : ::getuid(), asNobody ? kNobody : ::getgid(), {name});
    EXPECT_EQ(2, r.ExitCode) << r.Out << r.Err;
    std::string upper(name);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Banner() + "■ Unable to create file listing \"" + upper + "\".\n", r.Out);
  }
  EXPECT_EQ(kEarlier, ReadFile(Path("open/FILES.TXT")));
  EXPECT_FALSE(PathExists(Path("locked/FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("open"));
}

TEST_F(ReliabilityTest, AnOutputThatCannotBeWrittenIsSaidWithItsOwnerModeAndWhatToDo) {
  // A page that a run as root made, a folder of root's, and the user's own
  // read-only list: each line names the file, who owns it and its mode, and
  // what would let the run write it, run and check alike.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody beside files of root's";
  Build(kOneArea);
  ASSERT_EQ(0, ::chmod(root_.c_str(), 0755));
  const std::string binary = BinaryForNobody();
  if (binary.empty()) GTEST_SKIP() << "user nobody cannot reach " << root_ << "; set TMPDIR to a folder it can reach";
  ASSERT_EQ(0, ::mkdir(Path("locked").c_str(), 0555));
  ASSERT_EQ(0, ::mkdir(Path("open").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("open").c_str(), 0777));
  fixtures::WriteFile(Path("open/page.html"), "a page made by root");
  ASSERT_EQ(0, ::chmod(Path("open/page.html").c_str(), 0644));
  fixtures::WriteFile(Path("open/READONLY.TXT"), kEarlier);
  ASSERT_EQ(0, ::chown(Path("open/READONLY.TXT").c_str(), kNobody, kNobody));
  ASSERT_EQ(0, ::chmod(Path("open/READONLY.TXT").c_str(), 0444));
  const struct group* nobodysGroup = ::getgrgid(kNobody);
  ASSERT_NE(nullptr, nobodysGroup);
  const std::string group = nobodysGroup->gr_name;
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--html", "open/page.html", "open/FILES.TXT"},
       "quorvane: open/page.html: " + Path("open/page.html") +
           ": the file is root's, group root, mode 0644, and this run, as user nobody, may not write it: remove it, "
           "or give it to nobody (as root: chown nobody " + Path("open/page.html") + ")"},
      {{"locked/FILES.TXT"},
       "quorvane: locked/FILES.TXT: " + Path("locked") +
           ": the folder is root's, group root, mode 0555, and this run, as user nobody, may not make a file in it: "
           "give it to nobody (as root: chown nobody " + Path("locked") + "), or to a group of nobody's with write access"},
      {{"open/READONLY.TXT"},
       "quorvane: open/READONLY.TXT: " + Path("open/READONLY.TXT") + ": the file is nobody's, group " + group +
           ", mode 0444, and this run, as user nobody, may not write it: make it writable (chmod u+w " +
           Path("open/READONLY.TXT") + "), or remove it"},
  };
  for (const Case& c : cases) {
    for (const char* check : {"", "--check"}) {
      SCOPED_TRACE(c.args.back() + " " + check);
      std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>open/err.txt", binary};
      if (*check != '\0') args.push_back(check);
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult r = RunAs("/bin/sh", kNobody, kNobody, args);
      EXPECT_EQ(2, r.ExitCode) << r.Out;
      EXPECT_EQ(c.line + "\n", ReadFile(Path("open/err.txt")));
    }
  }
  EXPECT_EQ("a page made by root", ReadFile(Path("open/page.html")));
  EXPECT_EQ(kEarlier, ReadFile(Path("open/READONLY.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("open"));
}

TEST_F(ReliabilityTest, FilesOpenedBeforeCreationAreNeverTheList) {
  struct Case {
    std::string target;  // as typed
    std::string onDisk;  // the file it is, below the scratch folder
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"BBS/STATUS.DAT", "BBS/STATUS.DAT", {}},
      {"bbs/data/uploads.dat", "BBS/DATA/UPLOADS.DAT", {}},  // found without regard to case
      {"BBS/DATA/VERBOSE.DAT", "BBS/DATA/VERBOSE.DAT", {}},
      {"INC.TXT", "INC.TXT", {"/I:INC.TXT"}},
      {"EXC.TXT", "EXC.TXT", {"/X:EXC.TXT"}},
      {"STATUS.LNK", "BBS/STATUS.DAT", {}},  // a hard link to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Build(kOneArea);
    if (c.target == "STATUS.LNK") {
      ASSERT_EQ(0, ::link(Path(c.onDisk).c_str(), Path(c.target).c_str()));
    }
    const std::string before = ReadFile(Path(c.onDisk));
    std::vector<std::string> args{c.target};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    EXPECT_EQ(2, r.ExitCode);
    std::string upper(c.target);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Banner() + "■ Unable to create file listing \"" + upper + "\".\n", r.Out);
    EXPECT_EQ(before, ReadFile(Path(c.onDisk)));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("BBS/DATA"));
  }
}

TEST_F(ReliabilityTest, TheHeaderFileIsRefusedAsTheListBeforeTheRun) {
  struct Case {
    std::string target;
    std::string onDisk;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"HEAD.TXT", "HEAD.TXT", {"/H:HEAD.TXT"}},
      {"HEAD.LNK", "HEAD.TXT", {"/H:HEAD.TXT"}},  // a symbolic link to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Build(kOneArea);
    if (c.target == "HEAD.LNK") {
      ASSERT_EQ(0, ::symlink("HEAD.TXT", Path(c.target).c_str()));
    }
    const std::string before = ReadFile(Path(c.onDisk));
    std::vector<std::string> args{c.target};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    EXPECT_EQ(2, r.ExitCode);
    std::string upper(c.target);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Banner() + "\xE2\x96\xA0 Unable to create file listing \"" + upper + "\".\n", r.Out);
    EXPECT_EQ("quorvane: " + c.target + ": this is HEAD.TXT, the header file (/H:), which the run reads\n", r.Err);
    EXPECT_EQ(before, ReadFile(Path(c.onDisk)));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("BBS/DATA"));
  }
}

TEST_F(ReliabilityTest, NoOutputTakesTheNameOfAFileTheRunReadsThereOrNot) {
  // An output under the name of a missing selection or header file, or of
  // the emulator configuration, would be read by the next run: it is
  // refused before the pass, whatever the name's letter case.
  struct Case {
    std::vector<std::string> args;
    std::string refused;  // the output refused, as named
    std::string line;     // the line on standard error
  };
  const Case cases[] = {
      {{"--utf8", "EXCL.TXT", "FILES.TXT", "/X:EXCL.TXT"}, "EXCL.TXT",
       "quorvane: EXCL.TXT: this is EXCL.TXT, the exclude file (/X:), which the run reads"},
      {{"--json", "newinc.txt", "FILES.TXT", "/I:NEWINC.TXT"}, "newinc.txt",
       "quorvane: newinc.txt: this is NEWINC.TXT, the include file (/I:), which the run reads"},
      {{"TOP.TXT", "/H:TOP.TXT"}, "TOP.TXT",
       "quorvane: TOP.TXT: this is TOP.TXT, the header file (/H:), which the run reads"},
      {{"--html", "dosbox.conf", "FILES.TXT"}, "dosbox.conf",
       "quorvane: dosbox.conf: this is dosbox.conf, the emulator configuration (QUORVANE_EMULATOR_CONF), which the run "
       "reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    Build(kOneArea);
    PutEarlierList();
    const RunResult r = Run(c.args, {"QUORVANE_EMULATOR_CONF=dosbox.conf"});
    EXPECT_EQ(2, r.ExitCode) << r.Err;
    EXPECT_NE(std::string::npos, r.Err.find(c.line + "\n")) << r.Err;
    EXPECT_FALSE(PathExists(Path(c.refused)));
    EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
  }
}

TEST_F(ReliabilityTest, SignalsRemoveTheTemporaryListAndEndTheRun) {
  // Every signal whose default ends a process, bar SIGKILL and SIGSTOP; the
  // ones that dump core do so with no core file here.
  const struct rlimit noCore {0, 0};
  ASSERT_EQ(0, ::setrlimit(RLIMIT_CORE, &noCore));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                        SIGABRT, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    BuildLongRun();
    PutEarlierList();
    int readEnd = -1;
    const pid_t pid = Start({"FILES.TXT"}, readEnd);
    ASSERT_GT(pid, 0);
    // The console is not read, so the run stops at a console write while
    // its temporary list exists.
    EXPECT_TRUE(WaitFor([&] { return !Leftovers().empty(); }));
    ::kill(pid, sig);
    const int status = Reap(pid);
    ::close(readEnd);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
  }
}

TEST_F(ReliabilityTest, ConsolePipeClosedDuringTheRunIsAWriteFailure) {
  BuildLongRun();
  PutEarlierList();
  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return !Leftovers().empty(); }));
  ::close(readEnd);
  const int status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(101, WEXITSTATUS(status));
  // The last line on standard error; the warnings of the board's areas
  // without .DIR files come before it.
  const std::string err = ReadFile(Path("err.txt"));
  const std::string report = "quorvane: I/O error 101 writing the console (Broken pipe).\n";
  EXPECT_TRUE(EndsWith(err, report)) << err;
  EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, ConsolePipeClosedBeforeTheStartIsAWriteFailure) {
  Build(kOneArea);
  PutEarlierList();
  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd, Unread());
  ASSERT_GT(pid, 0);
  const int status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(101, WEXITSTATUS(status));
  // The last line on standard error; the warnings of the board's areas
  // without .DIR files come before it.
  const std::string err = ReadFile(Path("err.txt"));
  const std::string report = "quorvane: I/O error 101 writing the console (Broken pipe).\n";
  EXPECT_TRUE(EndsWith(err, report)) << err;
  EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, LeftoverOfAKilledRunIsPlainlyOursAndHarmsNoLaterRun) {
  BuildLongRun();
  PutEarlierList();
  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return !Leftovers().empty(); }));
  ::kill(pid, SIGKILL);
  Reap(pid);
  ::close(readEnd);
  const std::vector<std::string> left = Leftovers();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(std::string(".quorvane-XXXXXX").size(), left[0].size()) << left[0];
  EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));

  // The next run takes a name of its own and leaves the leftover alone.
  const RunResult r = Run({"FILES.TXT", "/S"});
  EXPECT_EQ(0, r.ExitCode) << r.Out << r.Err;
  EXPECT_NE(kEarlier, ReadFile(Path("FILES.TXT")));
  EXPECT_EQ(left, Leftovers());
}

TEST_F(ReliabilityTest, SignalsIgnoredAtTheStartStayIgnored) {
  // As under nohup, or in a background job of a script: the run goes on to
  // its list.
  BuildLongRun();
  PutEarlierList();
  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd, Ignoring({SIGHUP, SIGINT}));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return !Leftovers().empty(); }));
  ::kill(pid, SIGHUP);
  ::kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int status = 0;
  EXPECT_EQ(0, ::waitpid(pid, &status, WNOHANG)) << "ended by signal " << WTERMSIG(status);
  char buf[4096];
  while (::read(readEnd, buf, sizeof buf) > 0) {
  }
  ::close(readEnd);
  status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
  const std::string list = List();
  ASSERT_GE(list.size(), Footer().size());
  EXPECT_EQ(Footer(), list.substr(list.size() - Footer().size()));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, SignalOnATerminalResetsTheColoursAndEndsTheProgressLine) {
  BuildLongRun(6000);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, ::grantpt(master));
  ASSERT_EQ(0, ::unlockpt(master));
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd, OnConsole(terminal));
  ::close(terminal);
  ASSERT_GT(pid, 0);
  // The terminal is not read, so the run stops at a console write while its
  // temporary list exists; stopped, its terminal is emptied before the signal.
  EXPECT_TRUE(WaitFor([&] { return !Leftovers().empty(); }));
  ::kill(pid, SIGSTOP);
  ASSERT_EQ(0, ::fcntl(master, F_SETFL, O_NONBLOCK));
  char buf[4096];
  std::string shown;
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
  EXPECT_NE(std::string::npos, shown.find("\x1b[0;93mQUORVANE v")) << "the banner is in colour";
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  const int status = Reap(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  shown.clear();
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
  ::close(master);
  const std::string reset = "\x1b[0m\r\n";  // the terminal shows a line end as CR LF
  ASSERT_GE(shown.size(), reset.size());
  EXPECT_EQ(reset, shown.substr(shown.size() - reset.size()));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, RunningOutOfMemoryGivesAReportAndItsOwnExitCode) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit cannot be tested under a sanitizer's shadow memory";
#else
  // Under a shrinking address-space limit the run fails somewhere else each
  // time, before the list is created or after, but always the same way.
  Build(kOneArea);
  PutEarlierList();
  int reports = 0;
  // Under 1.5 MiB the dynamic loader itself cannot start the program, and
  // may crash trying; that is no run of the program.
  for (int limit = 1536; limit <= 32 * 1024; limit += 64) {
    const RunResult r =
        RunProgram("/bin/sh", {"-c", "ulimit -v " + std::to_string(limit) + " && exec \"$0\" \"$@\"", QUORVANE_BINARY,
                               "FILES.TXT"},
                   root_, Environment());
    SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ": " + r.Err);
    if (r.ExitCode == 127) continue;  // no start
    if (r.ExitCode == 0 && r.Err.empty()) {
      // Enough memory: for the run in turn, or for the workers as well. A
      // limit a little higher may let the workers start and then fail.
      PutEarlierList();
      continue;
    }
    EXPECT_EQ(199, r.ExitCode) << r.Out;
    EXPECT_EQ("quorvane: out of memory\n", r.Err);
    EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
    ++reports;
  }
  EXPECT_GT(reports, 0) << "no limit made the run run out of memory";
#endif
}

TEST_F(ReliabilityTest, ListThatCannotBePutInPlaceIsACreationFailure) {
  // A folder takes the list's place while the run writes it: the rename at
  // the end fails.
  BuildLongRun();
  PutEarlierList();
  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return !Leftovers().empty(); }));
  ASSERT_EQ(0, ::unlink(Path("FILES.TXT").c_str()));
  ASSERT_EQ(0, ::mkdir(Path("FILES.TXT").c_str(), 0755));
  fixtures::WriteFile(Path("FILES.TXT/KEEP"), "a file in the folder");
  std::string console;
  ReadToEnd(readEnd, console);
  const int status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(2, WEXITSTATUS(status));
  const std::string last = "\r■ Unable to create file listing \"FILES.TXT\".\n";
  EXPECT_TRUE(EndsWith(console, last)) << console;
  const std::string err = ReadFile(Path("err.txt"));
  const std::string report = "quorvane: FILES.TXT: " + Path("FILES.TXT") + ": Is a directory\n";
  EXPECT_TRUE(EndsWith(err, report)) << err;
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, RenameRefusedInAStickyFolderIsACreationFailure) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody beside a list of root's";
  Build(kOneArea);
  ASSERT_EQ(0, ::chmod(root_.c_str(), 0755));
  const std::string binary = BinaryForNobody();
  if (binary.empty()) GTEST_SKIP() << "user nobody cannot reach " << root_ << "; set TMPDIR to a folder it can reach";
  ASSERT_EQ(0, ::mkdir(Path("pub").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("pub").c_str(), 01777));
  PutEarlierList("pub/FILES.TXT");
  ASSERT_EQ(0, ::chmod(Path("pub/FILES.TXT").c_str(), 0666));
  const RunResult r = RunAs(binary, kNobody, kNobody, {"pub/FILES.TXT", "/S"});
  EXPECT_EQ(2, r.ExitCode) << r.Out;
  const std::string last = "■ Unable to create file listing \"PUB/FILES.TXT\".\n";
  ASSERT_GE(r.Out.size(), last.size());
  EXPECT_EQ(last, r.Out.substr(r.Out.size() - last.size()));
  EXPECT_EQ(kEarlier, ReadFile(Path("pub/FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("pub"));
}

TEST_F(ReliabilityTest, OutputsThatCannotAllBePutInPlaceReplaceNone) {
  // Another user's page in a sticky folder cannot be replaced: the run and
  // its check both end with 2 before the pass, and the list stays as it was.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody beside a page of root's";
  Build(kOneArea);
  ASSERT_EQ(0, ::chmod(root_.c_str(), 0755));
  const std::string binary = BinaryForNobody();
  if (binary.empty()) GTEST_SKIP() << "user nobody cannot reach " << root_ << "; set TMPDIR to a folder it can reach";
  ASSERT_EQ(0, ::mkdir(Path("pub").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("pub").c_str(), 01777));
  ASSERT_EQ(0, ::mkdir(Path("open").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("open").c_str(), 0777));
  PutEarlierList("open/FILES.TXT");
  ASSERT_EQ(0, ::chown(Path("open/FILES.TXT").c_str(), kNobody, kNobody));
  fixtures::WriteFile(Path("pub/page.html"), "an earlier page");
  ASSERT_EQ(0, ::chmod(Path("pub/page.html").c_str(), 0666));
  for (const char* check : {"--check", ""}) {
    SCOPED_TRACE(*check != '\0' ? check : "the run");
    // Standard error is not kept by RunAs; the run writes it to a file.
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>open/err.txt", binary, "--html", "pub/page.html",
                                  "open/FILES.TXT", "/S"};
    if (*check != '\0') args.insert(args.begin() + 3, check);
    const RunResult r = RunAs("/bin/sh", kNobody, kNobody, args);
    EXPECT_EQ(2, r.ExitCode) << r.Out;
    EXPECT_TRUE(EndsWith(r.Out, "■ Unable to create file listing \"OPEN/FILES.TXT\".\n")) << r.Out;
    EXPECT_EQ("quorvane: pub/page.html: " + Path("pub/page.html") +
                  ": another user's file (root's) in a folder with the sticky bit, which only its owner or the "
                  "folder's owner (root) may replace: remove it as root, or name another file\n",
              ReadFile(Path("open/err.txt")));
    EXPECT_EQ(kEarlier, ReadFile(Path("open/FILES.TXT")));
    EXPECT_EQ("an earlier page", ReadFile(Path("pub/page.html")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("pub"));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("open"));
  }
  // The same for the list itself under --check, as the run finds it.
  const RunResult listCheck = RunAs(binary, kNobody, kNobody, {"--check", "pub/page.html", "/S"});
  EXPECT_EQ(2, listCheck.ExitCode) << listCheck.Out;
}

TEST_F(ReliabilityTest, CompanionThatCannotFollowTheListKeepsTheEarlierList) {
  // A folder takes the page's place while the run writes: every output is
  // checked before any is put in place, so the list is not replaced either.
  BuildLongRun();
  PutEarlierList();
  fixtures::WriteFile(Path("page.html"), "an earlier page");
  int readEnd = -1;
  const pid_t pid = Start({"--html", "page.html", "FILES.TXT"}, readEnd);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor([&] { return Leftovers().size() == 2; }));
  ASSERT_EQ(0, ::unlink(Path("page.html").c_str()));
  ASSERT_EQ(0, ::mkdir(Path("page.html").c_str(), 0755));
  fixtures::WriteFile(Path("page.html/KEEP"), "a file in the folder");
  std::string console;
  ReadToEnd(readEnd, console);
  const int status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_TRUE(EndsWith(console, "\r■ Unable to create file listing \"FILES.TXT\".\n")) << console;
  const std::string err = ReadFile(Path("err.txt"));
  EXPECT_NE(std::string::npos, err.find("quorvane: page.html: " + Path("page.html") + ": Is a directory\n")) << err;
  EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, PageFileThatCannotFollowKeepsTheEarlierListAndPage) {
  // A long page has files of its own beside it (its data, its pages for a
  // browser without scripts). They are outputs like the others: one that
  // cannot be put in place leaves the earlier list and page as they were.
  Build(kOneArea);
  std::string uploads = fixtures::EncodeArea("Big", "BIG", "C:\\NONE\\", 0);
  for (int i = 0; i < 1600; ++i)
    uploads += fixtures::EncodeArea("An area with a name forty characters long", "NODIR", "C:\\NONE\\", 0);
  fixtures::WriteFile(Path("BBS/DATA/UPLOADS.DAT"), uploads);
  // Enough files for the page to need its data file, and for the pass to
  // make it before the areas whose progress lines fill the console.
  std::string dir = fixtures::EncodeHeader(10000);
  for (int i = 0; i < 10000; ++i)
    dir += fixtures::EncodeFile({"F" + std::to_string(i) + ".ZIP", "A file", 0, 1, "Sysop", "01/01/90"});
  fixtures::WriteFile(Path("BBS/DATA/BIG.DIR"), dir);
  PutEarlierList();
  fixtures::WriteFile(Path("page.html"), "an earlier page");
  int readEnd = -1;
  const pid_t pid = Start({"--html", "page.html", "FILES.TXT"}, readEnd);
  ASSERT_GT(pid, 0);
  // The list, the page and the page's data file are being written; the run
  // waits for the console to be read.
  EXPECT_TRUE(WaitFor([&] { return Leftovers().size() == 3; }));
  ASSERT_EQ(0, ::mkdir(Path("page-data.js").c_str(), 0755));
  std::string console;
  ReadToEnd(readEnd, console);
  const int status = Reap(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_TRUE(EndsWith(console, "\r■ Unable to create file listing \"FILES.TXT\".\n"))
      << console.substr(console.size() > 300 ? console.size() - 300 : 0);
  EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
  EXPECT_EQ("an earlier page", ReadFile(Path("page.html")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  // As the kernel's rule for such folders has it: a link is followed only
  // when it is the running user's or the folder owner's.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own a link as another user";
  struct Case {
    const char* what;
    uid_t owner;          // of the link
    bool toExistingFile;  // else the link points at nothing yet
    std::vector<std::string> args;
    bool followed;
    bool toFolder = false;  // pub/FILES.TXT links to the folder that holds victim.txt, named pub/FILES.TXT/victim.txt
  };
  const Case cases[] = {
      {"another user's dangling link as the list", kNobody, false, {"pub/FILES.TXT"}, false},
      {"another user's link to a file as the list", kNobody, true, {"pub/FILES.TXT"}, false},
      {"another user's link as a companion", kNobody, false, {"--utf8", "pub/FILES.TXT", "FILES.TXT"}, false},
      {"another user's link to a folder on the way", kNobody, true, {"pub/FILES.TXT/victim.txt"}, false, true},
      {"the folder owner's link", 0, false, {"pub/FILES.TXT"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(kOneArea);
    std::filesystem::remove_all(Path("pub"));
    std::filesystem::remove(Path("victim.txt"));
    ASSERT_EQ(0, ::mkdir(Path("pub").c_str(), 0777));
    ASSERT_EQ(0, ::chmod(Path("pub").c_str(), 01777));
    if (c.toExistingFile) fixtures::WriteFile(Path("victim.txt"), "the victim");
    ASSERT_EQ(0, ::symlink(c.toFolder ? root_.c_str() : Path("victim.txt").c_str(), Path("pub/FILES.TXT").c_str()));
    ASSERT_EQ(0, ::lchown(Path("pub/FILES.TXT").c_str(), c.owner, c.owner));
    const RunResult r = Run(c.args);
    if (c.followed) {
      EXPECT_EQ(0, r.ExitCode) << r.Err;
      EXPECT_NE(std::string::npos, List("victim.txt").find("PKTOOLS.ZIP"));
      continue;
    }
    EXPECT_EQ(2, r.ExitCode) << r.Err;
    EXPECT_EQ(std::string("quorvane: ") + (c.toFolder ? "pub/FILES.TXT/victim.txt" : "pub/FILES.TXT") +
                  ": pub/FILES.TXT: another user's symbolic link in a folder that anyone may write is not followed\n",
              r.Err);
    EXPECT_TRUE((c.toExistingFile ? "the victim" : "") == ReadFile(Path("victim.txt"))) << "the link was followed";
    EXPECT_EQ(c.toExistingFile, PathExists(Path("victim.txt")));
  }
}

TEST_F(ReliabilityTest, HardLinkedListIsOverwrittenInPlaceOnlyWhenWhole) {
  Build(kOneArea);
  ASSERT_EQ(0, Run({"NEW.TXT"}).ExitCode);
  const std::string fresh = ReadFile(Path("NEW.TXT"));
  struct Case {
    const char* what;
    std::string earlier;
  };
  const Case cases[] = {
      {"an earlier list shorter than the new one", kEarlier},
      {"an earlier list longer than the new one, which the copy must cut where the new list ends",
       std::string(3 * fresh.size() + 70000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("www"));
    ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
    fixtures::WriteFile(Path("FILES.TXT"), c.earlier);
    ASSERT_EQ(0, ::link(Path("FILES.TXT").c_str(), Path("www/FILES.TXT").c_str()));
    // A run that fails leaves both names with the earlier list.
    const RunResult failed = Run({"FILES.TXT", "/H:*.TXT"});
    EXPECT_EQ(202, failed.ExitCode) << failed.Out;
    EXPECT_TRUE(c.earlier == ReadFile(Path("www/FILES.TXT")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());

    const RunResult r = Run({"FILES.TXT"});
    EXPECT_EQ(0, r.ExitCode) << r.Out << r.Err;
    EXPECT_EQ(fresh, ReadFile(Path("www/FILES.TXT")));
    struct stat st;
    ASSERT_EQ(0, ::stat(Path("FILES.TXT").c_str(), &st));
    EXPECT_EQ(2u, st.st_nlink);
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("www"));
  }
}

TEST_F(ReliabilityTest, SignalDuringTheCopyInPlaceWaitsForItsEnd) {
  // A hard-linked list is copied over in pieces of 64 KiB. A signal that
  // comes while the copy runs ends the run only once the copy is whole, so
  // that the list is wholly new, never half new and half old.
  std::string tree = std::string(kBbsSection) + "[area]\nName = Many\nFileName = MANY\nDir = none\n";
  Build(tree);
  std::string dir = fixtures::EncodeHeader(3000);
  for (int i = 0; i < 3000; ++i) {
    fixtures::FileSpec file;
    file.Name = "F" + std::to_string(i) + ".ZIP";
    file.Description = "A file among many, with a description that fills its line";
    file.Blocks = 1;
    file.Date = "01/01/90";
    dir += fixtures::EncodeFile(file);
  }
  fixtures::WriteFile(Path("BBS/DATA/MANY.DIR"), dir);
  ASSERT_EQ(0, Run({"FILES.TXT"}).ExitCode);
  const std::string whole = ReadFile(Path("FILES.TXT"));
  ASSERT_GT(whole.size(), 3u * 64 * 1024);
  const std::string old(whole.size(), 'x');
  fixtures::WriteFile(Path("FILES.TXT"), old);
  ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
  ASSERT_EQ(0, ::link(Path("FILES.TXT").c_str(), Path("www/FILES.TXT").c_str()));
  const RunResult r = Run({"FILES.TXT"}, {"LD_PRELOAD=" FAILING_OPEN_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                                          "SIGNAL_ON_PWRITE=" + std::to_string(SIGTERM) + ":2"});
  EXPECT_EQ(128 + SIGTERM, r.ExitCode) << r.Err;
  EXPECT_TRUE(whole == ReadFile(Path("www/FILES.TXT"))) << "the list is not wholly new";
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, CopyInPlaceThatWritesNothingFailsRatherThanSpins) {
  // A write that returns 0 is no progress: the copy over a hard-linked list
  // fails on it, and the earlier list stays, rather than trying for ever.
  Build(kOneArea);
  PutEarlierList();
  ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
  ASSERT_EQ(0, ::link(Path("FILES.TXT").c_str(), Path("www/FILES.TXT").c_str()));
  const RunResult r = Run({"FILES.TXT"}, {"LD_PRELOAD=" FAILING_OPEN_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                                          "PWRITE_WRITES_NOTHING=1:1000"});
  EXPECT_EQ(2, r.ExitCode) << r.Out << r.Err;
  EXPECT_NE(std::string::npos, r.Err.find(std::strerror(EIO))) << r.Err;
  EXPECT_EQ(kEarlier, ReadFile(Path("www/FILES.TXT")));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

TEST_F(ReliabilityTest, DanglingSymbolicLinkGetsTheFileItNames) {
  Build(kOneArea);
  ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
  ASSERT_EQ(0, ::symlink("www/FILES.TXT", Path("LINK.TXT").c_str()));
  ASSERT_EQ(0, ::symlink("FILES.TXT", Path("www/AGAIN.TXT").c_str()));  // a chain ending at nothing
  for (const char* name : {"LINK.TXT", "www/AGAIN.TXT"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(Path("www/FILES.TXT"));
    const RunResult r = Run({name});
    EXPECT_EQ(0, r.ExitCode) << r.Out << r.Err;
    struct stat st;
    ASSERT_EQ(0, ::lstat(Path(name).c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(std::string::npos, List("www/FILES.TXT").find("PKTOOLS.ZIP"));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("www"));
  }
}

TEST_F(ReliabilityTest, RootRunKeepsTheListsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the list to another user";
  Build(kOneArea);
  PutEarlierList();
  ASSERT_EQ(0, ::chown(Path("FILES.TXT").c_str(), kNobody, kNobody));
  ASSERT_EQ(0, ::chmod(Path("FILES.TXT").c_str(), 0664));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  struct stat st;
  ASSERT_EQ(0, ::stat(Path("FILES.TXT").c_str(), &st));
  EXPECT_EQ(kNobody, st.st_uid);
  EXPECT_EQ(kNobody, st.st_gid);
  EXPECT_EQ(0664u, st.st_mode & 07777);
  EXPECT_NE(std::string::npos, List().find("PKTOOLS.ZIP"));
}

TEST_F(ReliabilityTest, WritableListInAFolderTheUserMayNotWriteIsOverwrittenInPlace) {
  // Permissions do not bind root, so as root the program runs as nobody.
  const bool asNobody = ::geteuid() == 0;
  Build(kOneArea);
  ASSERT_EQ(0, ::chmod(root_.c_str(), 0755));
  const std::string binary = asNobody ? BinaryForNobody() : QUORVANE_BINARY;
  if (binary.empty()) GTEST_SKIP() << "user nobody cannot reach " << root_ << "; set TMPDIR to a folder it can reach";
  ASSERT_EQ(0, ::mkdir(Path("tmp").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("tmp").c_str(), 0777));
  ASSERT_EQ(0, ::mkdir(Path("locked").c_str(), 0755));
  PutEarlierList("locked/FILES.TXT");
  ASSERT_EQ(0, ::chmod(Path("locked/FILES.TXT").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(Path("locked").c_str(), 0555));
  struct stat before;
  ASSERT_EQ(0, ::stat(Path("locked/FILES.TXT").c_str(), &before));
  const uid_t uid = asNobody ? kNobody : ::getuid();
  const gid_t gid = asNobody ? kNobody : ::getgid();
  const std::vector<std::string> env{"TMPDIR=" + Path("tmp")};

  // A run that fails leaves the earlier list as it was.
  const RunResult failed = RunAs(binary, uid, gid, {"locked/FILES.TXT", "/H:*.TXT"}, env);
  EXPECT_EQ(202, failed.ExitCode) << failed.Out;
  EXPECT_EQ(kEarlier, ReadFile(Path("locked/FILES.TXT")));

  const RunResult r = RunAs(binary, uid, gid, {"locked/FILES.TXT"}, env);
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  EXPECT_NE(std::string::npos, List("locked/FILES.TXT").find("PKTOOLS.ZIP"));
  struct stat after;
  ASSERT_EQ(0, ::stat(Path("locked/FILES.TXT").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("tmp"));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("locked"));
}

TEST_F(ReliabilityTest, TemporaryFolderThatCannotBeUsedIsNamed) {
  // A copy in place is built in TMPDIR: one that is missing or that the
  // user may not write is named as such, by the run and by its check.
  const bool asNobody = ::geteuid() == 0;
  Build(kOneArea);
  ASSERT_EQ(0, ::chmod(root_.c_str(), 0755));
  const std::string binary = asNobody ? BinaryForNobody() : QUORVANE_BINARY;
  if (binary.empty()) GTEST_SKIP() << "user nobody cannot reach " << root_ << "; set TMPDIR to a folder it can reach";
  ASSERT_EQ(0, ::mkdir(Path("locked").c_str(), 0755));
  PutEarlierList("locked/FILES.TXT");
  ASSERT_EQ(0, ::chmod(Path("locked/FILES.TXT").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(Path("locked").c_str(), 0555));
  ASSERT_EQ(0, ::mkdir(Path("shut").c_str(), 0555));
  ASSERT_EQ(0, ::mkdir(Path("logs").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(Path("logs").c_str(), 0777));
  const uid_t uid = asNobody ? kNobody : ::getuid();
  const gid_t gid = asNobody ? kNobody : ::getgid();
  for (const auto& [folder, reason] : {std::pair{"gone", "No such file or directory"}, std::pair{"shut", "Permission denied"}}) {
    for (const char* check : {"--check", ""}) {
      SCOPED_TRACE(std::string(folder) + " " + check);
      std::vector<std::string> args{"locked/FILES.TXT", "/S"};
      if (*check != '\0') args.insert(args.begin(), check);
      // Standard error is not kept by RunAs; the run writes it to a file.
      std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>logs/err.txt", binary};
      shell.insert(shell.end(), args.begin(), args.end());
      const RunResult r = RunAs("/bin/sh", uid, gid, shell, {"TMPDIR=" + Path(folder)});
      EXPECT_EQ(2, r.ExitCode) << r.Out;
      const std::string err = ReadFile(Path("logs/err.txt"));
      EXPECT_NE(std::string::npos, err.find("quorvane: locked/FILES.TXT: the temporary folder " + Path(folder) +
                                            " (TMPDIR), where a copy in place is built: " + reason + "\n"))
          << err;
      EXPECT_EQ(kEarlier, ReadFile(Path("locked/FILES.TXT")));
    }
  }
}

TEST_F(ReliabilityTest, DirFilesAndBoardDatabasesAreNeverTheList) {
  const std::string board = std::string(kOneArea) + R"(
[area]
Name = Elsewhere
FileName = ELSEWH
Path = C:\FILES\ELSE\
Flags = 4

[text EXU.TXT]
UTILS
[end]

[text NONE.TXT]
NOTHING
[end]
)";
  struct Case {
    std::vector<std::string> hostOptions;
    std::string target;  // as typed
    std::vector<std::string> options;
    std::string why;    // after "quorvane: <named>: "
    std::string named;  // the name that line gives, when it is not the target
    // Run in the folder of STATUS.DAT with BBS unset, rather than in the
    // scratch folder with BBS set.
    bool besideStatusDat = false;
  };
  const std::string utils = "this is C:\\BBS\\DATA\\UTILS.DIR, the file database of an area";
  const std::string elsewhere = "this is C:\\BBS\\DATA\\ELSEWH.DIR, the file database of an area";
  const std::string dataFolder = "this is a database of the board (a .DAT or .DIR file in C:\\BBS\\DATA\\)";
  const Case cases[] = {
      {{}, "BBS/DATA/UTILS.DIR", {"/X:EXU.TXT"}, utils, {}},  // the area is excluded
      {{}, "bbs/data/utils.dir", {"/I:NONE.TXT"}, utils, {}},  // or left out
      {{}, "BBS/DATA/UTILS.DIR", {}, utils, {}},
      {{}, "DIR.LNK", {"/X:EXU.TXT"}, utils, {}},  // a symbolic link to it
      {{}, "FILES/ELSE/ELSEWH.DIR", {}, "this is C:\\FILES\\ELSE\\ELSEWH.DIR, the file database of an area", {}},
      // the place the flags do not choose, where there is no file yet
      {{}, "BBS/DATA/ELSEWH.DIR", {}, elsewhere, {}},
      {{}, "BBS/DATA/USERS.DAT", {}, dataFolder, {}},
      {{}, "bbs/data/old.dir", {}, dataFolder, {}},
      {{}, "BBS/MESSAGES.DAT", {}, "this is a database of the board (a .DAT or .DIR file in C:\\BBS\\)", {}},
      // A .DIR or .DAT name that the board does not have yet, in either
      // folder, for the list or a companion: the board may make it its own.
      {{}, "BBS/DATA/NEWAREA.DIR", {}, dataFolder, {}},
      {{}, "bbs/NewUsers.dat", {}, "this is a database of the board (a .DAT or .DIR file in C:\\BBS\\)", {}},
      {{"--json", "BBS/DATA/FILES.DAT"}, "FILES.TXT", {}, dataFolder, "BBS/DATA/FILES.DAT"},
      // The same files by the names the board gives them, through drive C:.
      {{}, "C:\\BBS\\DATA\\UTILS.DIR", {"/X:EXU.TXT"}, utils, {}},
      {{}, "c:\\bbs\\data\\elsewh.dir", {}, elsewhere, {}},
      {{}, "C:\\BBS\\DATA\\USERS.DAT", {}, dataFolder, {}},
      // A companion through drive C: that would be the list.
      {{"--html", "C:\\FILES.TXT"}, "FILES.TXT", {}, "the web page would be the list file", "C:\\FILES.TXT"},
      {{}, "USERS.DAT", {}, "this is a database of the board (a .DAT or .DIR file in the current folder)", {}, true},
  };
  // The drive C: of every case comes once from its variable, once from the
  // emulator's configuration.
  struct DriveSource {
    const char* name;
    std::vector<std::string> env;
  };
  const DriveSource sources[] = {
      {"QUORVANE_DRIVE_C", {}},
      {"QUORVANE_EMULATOR_CONF", {"QUORVANE_DRIVE_C=", "QUORVANE_EMULATOR_CONF=" + Path("emu/dosbox.conf")}},
  };
  for (const DriveSource& source : sources) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(source.name) + ": " + c.target);
      const fixtures::Tree tree = Build(board);
      fixtures::WriteFile(Path("emu/dosbox.conf"), "[autoexec]\nmount c " + tree.Root + "\n");
      fixtures::WriteFile(Path("BBS/DATA/USERS.DAT"), "the users");
      fixtures::WriteFile(Path("BBS/DATA/OLD.DIR"), "an old area's files");
      fixtures::WriteFile(Path("BBS/MESSAGES.DAT"), "the messages");
      fixtures::WriteFile(Path("BBS/USERS.DAT"), "the users of the board's home");
      std::filesystem::remove(Path("DIR.LNK"));
      ASSERT_EQ(0, ::symlink("BBS/DATA/UTILS.DIR", Path("DIR.LNK").c_str()));
      std::map<std::string, std::string> before;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
        if (entry.is_regular_file()) before[entry.path().string()] = ReadFile(entry.path().string());
      std::vector<std::string> args = c.hostOptions;
      args.push_back(c.target);
      args.insert(args.end(), c.options.begin(), c.options.end());
      std::vector<std::string> env = source.env;
      env.push_back("BBS=");
      const RunResult r = c.besideStatusDat ? RunProgram(QUORVANE_BINARY, args, Path("BBS"), Environment(env))
                                            : Run(args, source.env);
      EXPECT_EQ(2, r.ExitCode);
      std::string upper(c.target);
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(Banner() + "■ Unable to create file listing \"" + upper + "\".\n", r.Out);
      EXPECT_EQ("quorvane: " + (c.named.empty() ? c.target : c.named) + ": " + c.why + "\n", r.Err);
      std::map<std::string, std::string> after;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
        if (entry.is_regular_file()) after[entry.path().string()] = ReadFile(entry.path().string());
      EXPECT_EQ(before, after);
    }
  }
}

TEST_F(ReliabilityTest, NoBbsFileByAHardLinkElsewhere) {
  // A hard link outside the board's folders to one of its databases, read
  // by the run or not, is that database.
  struct Case {
    std::vector<std::string> args;
    const char* linked;  // the BBS file that www/out is a hard link to
    std::string line;    // on standard error
  };
  const std::string users = "quorvane: www/out: this is a database of the board (a .DAT or .DIR file in C:\\BBS\\DATA\\)";
  const Case cases[] = {
      {{"www/out"}, "BBS/DATA/USERS.DAT", users},
      {{"www/out"}, "BBS/MESSAGES.DAT", "quorvane: www/out: this is a database of the board (a .DAT or .DIR file in C:\\BBS\\)"},
      {{"www/out"}, "FILES/ELSE/ELSEWH.DIR", "quorvane: www/out: this is C:\\FILES\\ELSE\\ELSEWH.DIR, the file database of an area"},
      {{"--html", "www/out", "FILES.TXT"}, "BBS/DATA/USERS.DAT", users},
      {{"--utf8", "www/out", "FILES.TXT"}, "FILES/ELSE/ELSEWH.DIR",
       "quorvane: www/out: this is C:\\FILES\\ELSE\\ELSEWH.DIR, the file database of an area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.linked) + " " + c.args.front());
    Build(std::string(kOneArea) + "[area]\nName = Elsewhere\nFileName = ELSEWH\nPath = C:\\FILES\\ELSE\\\nFlags = 4\n");
    fixtures::WriteFile(Path("BBS/DATA/USERS.DAT"), "the users");
    fixtures::WriteFile(Path("BBS/MESSAGES.DAT"), "the messages");
    std::filesystem::remove_all(Path("www"));
    ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
    ASSERT_EQ(0, ::link(Path(c.linked).c_str(), Path("www/out").c_str()));
    const std::string before = ReadFile(Path(c.linked));
    const RunResult r = Run(c.args);
    EXPECT_EQ(2, r.ExitCode) << r.Err;
    EXPECT_EQ(c.line + "\n", r.Err);
    EXPECT_TRUE(before == ReadFile(Path(c.linked))) << "the BBS file was written";
    EXPECT_FALSE(PathExists(Path("FILES.TXT")));
  }
}

TEST_F(ReliabilityTest, OutputsThatWouldWriteOneFileAreRefused) {
  // Compared by the file each would really write: through symbolic links,
  // dangling ones too, and standard output by any name.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, where it points
    std::vector<std::string> args;
    std::string line;  // on standard error
  };
  const Case cases[] = {
      {"a page that is a dangling link to the list's name", {{"page.html", "FILES.TXT"}},
       {"--html", "page.html", "FILES.TXT"}, "quorvane: page.html: the web page would be the list file"},
      {"a list that is a dangling link to the page's name", {{"LIST.LNK", "www/page.html"}},
       {"--html", "www/page.html", "LIST.LNK"}, "quorvane: www/page.html: the web page would be the list file"},
      {"two companions that are dangling links to one new file", {{"a.lnk", "www/new"}, {"b.lnk", "www/new"}},
       {"--html", "a.lnk", "--json", "b.lnk", "FILES.TXT"}, "quorvane: b.lnk: the JSON data would be the web page"},
      {"the list on standard output and the page too", {}, {"--html", "/dev/stdout", "-"},
       "quorvane: /dev/stdout: the web page would be the list file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(kOneArea);
    std::filesystem::remove_all(Path("www"));
    ASSERT_EQ(0, ::mkdir(Path("www").c_str(), 0755));
    for (const auto& [name, to] : c.links) {
      std::filesystem::remove(Path(name));
      ASSERT_EQ(0, ::symlink(to, Path(name).c_str()));
    }
    const RunResult r = Run(c.args);
    EXPECT_EQ(2, r.ExitCode) << r.Err;
    // With the list on standard output the console goes to standard error.
    EXPECT_NE(std::string::npos, r.Err.find(c.line + "\n")) << r.Err;
    EXPECT_FALSE(PathExists(Path("FILES.TXT")));
    EXPECT_FALSE(PathExists(Path("www/page.html")));
    EXPECT_FALSE(PathExists(Path("www/new")));
    EXPECT_EQ(std::string::npos, r.Out.find("Compiled with")) << "no list on standard output";
    for (const auto& link : c.links) std::filesystem::remove(Path(link.first));
  }
}

TEST_F(ReliabilityTest, ListThatIsStandardOutputIsWrittenThroughIt) {
  Build(kOneArea);
  ASSERT_EQ(0, Run({"FILES.TXT", "/S"}).ExitCode);
  const std::string list = ReadFile(Path("FILES.TXT"));
  const std::string console = Banner() + "■ Creating file listing \"{name}\".\n   └ Utilities\r■ QUORVANE v3.00; Done.\n";
  auto consoleFor = [&](std::string name) {
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string text = console;
    return text.replace(text.find("{name}"), 6, name);
  };

  // "-" into a pipe: the list alone, the console on standard error.
  const RunResult piped = Run({"-", "/S"});
  EXPECT_EQ(0, piped.ExitCode);
  EXPECT_EQ(list, piped.Out);
  EXPECT_EQ(consoleFor("-"), piped.Err);
  EXPECT_FALSE(PathExists(Path("-")));

  // Appended to a log, by any name of standard output or of the log itself.
  const std::string earlier = "earlier cron output\n";
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "cron.log", "CRON.LOG"}) {
    SCOPED_TRACE(name);
    fixtures::WriteFile(Path("cron.log"), earlier);
    const RunResult r = RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" /S >> cron.log", QUORVANE_BINARY, name},
                                   root_, Environment());
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    EXPECT_EQ(earlier + list, ReadFile(Path("cron.log")));
    EXPECT_EQ(consoleFor(name), r.Err);
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
  }
}

}  // namespace
}  // namespace e2e
