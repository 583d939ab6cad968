// The endings of a run: the cleanup on every signal that would end it, the
// report of a file cut under its mapped window, and the table of temporary
// files that the cleanup removes. What the handlers read is the signal
// state, in one home.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/posix/FolderWatch.h"
#include "platform/posix/PosixInternal.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixSignalState.h"
#include "support/ExitCode.h"
#include "support/IoFailure.h"
#include "support/RawWrite.h"

namespace platform {

namespace posix {

SignalState gSignalState;

bool HoldConsoleText(int fd, const char* text, std::size_t size) noexcept {
  const std::size_t held = gSignalState.HeldConsoleLength.load(std::memory_order_relaxed);
  if (held > 0 && gSignalState.HeldConsoleFd != fd) return false;
  if (size > kHeldConsoleBytes - held) return false;
  gSignalState.HeldConsoleFd = fd;
  std::memcpy(gSignalState.HeldConsole + held, text, size);
  gSignalState.HeldConsoleLength.store(held + size, std::memory_order_release);
  return true;
}

int WriteHeldConsole() noexcept {
  // Taken before the write: a handler that comes meanwhile must not
  // write the same bytes again.
  const std::size_t held = gSignalState.HeldConsoleLength.exchange(0, std::memory_order_acquire);
  return held == 0 ? 0 : support::WriteEveryByte(gSignalState.HeldConsoleFd, gSignalState.HeldConsole, held);
}

}  // namespace posix

namespace {

using posix::gSignalState;
using posix::kSlotsPerChunk;
using posix::MappedWindowSlot;
using posix::TemporaryChunk;
using posix::TemporarySlot;

// The signals that another process or the terminal sends to end a run.
constexpr int kSentSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                                SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
#ifdef SIGPOLL
                                SIGPOLL,
#endif
#ifdef SIGPWR
                                SIGPWR,
#endif
};

// The signals of the program's own doing that end it: its faults, an
// abort, and a write to a closed pipe or past the file-size limit.
constexpr int kOwnEndingSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGSEGV, SIGPIPE, SIGXFSZ, SIGSYS};

// Calls `use` with each sent signal, the real-time ones included.
template <typename Use>
void ForEachSentSignal(Use use) noexcept {
  for (const int sig : kSentSignals) use(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) use(sig);
#endif
}

extern "C" void CleanUpAndDie(int sig) {
  CleanUpForAbruptEnd();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  // The signal is blocked while this handler runs, so it takes the process
  // with its default action as soon as the handler returns.
  ::raise(sig);
}

// Signals that were ignored at the start, or that someone else already
// handles (a sanitizer), are left as they are.
void CleanUpOn(int sig) {
  struct sigaction before {};
  if (::sigaction(sig, nullptr, &before) != 0) return;
  if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = CleanUpAndDie;
  sigfillset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// The run ends as a read past the end of the file ends it: the fatal report
// on the console, no temporary list left, exit code 100. A fault anywhere
// else is none of this handler's business and gets the default action when
// the faulting access runs again.
extern "C" void ReportShrunkInputAndExit(int, siginfo_t* info, void*) {
  // Two threads may fault at once (a worker in a large area's window, the
  // loop in VERBOSE.DAT's): one report, from the first; the other waits
  // for its end.
  static std::atomic_flag reporting = ATOMIC_FLAG_INIT;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const MappedWindowSlot& slot : gSignalState.Windows) {
    if (address >= slot.Begin.load() && address < slot.End.load()) {
      if (reporting.test_and_set())
        for (;;) ::pause();
      (void)posix::WriteHeldConsole();
      (void)support::WriteEveryByte(gSignalState.ConsoleFd, slot.Report, slot.ReportLength);
      (void)support::WriteEveryByte(STDERR_FILENO, slot.HostReport, slot.HostReportLength);
      // The report has cleared the line and reset the colours itself.
      RemoveTemporaryFiles();
      ::_exit(support::kReadFailure);
    }
  }
  ::signal(SIGBUS, SIG_DFL);
}

}  // namespace

