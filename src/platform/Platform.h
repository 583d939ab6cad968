#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/Text.h"

namespace platform {

/// The console colours the program uses, by their 16-colour palette number.
enum class Colour : std::uint8_t { Cyan = 3, LightCyan = 11, LightMagenta = 13, Yellow = 14 };

/// A file opened for reading. Names given to the platform are DOS names as
/// the program holds them (C:\BBS\UPLOADS.DAT); the platform maps them.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// The file's size in bytes when it was opened.
  virtual std::uint64_t Size() const = 0;
  /// Reads up to `out.size()` bytes from `offset`; fewer at the end of the
  /// file. Throws IoFailure (100) when the host reports a read error.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  /// Closes the file; throws IoFailure with the host's error number.
  virtual void Close() = 0;
};

/// The list file being written.
class OutputFile {
 public:
  /// An output dropped before Finish leaves no trace, and any earlier list
  /// stands as it was.
  virtual ~OutputFile() = default;
  /// Throws IoFailure (101) when the bytes cannot be written.
  virtual void Write(std::span<const char> bytes) = 0;
  /// Completes the list and puts it in place. Returns false, leaving the
  /// earlier file untouched, when the target turned out to be one of the
  /// files the run read. Throws IoFailure for a failure of the host.
  virtual bool Finish() = 0;
};

/// The outcome of an open: the file, or the host's error number.
struct OpenResult {
  std::unique_ptr<InputFile> File;
  int Error = 0;
};

/// The host services the program uses: the stand-ins for the DOS services.
class Platform {
 public:
  virtual ~Platform() = default;

  /// The value of an environment variable, when it is defined.
  virtual std::optional<std::string> GetEnv(const char* name) = 0;

  /// Opens a file for reading. A folder fails to open (EISDIR).
  virtual OpenResult OpenInput(std::string_view dosName) = 0;
  /// True for a regular file; "*" and "?" in the last component match any
  /// file. Only the first 79 characters of the name count.
  virtual bool FileExists(std::string_view dosName) = 0;
  /// Creates (or replaces) the list file; null with the error number set on
  /// failure.
  virtual std::unique_ptr<OutputFile> CreateOutput(std::string_view name, int& error) = 0;
  /// Whether two names of files to write stand for the same host file: the
  /// same file by device and inode when both exist, else the same path.
  virtual bool SameFile(std::string_view dosA, std::string_view dosB) { return dosA == dosB; }

  /// Writes CP437 text to the console. Throws IoFailure (101) on failure.
  virtual void ConsoleWrite(std::string_view cp437) = 0;
  /// Sets the console text colour (shown only on a colour terminal).
  virtual void ConsoleColour(Colour colour) = 0;
  /// Clears from the cursor to the end of the console line.
  virtual void ConsoleClearEol() = 0;

  /// Writes one line to standard error, for reports that the console
  /// cannot carry. Never fails.
  virtual void ErrorLine(std::string_view text) noexcept = 0;

  /// Today's local date.
  virtual support::CalendarDate Today() = 0;
};

/// Opens a file that must open: a failure is a fatal I/O failure.
std::unique_ptr<InputFile> OpenInputOrFail(Platform& platform, std::string_view dosName);

}  // namespace platform
