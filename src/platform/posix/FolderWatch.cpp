#include "platform/posix/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Writes, creations, deletions and renames of a folder's entries; a file
// written in place (as the board appends to a .DIR file) shows by its
// writes, a file put in place by a rename by its arrival.
constexpr std::uint32_t kEntryEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

FolderWatch::FolderWatch() {
  fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ < 0) error_ = errno;
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::pair<std::string, std::string>> FolderWatch::Watch(
    const std::map<std::string, std::set<std::string>>& names) {
  std::vector<std::pair<std::string, std::string>> failed;
  std::map<int, Watched> now;
  for (const auto& [folder, wanted] : names) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kEntryEvents | kFolderEvents | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd < 0) {
      failed.emplace_back(folder, std::strerror(errno));
      continue;
    }
    // Two names of one folder (a link) share its watch.
    Watched& watched = now[wd];
    watched.Folder = folder;
    for (const std::string& name : wanted) watched.Names.insert(Upper(name));
  }
  // A watch that is kept keeps its queued events.
  for (const auto& [wd, watched] : watches_)
    if (now.count(wd) == 0) ::inotify_rm_watch(fd_, wd);
  watches_ = std::move(now);
  return failed;
}

std::vector<std::string> FolderWatch::Wait(int timeoutMs) {
  std::vector<std::string> changed;
  pollfd waiting{fd_, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, timeoutMs);
  if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  if (ready <= 0) return changed;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), "inotify read");
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changed.emplace_back("*");
        continue;
      }
      const auto it = watches_.find(event->wd);
      if (it == watches_.end()) continue;
      if ((event->mask & (kFolderEvents | IN_IGNORED)) != 0) {
        changed.push_back(it->second.Folder);
        continue;
      }
      if (event->len == 0) continue;
      const std::string name(event->name);
      if (it->second.Names.count(Upper(name)) != 0) changed.push_back(it->second.Folder + "/" + name);
    }
  }
  return changed;
}

}  // namespace platform
