// Runs one command and reports what it cost:
//
//   bench_measure CONSOLE_FILE COMMAND ARG...
//
// The command's standard output goes to CONSOLE_FILE. One line is printed:
//
//   WALL_S USER_S SYS_S MAXRSS_KIB EXIT
//
// from a monotonic clock around fork and wait, and the child's own resource
// use as wait4 reports it (peak resident set in KiB, as Linux counts it).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_measure CONSOLE_FILE COMMAND ARG...\n");
    return 2;
  }
  const int console = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (console < 0) {
    std::fprintf(stderr, "bench_measure: cannot create %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  const double start = Now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "bench_measure: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    ::dup2(console, STDOUT_FILENO);
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[2], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "bench_measure: wait: %s\n", std::strerror(errno));
      return 2;
    }
  }
  const double wall = Now() - start;
  ::close(console);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss, code);
  return 0;
}
