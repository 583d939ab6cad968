#pragma once

#include <sys/types.h>
#include <unistd.h>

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
  /// run) and whether standard output is a colour terminal.
  PosixPlatform();
  ~PosixPlatform() override;

  std::optional<std::string> GetEnv(const char* name) override;
  OpenResult OpenInput(std::string_view dosName) override;
  bool FileExists(std::string_view dosName) override;
  CreateResult CreateOutput(std::string_view name, const ProtectedFiles& protect) override;
  void ConsoleWrite(std::string_view cp437) override;
  void ConsoleColour(Colour colour) override;
  void ConsoleClearEol() override;
  void ErrorLine(std::string_view text) noexcept override;
  support::CalendarDate Today() override;

  /// Writes what the console still holds and resets its colours. Never fails.
  void EndConsole() noexcept;

  /// Sends the console to standard error when the list named is standard
  /// output ("-", /dev/stdout or the very file), before anything is written,
  /// so that the list arrives there clean.
  void KeepConsoleOffTheList(std::string_view listName);

  /// Makes every signal that would end the run remove the temporary files
  /// first, and on a colour terminal reset the colours and end the progress
  /// line. Signals ignored at the start stay ignored.
  static void InstallSignalCleanup();

  /// Whether the host file at `path` is one that this run has read.
  bool IsFileRead(dev_t device, ino_t inode) const;

 private:
  std::string HostPath(std::string_view dosName);
  /// HostPath without the hint about an unmapped drive.
  std::string QuietHostPath(std::string_view dosName);
  /// Why the list may not be the file at `path`, or empty.
  std::string ProtectedFileAt(const std::string& path, const ProtectedFiles& protect);
  /// Writes the console to `fd` from now on.
  void UseConsole(int fd);
  void FlushConsole();

  int consoleFd_ = STDOUT_FILENO;
  bool utf8Console_ = false;
  bool colourConsole_ = false;
  bool colourUsed_ = false;
  std::string console_;
  std::string hintedDrives_;
  std::vector<std::pair<dev_t, ino_t>> filesRead_;
};

/// Creates a temporary file from `pathTemplate` (ending XXXXXX, filled in)
/// as mkostemp does, and enters it in the table of files that a signal
/// removes; `slot` is its entry. Returns the descriptor, or -1 with errno.
int CreateTemporaryFile(std::string& pathTemplate, int& slot);
/// Takes the file out of that table (once it is renamed or removed).
void ForgetTemporaryFile(int slot) noexcept;
/// Removes every file in the table. Async-signal-safe, for signal handlers.
void RemoveTemporaryFiles() noexcept;
/// For a run that ends without unwinding (a signal, memory gone): removes
/// the temporary files and, on a colour terminal, resets the colours and
/// ends the progress line. Async-signal-safe.
void CleanUpForAbruptEnd() noexcept;

}  // namespace platform
