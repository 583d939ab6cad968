#pragma once

#include <sys/types.h>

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
  std::unique_ptr<OutputFile> CreateOutput(std::string_view name, int& error) override;
  bool SameFile(std::string_view dosA, std::string_view dosB) override;
  void ConsoleWrite(std::string_view cp437) override;
  void ConsoleColour(Colour colour) override;
  void ConsoleClearEol() override;
  void ErrorLine(std::string_view text) noexcept override;
  support::CalendarDate Today() override;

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

  bool utf8Console_ = false;
  bool colourConsole_ = false;
  bool colourUsed_ = false;
  std::string console_;
  std::string hintedDrives_;
  std::vector<std::pair<dev_t, ino_t>> filesRead_;
};

}  // namespace platform
