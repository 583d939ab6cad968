#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

/// Tells of changes to named files in host folders, through inotify: a file
/// written, created, deleted or renamed into or out of a folder, and a
/// folder that goes away itself. Names are matched without regard to
/// letter case, as the board's names are found; any other name in a
/// watched folder (the list, its temporary file) is passed over. Waiting
/// blocks in the kernel: an idle watch costs no CPU.
class FolderWatch {
 public:
  /// Opens the watch; Available tells whether the host gives inotify.
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool Available() const { return fd_ >= 0; }
  /// The host's error number when the watch is not available.
  int Error() const { return error_; }

  /// Watches exactly these folders (host paths), each for its names, in
  /// place of what was watched before. A folder that cannot be watched is
  /// left out and returned, with the host's reason.
  std::vector<std::pair<std::string, std::string>> Watch(const std::map<std::string, std::set<std::string>>& names);

  /// Waits up to `timeoutMs` milliseconds (-1: for ever) for changes, and
  /// returns the host paths that changed (folder and name as the host gave
  /// it); empty when the time passed first. A lost event (the kernel's
  /// queue overflowed) shows as the path "*". Throws std::system_error when
  /// the watch fails.
  std::vector<std::string> Wait(int timeoutMs);

 private:
  struct Watched {
    std::string Folder;
    std::set<std::string> Names;  ///< upper-cased
  };
  int fd_ = -1;
  int error_ = 0;
  std::map<int, Watched> watches_;
};

/// Where a change to the host file `path` shows: for each symbolic link on
/// the way to it (a folder's or the file's own, followed as the host
/// follows them), the link's folder and name, so that a link swapped for
/// another is seen; then the folder the path leads to and the file's name
/// there, or, while a folder on the way does not exist, the deepest one
/// that does and the name of the next one down.
std::vector<std::pair<std::string, std::string>> WatchPointsOf(const std::string& path);

/// How a run made in a process of its own ended.
struct RunEnd {
  int ExitCode = 0;  ///< its exit code, when it exited
  int Signal = 0;    ///< the signal that ended it, or 0 when it exited
};

/// Makes `run` in a child process and waits for its end, its result the
/// child's exit code. Nothing the run does outlives it: a fault, a mapped
/// file cut under it, memory that runs out, the memory it took, its
/// threads. A signal that would end this process while it waits (SIGTERM,
/// Ctrl-C ...) goes on to the run, and once the run is over, with its
/// temporary files removed, ends this process as it would have. Call it
/// with no other thread running. Throws std::system_error when no process
/// can be made.
RunEnd RunInChildProcess(const std::function<int()>& run);

}  // namespace platform
