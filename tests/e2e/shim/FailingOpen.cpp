// A library the end-to-end tests preload into the program to make the host
// do on demand what no file system here does at a chosen moment:
// FAILING_OPEN="<error number>:<end of the path>" makes every open of a
// path that ends so fail with that number, SIGNAL_ON_OPEN="<signal>:<end
// of the path>" sends the program the signal just before such an open, and
// SIGNAL_ON_PWRITE="<signal>:<n>" just before its n-th pwrite, and
// PWRITE_WRITES_NOTHING="<n>:<count>" makes its n-th pwrite and the
// count - 1 after it write nothing and return 0, as no disk here does.
#include <dlfcn.h>
#include <fcntl.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The number of the rule "<number>:<end of the path>" in variable
// `variable` when `path` ends so, else 0.
int RuleFor(const char* variable, const char* path) {
  const char* rule = std::getenv(variable);
  if (rule == nullptr || path == nullptr) return 0;
  const char* colon = std::strchr(rule, ':');
  if (colon == nullptr) return 0;
  const char* tail = colon + 1;
  const std::size_t pathLength = std::strlen(path), tailLength = std::strlen(tail);
  if (tailLength == 0 || pathLength < tailLength || std::strcmp(path + pathLength - tailLength, tail) != 0) return 0;
  return std::atoi(rule);
}

// The error number for `path`, or 0 when it opens as usual; first the
// signal of its open, if it has one.
int FailureFor(const char* path) {
  if (const int sig = RuleFor("SIGNAL_ON_OPEN", path)) ::raise(sig);
  return RuleFor("FAILING_OPEN", path);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (const int error = FailureFor(path)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (const int error = FailureFor(path)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (const int error = FailureFor(path)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

namespace {

void SignalOnPwrite() {
  static std::atomic<int> calls{0};
  const char* rule = std::getenv("SIGNAL_ON_PWRITE");
  if (rule == nullptr) return;
  const char* colon = std::strchr(rule, ':');
  if (colon != nullptr && ++calls == std::atoi(colon + 1)) ::raise(std::atoi(rule));
}

// Whether this pwrite is one that PWRITE_WRITES_NOTHING makes write nothing.
bool PwriteWritesNothing() {
  static std::atomic<int> calls{0};
  const char* rule = std::getenv("PWRITE_WRITES_NOTHING");
  if (rule == nullptr) return false;
  const char* colon = std::strchr(rule, ':');
  if (colon == nullptr) return false;
  const int call = ++calls, first = std::atoi(rule);
  return call >= first && call < first + std::atoi(colon + 1);
}

}  // namespace

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  SignalOnPwrite();
  if (PwriteWritesNothing()) return 0;
  return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  SignalOnPwrite();
  if (PwriteWritesNothing()) return 0;
  return Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, data, size, offset);
}

pid_t fork() {
  if (const char* rule = std::getenv("FAILING_FORK")) {
    errno = std::atoi(rule);
    return -1;
  }
  return Next<pid_t (*)()>("fork")();
}

}  // extern "C"
