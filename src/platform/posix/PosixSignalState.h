#pragma once

// What the signal handlers of the POSIX host may read, in one home: where
// the console goes and whether it carries escape sequences, the table of
// temporary files, and the table of mapped input windows. The host layer
// keeps it up to date as the run goes; a handler reads it and touches
// nothing else. Only the files of that layer include it.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::posix {

/// A temporary file that exists now. Its path is written while signals
/// are blocked and only then marked in use. A handler may run on another
/// thread meanwhile (a fault of a worker), so the mark is an atomic that
/// publishes the path written before it.
struct TemporarySlot {
  char* Path;
  std::size_t Capacity;
  std::atomic<int> InUse;
};

/// Slots of temporary files in chunks that are only ever added, never
/// moved or freed, so that a handler can walk them at any moment. A long
/// web page has a file per page, so there may be many.
inline constexpr int kSlotsPerChunk = 64;
struct TemporaryChunk {
  TemporarySlot Slots[kSlotsPerChunk];
  std::atomic<TemporaryChunk*> Next;
};
// What a handler reads must never wait for a lock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TemporaryChunk*>::is_always_lock_free);

/// A mapped window of an input file: a file that shrinks while it is
/// mapped faults at the first byte that is gone. The window carries the
/// fatal report of a read past the end of its file, made ready when the
/// window is mapped, in the console's encoding, since nothing may be built
/// in the handler.
struct MappedWindowSlot {
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};
  char Report[1024];
  std::size_t ReportLength = 0;
  /// The line on standard error that names the host file.
  char HostReport[1024];
  std::size_t HostReportLength = 0;
};
inline constexpr std::size_t kMappedWindowSlots = 8;

/// Console text held back from a console that is a regular file (the log
/// of a cron run), so that its many short progress lines reach the file in
/// a few writes rather than one each.
inline constexpr std::size_t kHeldConsoleBytes = 4096;

struct SignalState {
  /// The console's descriptor, and whether it carries escape sequences:
  /// a signal leaves a terminal with its colours reset and the progress
  /// line ended.
  volatile sig_atomic_t ConsoleFd = STDOUT_FILENO;
  volatile sig_atomic_t ConsoleEscapes = 0;
  /// The held console text and the descriptor it is for. It is written
  /// before anything else reaches that file or standard error, at the end
  /// of the run, and by a handler that ends the run, so that the file gets
  /// every byte in its order however the run ends. The length is
  /// published after the bytes, for a handler on another thread.
  char HeldConsole[kHeldConsoleBytes];
  std::atomic<std::size_t> HeldConsoleLength{0};
  volatile sig_atomic_t HeldConsoleFd = STDOUT_FILENO;
  TemporaryChunk Temporary{};
  MappedWindowSlot Windows[kMappedWindowSlots];
  std::atomic<bool> WindowInUse[kMappedWindowSlots]{};
};

/// The one instance.
extern SignalState gSignalState;

/// Adds `text` to the held console text of descriptor `fd`; false, and
/// nothing held, when it does not fit or text for another descriptor is
/// held: the caller then writes the held text and its own.
bool HoldConsoleText(int fd, const char* text, std::size_t size) noexcept;
/// Writes the held console text, if any. Async-signal-safe; returns 0 or
/// the error number of the write that failed.
int WriteHeldConsole() noexcept;

}  // namespace platform::posix
