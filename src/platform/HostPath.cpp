/*
 * Turns DOS names into host paths in two separate steps. The mapping step is pure text work: it
 * swaps the drive for its folder and the backslashes for slashes. The resolving step then looks at
 * the disk and corrects the letter case of each component, going from left to right because each
 * folder must be known before it can be searched.
 */
#include "platform/HostPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {

MappedName MapDosNameOnDrives(std::string_view dosName, const DriveFolderOf& driveFolder) {
  MappedName mapped;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    // Clearing bit 0x20 makes an ASCII letter upper case: "c" is 0x63 and becomes 0x43, "C".
    const char letter = static_cast<char>(rest[0] & ~0x20);
    mapped.Drive = letter;
    const auto value = driveFolder(letter);
    // An empty folder counts as no mapping; this also keeps the back() below off an empty string.
    if (value && !value->empty()) {
      mapped.Path = *value;
      rest.remove_prefix(2);
      // C:\BBS and C:BBS both name BBS at the top of the drive's folder,
      // with one slash between, whether or not the folder ends in one.
      const bool rooted = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
      if (mapped.Path.back() == '/') {
        if (rooted) rest.remove_prefix(1);
      } else if (!rest.empty() && !rooted) {
        mapped.Path += '/';
      }
    } else {
      mapped.UnmappedDrive = letter;
    }
  }
  // Only the name's own text is converted; the drive's folder was copied before and keeps any
  // backslash it has.
  for (char c : rest) mapped.Path += c == '\\' ? '/' : c;
  return mapped;
}

MappedName MapDosName(std::string_view dosName,
                      const std::function<std::optional<std::string>(const char*)>& getEnv) {
  return MapDosNameOnDrives(dosName, [&](char letter) {
    const std::string variable = std::string("QUORVANE_DRIVE_") + letter;
    return getEnv(variable.c_str());
  });
}

// Folds ASCII letters only, whatever the locale; other bytes must be identical.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

namespace {

bool Exists(const std::string& path) {
  // lstat does not follow a link at the end of the path, so a dangling symbolic link counts as
  // there.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of `folder`, in byte order, that equals `name` without case.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    // readdir promises no order, so the smallest match is kept to give the same answer each time.
    // It is copied because the entry may be overwritten by the next read.
    if (EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  ::closedir(dir);
  return best;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  // An exact path is returned untouched, without reading any folder.
  if (Exists(path)) return path;
  std::string resolved;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    i = 1;
  }
  bool lost = false;  // once a component is missing, the rest is kept as given
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + i, end - i);
    const bool last = end == path.size();
    if (component.empty()) {
      if (!last && !resolved.empty() && resolved.back() != '/') resolved += '/';
      i = end + 1;
      continue;
    }
    std::string candidate = resolved + std::string(component);
    // With /srv/bbs on disk, "/srv/BBS/x" keeps "/srv", then finds no "BBS", searches /srv and
    // goes on from "/srv/bbs/". After a miss the searches stop, as nothing can lie below a missing
    // folder.
    if (!lost && component != "." && component != ".." && !Exists(candidate)) {
      // The folder to search is what has been resolved so far.
      std::string folder = resolved;
      // Drops the trailing slash, but leaves the root as "/"; an empty folder would mean the
      // current one.
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (const auto match = FindIgnoringCase(folder, component)) candidate = resolved + *match;
      else lost = true;
    }
    resolved = std::move(candidate);
    if (!last) resolved += '/';
    i = end + 1;
  }
  return resolved;
}

}  // namespace platform
