#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace platform {

/// The host layer on a POSIX system: standard output as the console, DOS
/// names mapped to host paths, the local date.
class PosixPlatform : public Platform {
 public:
  /// Reads the console's character set from the locale (setlocale must have
  /// run), and whether the console, `consoleFd` (standard output unless a
  /// test gives another), is a terminal and which escape sequences it gets:
  /// colours unless NO_COLOR is set and not empty, the clearing of a line on
  /// every terminal, and nothing at all when TERM is "dumb".
  explicit PosixPlatform(int consoleFd = STDOUT_FILENO);
  ~PosixPlatform() override;

  std::optional<std::string> GetEnv(const char* name) override;
  OpenResult OpenInput(std::string_view dosName) override;
  bool IsRegularFile(std::string_view dosName) override;
  std::vector<std::string> FolderEntries(std::string_view dosFolder) override;
  std::unique_ptr<OutputFile> CreateOutput(std::string_view name, int& error) override;
  void ConsoleWrite(std::string_view cp437) override;
  void ConsoleWriteData(std::string_view cp437) override;
  bool ConsoleIsTerminal() override;
  void ConsoleColour(Colour colour) override;
  void ConsoleClearEol() override;
  void ErrorLine(std::string_view text) noexcept override;
  support::CalendarDate Today() override;
  /// The drives of QUORVANE_DRIVE_X and of the mount lines of the emulator
  /// configuration named by QUORVANE_EMULATOR_CONF; a variable wins for its
  /// letter. Read on first use, when its warnings are given.
  HostName LocateName(std::string_view dosName) override;
  std::vector<DriveMapping> DriveMap() override;

  /// Whether the locale's character set is UTF-8.
  bool Utf8Locale() const { return utf8Console_; }

  /// Writes what the console still holds and resets its colours. Never fails.
  void EndConsole() noexcept;

  /// Removes the list's temporary file when SIGINT, SIGTERM or SIGHUP ends
  /// the run.
  static void InstallSignalCleanup();

  /// Whether the host file at `path` is one that this run has read.
  bool IsFileRead(dev_t device, ino_t inode) const;

 private:
  std::string HostPath(std::string_view dosName);
  void FlushConsole();
  /// Sets what the console gets from whether consoleFd_ is a terminal, TERM
  /// and NO_COLOR; to be run again when consoleFd_ changes.
  void DetectConsole();
  void LoadDrives();

  int consoleFd_ = STDOUT_FILENO;
  bool utf8Console_ = false;
  bool terminalConsole_ = false;
  bool colourConsole_ = false;
  bool clearingConsole_ = false;
  bool colourUsed_ = false;
  std::string console_;
  std::string hintedDrives_;
  bool drivesLoaded_ = false;
  std::array<std::optional<DriveMapping>, 26> drives_;
  std::string warnedDrives_;
  std::vector<std::pair<dev_t, ino_t>> filesRead_;
};

}  // namespace platform
