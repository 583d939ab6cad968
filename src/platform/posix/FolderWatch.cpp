#include "platform/posix/FolderWatch.h"

#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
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

// The parts of a path between its slashes, in order.
void PushParts(const std::string& path, std::deque<std::string>& parts) {
  std::deque<std::string> own;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) own.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  parts.insert(parts.begin(), own.begin(), own.end());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> WatchPointsOf(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> points;
  // The path is followed part by part as the host follows it, `at` the
  // folder reached so far, free of links: "" for the root, "." for the
  // current folder.
  std::string at = !path.empty() && path[0] == '/' ? "" : ".";
  std::deque<std::string> parts;
  PushParts(path, parts);
  int links = 0;
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    const std::string folder = at.empty() ? "/" : at;
    const std::string next = at == "." ? part : at + "/" + part;
    if (part == "..") {
      // `at` holds no link, so its parent is the name without its last part.
      const std::size_t slash = at.rfind('/');
      const std::string last = slash == std::string::npos ? at : at.substr(slash + 1);
      if (at.empty()) continue;
      if (last == "." || last == "..") at = next;
      else at = slash == std::string::npos ? "." : at.substr(0, slash);
      continue;
    }
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) {
      points.emplace_back(folder, part);
      break;
    }
    // As many links as the host follows in one path.
    if (S_ISLNK(info.st_mode) && links < 40) {
      ++links;
      points.emplace_back(folder, part);
      std::string target(PATH_MAX, '\0');
      const ssize_t size = ::readlink(next.c_str(), target.data(), target.size());
      if (size <= 0) break;
      target.resize(static_cast<std::size_t>(size));
      if (target[0] == '/') at = "";
      PushParts(target, parts);
      continue;
    }
    if (parts.empty() || !S_ISDIR(info.st_mode)) {
      points.emplace_back(folder, part);
      break;
    }
    at = next;
  }
  return points;
}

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
