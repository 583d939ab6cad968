#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "Fixture.h"

namespace e2e {

/// What one run of the real binary gave.
struct RunResult {
  int ExitCode = -1;
  std::string Out;  ///< standard output, as bytes
  std::string Err;  ///< standard error
};

/// The [bbs] section of most test trees: STATUS.DAT in C:\BBS\, the other
/// data files in C:\BBS\DATA\.
inline constexpr std::string_view kBbsSection = "\n[bbs]\nHome = C:\\BBS\\\nDataPath = C:\\BBS\\DATA\\\n";

/// A tree of one area, Utilities (UTILS), holding PKTOOLS.ZIP, 1280 bytes,
/// uploaded 30 days ago.
std::string OneAreaTree();

/// That tree with the selection and header files a run may read: INC.TXT
/// (UTILS), EXC.TXT (NOTHING) and HEAD.TXT.
std::string OneAreaWithListFiles();

/// Whether `text` ends with `tail`.
bool EndsWith(const std::string& text, const std::string& tail);

/// Appends what `fd` (the read end of a started run's console) gives to
/// `out` until its end or a failure (a terminal's master side ends with
/// EIO), then closes it.
void ReadToEnd(int fd, std::string& out);

/// `piece` written `count` times.
std::string Repeat(std::string_view piece, int count);
/// `text` with every `from` replaced by `to`.
std::string Replace(std::string text, std::string_view from, std::string_view to);

/// The footer that closes every list, as List gives it.
std::string Footer();

/// An area section's empty line, banner box and column headings, for an
/// area whose name (colour codes stripped) is `name`.
std::string AreaBanner(const std::string& name);

/// The statistics section's empty line, box and headings.
std::string StatisticsHead();
/// The rule above the statistics totals line.
std::string StatisticsRule();

/// The strings as the null-terminated array of pointers that exec takes;
/// valid while `strings` is.
std::vector<char*> CStringArray(std::vector<std::string>& strings);

/// Runs `binary` with `args` in `cwd`, with exactly `env` as its
/// environment; standard input is /dev/null.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& env);

/// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);

/// A list file as text to compare: every line must end with CR LF (checked),
/// the CR LF pairs become "\n", and CP437 becomes UTF-8.
std::string ListText(const std::string& bytes);

/// How Start runs the program.
struct StartOptions {
  /// No process holds the read end of the pipe: every console write fails
  /// from the first.
  bool Unread = false;
  /// Signals that start ignored, as under nohup.
  std::vector<int> Ignored;
  /// When 0 or more, standard output is this descriptor instead of the pipe.
  int Console = -1;
  /// Environment entries on top of the run's own (as Run takes them).
  std::vector<std::string> ExtraEnv;
  /// The run may use one core only, and lists its areas in turn.
  bool OneCore = false;
};

/// Start's options, one at a time.
inline StartOptions Unread() {
  StartOptions o;
  o.Unread = true;
  return o;
}
inline StartOptions Ignoring(std::vector<int> signals) {
  StartOptions o;
  o.Ignored = std::move(signals);
  return o;
}
inline StartOptions OnConsole(int fd) {
  StartOptions o;
  o.Console = fd;
  return o;
}
inline StartOptions WithEnv(std::vector<std::string> env) {
  StartOptions o;
  o.ExtraEnv = std::move(env);
  return o;
}

/// Each test gets a fresh scratch folder that the fixture tree is built in
/// and the program runs in.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Builds the tree of `description` (with dates relative to today) in the
  /// scratch folder and points later runs at it.
  fixtures::Tree Build(std::string_view description);

  /// Runs quorvane in the scratch folder with BBS and the drive mappings of
  /// the last Build, LC_ALL=C.UTF-8 and `extraEnv` (NAME=value entries;
  /// NAME= alone removes NAME).
  RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

  /// Starts quorvane with `args` as Run does, but without waiting: standard
  /// output on a pipe of one page whose read end `readEnd` gets, standard
  /// error in err.txt of the scratch folder, every signal at its default
  /// and none blocked. Returns its process id, or -1.
  pid_t Start(const std::vector<std::string>& args, int& readEnd, const StartOptions& options = {});

  /// The temporary lists (.quorvane-XXXXXX) left in `folder` of the scratch
  /// folder.
  std::vector<std::string> Leftovers(const std::string& folder = "") const;

  /// The environment of those runs, `extraEnv` applied.
  std::vector<std::string> Environment(const std::vector<std::string>& extraEnv = {}) const;

  /// The list file at `name` below the scratch folder, as ListText.
  std::string List(const std::string& name = "FILES.TXT");

  /// `text` with {today...} placeholders filled in.
  std::string Expand(std::string_view text) const;

  /// The console text of a run that went through: the banner first.
  static std::string Banner();

  std::string root_;
  fixtures::Tree tree_;
  support::CalendarDate today_;
};

}  // namespace e2e
