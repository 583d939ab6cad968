/*
 * Runs the program under test in a scratch folder and turns what it leaves behind into text that
 * tests can compare. SetUp makes the folder, Build fills it and records the tree, and Run and
 * Start derive the program's environment from that record, so Build comes first where the board
 * has to be found. Run waits for the end and returns both output streams, while Start hands back a
 * running process for tests that read or signal it. Lists are CP437 with CR LF on disk; ListText
 * turns them into UTF-8 with plain line ends, the form in which the expected banners and tables
 * are written here.
 */
#include "E2eSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Cp437.h"

extern char** environ;

namespace e2e {

namespace {

// On a pipe, read returns 0 only when the last write end is closed, so this waits until the
// program and anything that inherited the stream are done. An error ends the loop too, and what
// was read so far is returned.
std::string Slurp(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

// The pointers lead into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged meanwhile. The null at the end is how posix_spawn finds the end of argv and
// envp.
std::vector<char*> CStringArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The environment is exactly `env`, with nothing inherited from the test process. A program that
// cannot be started is reported through the text "spawn failed" in Err.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& env) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The child keeps only its standard streams: a pipe end left open in it,
  // or in anything it starts, would keep the reads below waiting.
  for (int fd : {outPipe[0], errPipe[0], outPipe[1], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  // The change of folder happens in the child alone; the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argStore{binary};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv = CStringArray(argStore);
  std::vector<std::string> envStore(env);
  std::vector<char*> envp = CStringArray(envStore);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The two write ends held here are closed straight after the spawn. While either stayed open,
  // the matching Slurp would never see the end of its pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  RunResult result;
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.Err = "spawn failed";
    return result;
  }
  std::string err;
  // Both pipes are read at the same time. If one were read to its end first, a program that filled
  // the other would block on it and neither side would get further. The join comes before `err` is
  // used.
  std::thread errReader([&] { err = Slurp(errPipe[0]); });
  result.Out = Slurp(outPipe[0]);
  errReader.join();
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.Err = err;
  // A program ended by a signal is reported as shells do it, as 128 plus the signal number:
  // SIGKILL, 9, gives 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The text ends with a line end, so tests can append further sections to it. The date is relative
// to today, which keeps the age of the file the same whenever the tests run.
std::string OneAreaTree() {
  return std::string(kBbsSection) + R"(
[area]
Name = Utilities
FileName = UTILS
Path = C:\FILES\UTILS\

[file]
Name = PKTOOLS.ZIP
Description = Archive helpers
Blocks = 10
Date = today-30
)";
}

// The entry in EXC.TXT matches neither the area nor its file, so using that list leaves nothing
// out.
std::string OneAreaWithListFiles() {
  return OneAreaTree() + R"(
[text INC.TXT]
UTILS
[end]

[text EXC.TXT]
NOTHING
[end]

[text HEAD.TXT]
Welcome to the board
[end]
)";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size is compared first because the unsigned subtraction would wrap around for a tail
  // longer than the text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes over `fd` and closes it at the end. The text is added to whatever `out` already holds.
void ReadToEnd(int fd, std::string& out) {
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again: "a" to "aa" in "a" gives "aa". `from` must not be empty, as an empty text is
  // found at every position and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Repeat(std::string_view piece, int count) {
  std::string out;
  // A count of zero or less gives an empty string, which AreaBanner relies on for long names.
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

std::string Footer() {
  return " ■ Compiled with QUORVANE v3.00\n"
         " ■ QUORVANE is made by the QUORVANE developers; free for every sysop.\n"
         "\n";
}

std::string AreaBanner(const std::string& name) {
  // Widths count characters: the name's CP437 bytes, one character each.
  const std::size_t length = support::Utf8ToCp437(name).size();
  // "Utilities" has 9 characters, so 60 are left for the bar and the row is 77 wide. The signed
  // type matters: a name over 69 characters gives a negative number and so no bar, not a huge
  // unsigned count.
  const int fill = 69 - static_cast<int>(length);
  const std::string blank(length, ' ');
  return "\n"
         " ┌─┐ " + blank + " ┌" + Repeat("─", fill) + "┐\n"
         " │▒│ " + name + " │" + Repeat("▒", fill) + "│\n"
         " └─┘ " + blank + " └" + Repeat("─", fill) + "┘\n"
         " Filename.Ext Bytes   Date      Description\n"
         " -------- --- ------- --------  ---------------------------------------------\n";
}

std::string StatisticsHead() {
  // The 23 spaces match " Directory Information " in the middle row, and with the bar of 48 the
  // box is 77 wide, like the one around an area name.
  return "\n ┌─┐" + std::string(23, ' ') + "┌" + Repeat("─", 48) + "┐\n" +
         " │▒│ Directory Information │" + Repeat("▒", 48) + "│\n" +
         " └─┘" + std::string(23, ' ') + "└" + Repeat("─", 48) + "┘\n" +
         " Directory Name                                           # Files     # Bytes\n"
         " -------------------------------------------------------- ------- -----------\n";
}

// The 58 spaces put the dashes under the two number columns of StatisticsHead.
std::string StatisticsRule() { return std::string(58, ' ') + "------- -----------\n"; }

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF as it is on disk. A file that cannot be opened gives an empty string,
  // just like an empty file; PathExists tells the two apart.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link counts as present even when its target is gone.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ListText(const std::string& bytes) {
  std::string plain;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A CR as the very last byte has no LF after it and is reported as a lone one. Such a byte
    // fails the test but stays in the text, so the comparison can still show where it is.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      plain += '\n';
      ++i;
      continue;
    }
    EXPECT_NE('\n', bytes[i]) << "a lone LF at byte " << i;
    EXPECT_NE('\r', bytes[i]) << "a lone CR at byte " << i;
    plain += bytes[i];
  }
  return support::Cp437ToUtf8(plain);
}

void E2eTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string base = (std::filesystem::temp_directory_path() / "quorvane-e2e-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, which is why it gets the
  // string's own buffer.
  ASSERT_NE(nullptr, ::mkdtemp(base.data())) << info->name();
  root_ = base;
  // The date is read once for each test, so Build and Expand agree even if midnight passes in
  // between.
  today_ = fixtures::LocalToday();
}

void E2eTest::TearDown() {
  std::error_code ec;
  // Folders a test made unreadable must be opened up again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions are opened on an entry before the iterator moves on and descends into it. Errors
    // go to `ec`, so clearing up does not throw.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root_, ec);
}

fixtures::Tree E2eTest::Build(std::string_view description) {
  tree_ = fixtures::BuildTree(description, root_, today_);
  return tree_;
}

// Starts from a fixed small set so that the settings of the machine do not reach the program. TZ
// is passed on, so that the program and the test agree on what day it is.
std::vector<std::string> E2eTest::Environment(const std::vector<std::string>& extraEnv) const {
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
  if (!tree_.BbsHome.empty()) env.push_back("BBS=" + tree_.BbsHome);
  for (char d : tree_.Drives) env.push_back(std::string("QUORVANE_DRIVE_") + d + "=" + tree_.Root);
  for (const std::string& e : extraEnv) {
    // The name includes its equals sign, so BBS= does not also match a longer name. "BBS=x"
    // replaces the variable and "BBS=" just removes it. Each entry needs that sign: without it the
    // name is empty and would match all variables.
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& x) { return x.rfind(name, 0) == 0; });
    if (e.size() > name.size()) env.push_back(e);
  }
  return env;
}