AbruptEndGuard::AbruptEndGuard() {
  // Every signal that would end the run, bar SIGKILL and SIGSTOP, which
  // cannot be caught, and SIGBUS, which the input mapping takes. A signal
  // that was ignored at the start (nohup, a background job) stays ignored,
  // and one that someone else already handles is left to them.
  // Nothing here allocates: memory may be short from the start.
  // A closed pipe on standard output shows as a failed console write, which
  // ends the run like any other, rather than as a silent death.
  ::signal(SIGPIPE, SIG_IGN);
  // So does a list that outgrows the file-size limit (ulimit -f): the write
  // fails with EFBIG instead of the default death, which would leave the
  // temporary list behind.
  ::signal(SIGXFSZ, SIG_IGN);
  ForEachSentSignal(CleanUpOn);
  for (const int sig : kOwnEndingSignals) CleanUpOn(sig);
  struct sigaction action {};
  action.sa_sigaction = ReportShrunkInputAndExit;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

void HoldEndingSignals(sigset_t& before) noexcept {
  // The signals another process or the terminal sends; the faults of the
  // program itself (SIGSEGV, SIGFPE ...) cannot wait and are not held.
  sigset_t held;
  sigemptyset(&held);
  ForEachSentSignal([&held](int sig) { sigaddset(&held, sig); });
  ::sigprocmask(SIG_BLOCK, &held, &before);
}

void ReleaseEndingSignals(const sigset_t& before) noexcept { ::sigprocmask(SIG_SETMASK, &before, nullptr); }

void EndForWantOfMemory() {
  // Threads that run out together report it once: the first ends the run.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    for (;;) ::pause();
  CleanUpForAbruptEnd();
  ReportWithoutMemory("out of memory");
  ::_exit(support::kInternalFailure);
}

void ReportWithoutMemory(std::string_view text, std::string_view more) noexcept {
  for (const std::string_view part : {Diagnostics::kPrefix, text, more, std::string_view("\n")})
    (void)support::WriteEveryByte(STDERR_FILENO, part.data(), part.size());
}

void CleanUpForAbruptEnd() noexcept {
  RemoveTemporaryFiles();
  (void)posix::WriteHeldConsole();
  if (gSignalState.ConsoleEscapes) {
    static const char kReset[] = "\x1b[0m\n";
    // A terminal held by flow control (Ctrl-S) must not hold the ending up.
    const int flags = ::fcntl(gSignalState.ConsoleFd, F_GETFL);
    if (flags >= 0) ::fcntl(gSignalState.ConsoleFd, F_SETFL, flags | O_NONBLOCK);
    // Nothing is left to tell of a failure.
    (void)support::WriteEveryByte(gSignalState.ConsoleFd, kReset, sizeof kReset - 1);
    if (flags >= 0) ::fcntl(gSignalState.ConsoleFd, F_SETFL, flags);
  }
}


int CreateTemporaryFile(std::string& pathTemplate, int& slot) {
  slot = -1;
  // No signal may come between the file's creation and its entry in the
  // table, or it could leave the file behind.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  int fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
  int error = errno;
  if (fd >= 0) {
    TemporarySlot* free = nullptr;
    int index = 0;
    for (TemporaryChunk* chunk = &gSignalState.Temporary; free == nullptr; chunk = chunk->Next.load()) {
      for (int i = 0; i < kSlotsPerChunk && free == nullptr; ++i, ++index)
        if (chunk->Slots[i].InUse.load() == 0) free = &chunk->Slots[i];
      // The new chunk is whole before a handler can reach it.
      if (free == nullptr && chunk->Next.load() == nullptr) chunk->Next.store(new (std::nothrow) TemporaryChunk{});
      if (free == nullptr && chunk->Next.load() == nullptr) break;
    }
    if (free != nullptr && free->Capacity <= pathTemplate.size()) {
      delete[] free->Path;
      free->Capacity = pathTemplate.size() + 1;
      free->Path = new (std::nothrow) char[free->Capacity];
      if (free->Path == nullptr) free->Capacity = 0;
    }
    if (free != nullptr && free->Path != nullptr) {
      std::memcpy(free->Path, pathTemplate.c_str(), pathTemplate.size() + 1);
      free->InUse.store(1);
      slot = index - 1;
    } else {
      ::close(fd);
      ::unlink(pathTemplate.c_str());
      fd = -1;
      error = ENOMEM;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

void ForgetTemporaryFile(int slot) noexcept {
  if (slot < 0) return;
  TemporaryChunk* chunk = &gSignalState.Temporary;
  for (; chunk != nullptr && slot >= kSlotsPerChunk; slot -= kSlotsPerChunk) chunk = chunk->Next.load();
  if (chunk != nullptr) chunk->Slots[slot].InUse.store(0);
}

void RemoveTemporaryFiles() noexcept {
  for (TemporaryChunk* chunk = &gSignalState.Temporary; chunk != nullptr; chunk = chunk->Next.load())
    for (TemporarySlot& temporary : chunk->Slots)
      if (temporary.InUse.load() != 0) ::unlink(temporary.Path);
}

RunEnd RunInChildProcess(const std::function<int()>& run) {
  // The child's end comes as SIGCHLD, which an inherited SIG_IGN would
  // take away (the child would be reaped unseen).
  struct sigaction childEnds {};
  childEnds.sa_handler = SIG_DFL;
  sigemptyset(&childEnds.sa_mask);
  ::sigaction(SIGCHLD, &childEnds, nullptr);
  // Until the child has ended, the signals that end this process are
  // taken here, in order, rather than by their handlers. One that was
  // ignored at the start stays ignored: a blocked signal is kept even when
  // ignored, so it is not waited for.
  sigset_t waited, before;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  ForEachSentSignal([&waited](int sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) return;
    sigaddset(&waited, sig);
  });
  ::sigprocmask(SIG_BLOCK, &waited, &before);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    throw std::system_error(error, std::generic_category(), "a process for the run");
  }
  if (child == 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    int code = support::kInternalFailure;
    try {
      code = run();
    } catch (...) {
      // The run reports its own failures; nothing may return into the
      // watch's stack in this process.
    }
    ::_exit(code);
  }
  int passedOn = 0;
  int status = 0;
  for (;;) {
    const int sig = ::sigwaitinfo(&waited, nullptr);
    if (sig < 0) {
      if (errno == EINTR) continue;
      // No wait is possible: the child is waited for without the signals.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (sig == SIGCHLD) {
      if (::waitpid(child, &status, WNOHANG) == child) break;
      continue;
    }
    // The run ends by it too, removing its temporary files, and this
    // process after it.
    if (passedOn == 0) passedOn = sig;
    ::kill(child, sig);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (passedOn != 0) CleanUpAndDie(passedOn);
  RunEnd end;
  if (WIFSIGNALED(status)) end.Signal = WTERMSIG(status);
  else end.ExitCode = WEXITSTATUS(status);
  return end;
}

}  // namespace platform
