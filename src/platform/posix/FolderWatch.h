#pragma once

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

}  // namespace platform