RunResult E2eTest::Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  return RunProgram(QUORVANE_BINARY, args, root_, Environment(extraEnv));
}

std::string E2eTest::List(const std::string& name) { return ListText(ReadFile(root_ + "/" + name)); }

std::string E2eTest::Expand(std::string_view text) const { return fixtures::ExpandDates(text, today_); }

std::string E2eTest::Banner() {
  return "\nQUORVANE v3.00 ∙ Compiled March 21st, 1993 ∙ Master File Generator\n"
         "QUORVANE is made by the QUORVANE developers; free for every sysop.\n\n";
}

// Returns without waiting, with -1 when the pipe or the spawn fails. After a successful start the
// caller has to wait for the process and close `readEnd`, which is -1 for an unread console.
pid_t E2eTest::Start(const std::vector<std::string>& args, int& readEnd, const StartOptions& options) {
  const bool unread = options.Unread;
  const std::vector<int>& ignored = options.Ignored;
  const int console = options.Console;
  int out[2];
  if (::pipe(out) != 0) return -1;
  if (console >= 0) {
    ::close(out[1]);
    // The duplicate takes the place of the pipe's write end, so the close further down leaves the
    // caller's own descriptor open.
    out[1] = ::dup(console);
  }
  if (unread) {
    ::close(out[0]);
    out[0] = -1;
  }
#ifdef F_SETPIPE_SZ
  // A pipe of one page fills soon: a console that is not read holds the
  // run up after a few lines.
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);
#endif
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Standard error goes to a file that each start empties, so nobody has to read it while the
  // program runs.
  posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A read end kept by the child would count as a reader of its own output, and the program would
  // not notice that the console is gone.
  if (out[0] >= 0) posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
  // The program starts with every signal at its default and none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  std::vector<struct sigaction> saved(ignored.size());
  // An ignored signal stays ignored across exec, so it is set here in the test process for the
  // time of the spawn. It also has to leave the `all` set, which would put it back to its default
  // in the child. The old actions are restored afterwards.
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    sigdelset(&all, ignored[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(ignored[i], &ignore, &saved[i]);
  }
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argStore{QUORVANE_BINARY};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv = CStringArray(argStore);
  std::vector<std::string> envStore = Environment(options.ExtraEnv);
  std::vector<char*> envp = CStringArray(envStore);
  // The child takes this process's CPUs: one of them for a run on one core.
  cpu_set_t cpus, one;
  const bool narrowed = options.OneCore && ::sched_getaffinity(0, sizeof cpus, &cpus) == 0;
  if (narrowed) {
    CPU_ZERO(&one);
    // Takes the first CPU this process may use, as CPU 0 need not be among them.
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &cpus)) continue;
      CPU_SET(cpu, &one);
      break;
    }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  pid_t pid = -1;
  if (::posix_spawn(&pid, QUORVANE_BINARY, &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  // The narrowing applies to the calling thread too, so its full set is put back once the child
  // has inherited the single CPU.
  if (narrowed) ::sched_setaffinity(0, sizeof cpus, &cpus);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  for (std::size_t i = 0; i < ignored.size(); ++i) ::sigaction(ignored[i], &saved[i], nullptr);
  ::close(out[1]);
  readEnd = out[0];
  return pid;
}

// Returns the names that start with .quorvane- directly in the folder. A folder that cannot be
// opened gives an empty result as well.
std::vector<std::string> E2eTest::Leftovers(const std::string& folder) const {
  std::vector<std::string> found;
  DIR* dir = ::opendir((root_ + "/" + folder).c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir))
    if (std::string_view(entry->d_name).rfind(".quorvane-", 0) == 0) found.emplace_back(entry->d_name);
  ::closedir(dir);
  return found;
}

}  // namespace e2e
