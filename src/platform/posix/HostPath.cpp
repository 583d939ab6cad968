#include "platform/posix/HostPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

// Compares two names as their upper-cased forms, in byte order.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (Folded(a[i]) != Folded(b[i])) return Folded(a[i]) < Folded(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void ReadFolder(const std::string& folder, FolderIndex& index) {
  index.Read = true;
  index.Names.clear();
  index.Starts.clear();
  struct stat st;
  index.Missing = ::stat(folder.c_str(), &st) != 0;
  if (!index.Missing) index.Modified = st.st_mtim;
  ::clock_gettime(CLOCK_REALTIME, &index.ReadTime);
  DIR* dir = index.Missing ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) {
    index.Missing = true;
    return;
  }
  // Each name is kept with its type byte before it, so that the sort
  // carries the types along.
  while (const dirent* entry = ::readdir(dir)) {
    index.Names += static_cast<char>(entry->d_type);
    index.Starts.push_back(static_cast<std::uint32_t>(index.Names.size()));
    index.Names += entry->d_name;
    index.Names += '\0';
  }
  ::closedir(dir);
  std::sort(index.Starts.begin(), index.Starts.end(), [&index](std::uint32_t a, std::uint32_t b) {
    const std::string_view x = index.NameAt(a), y = index.NameAt(b);
    const int order = CompareFolded(x, y);
    return order != 0 ? order < 0 : x < y;
  });
  index.Types.resize(index.Starts.size());
  for (std::size_t i = 0; i < index.Starts.size(); ++i)
    index.Types[i] = static_cast<unsigned char>(index.Names[index.Starts[i] - 1]);
}

// The key of a folder in the indexes: its path without a trailing slash,
// "." for the current folder.
std::string FolderKey(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder.empty() ? std::string(".") : std::string(folder);
}

// The first name of the index, in byte order, that equals `name` without case.
std::optional<std::string> Find(const FolderIndex& index, std::string_view name) {
  const std::size_t place = index.FirstIgnoringCase(name);
  if (place == index.Starts.size()) return std::nullopt;
  return std::string(index.NameAt(index.Starts[place]));
}

// Whether a name missing from the index may have come since it was read:
// the folder changed, or was changed so shortly before the reading that a
// change after it could carry the same time stamp (file systems keep times
// as coarse as two seconds).
bool MayHaveChanged(const std::string& folder, const FolderIndex& index) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return !index.Missing;
  if (index.Missing || !SameTime(st.st_mtim, index.Modified)) return true;
  const std::int64_t settled = static_cast<std::int64_t>(index.Modified.tv_sec) + 2;
  return static_cast<std::int64_t>(index.ReadTime.tv_sec) <= settled;
}

// The first entry of `folder`, in byte order, that equals `name` without case.
std::optional<std::string> FindIgnoringCase(FolderIndexes& indexes, const std::string& folder, std::string_view name) {
  const std::string path = FolderKey(folder);
  FolderIndex& index = indexes[path];
  const bool readBefore = index.Read;
  if (!readBefore) ReadFolder(path, index);
  if (auto found = Find(index, name)) {
    // The index may have been read a while ago, for another use: a name
    // gone since (renamed to another case, say) is looked for afresh.
    if (!readBefore || Exists(path + "/" + *found)) return found;
    ReadFolder(path, index);
    return Find(index, name);
  }
  // A file made since the folder was read (by this run or another
  // program) must still be found: the folder is read again.
  if (!MayHaveChanged(path, index)) return std::nullopt;
  ReadFolder(path, index);
  return Find(index, name);
}

}  // namespace

namespace {

// CompareFolded for a name of the index, ended by its NUL, without
// measuring it first: a folder's lookups compare many names.
int CompareFoldedAt(const char* name, std::string_view key) {
  for (const char c : key) {
    if (*name == '\0') return -1;
    if (Folded(*name) != Folded(c)) return Folded(*name) < Folded(c) ? -1 : 1;
    ++name;
  }
  return *name == '\0' ? 0 : 1;
}

}  // namespace

std::size_t FolderIndex::FirstIgnoringCase(std::string_view name) const {
  const auto place = std::lower_bound(Starts.begin(), Starts.end(), name, [this](std::uint32_t start, std::string_view key) {
    return CompareFoldedAt(Names.data() + start, key) < 0;
  });
  if (place == Starts.end() || CompareFoldedAt(Names.data() + *place, name) != 0) return Starts.size();
  return static_cast<std::size_t>(place - Starts.begin());
}

const unsigned char FolderIndex::kRegularFile = DT_REG;

std::size_t FolderIndex::Exactly(std::string_view name) const {
  for (std::size_t i = FirstIgnoringCase(name); i < Starts.size() && CompareFoldedAt(Names.data() + Starts[i], name) == 0;
       ++i)
    if (NameAt(Starts[i]) == name) return i;
  return Starts.size();
}

const FolderIndex& IndexOfFolder(FolderIndexes& indexes, std::string_view folder) {
  const std::string path = FolderKey(folder);
  FolderIndex& index = indexes[path];
  if (!index.Read) ReadFolder(path, index);
  return index;
}

namespace {

// Whether `path` begins with "/", and has no empty component and no "." or
// "..": a path whose folders can be taken off its end one by one.
bool IsPlainAbsolute(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  for (std::size_t i = 1; i <= path.size();) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(i, end - i);
    if (component.empty() || component == "." || component == "..") return false;
    i = end + 1;
  }
  return true;
}

// A component of `path` that is not there as given: the name its folder
// has for it in another letter case, or for a DOS name part, the name as DOS
// stored it, as given or in another case. `prefix` is the folder's path as
// it stands before a component ("" or ending in "/"), `folder` the same as
// a folder to read.
std::optional<std::string> FindMissing(FolderIndexes& indexes, const std::string& folder, const std::string& prefix,
                                       std::string_view component, bool dosPart) {
  if (auto match = FindIgnoringCase(indexes, folder, component)) return match;
  if (!dosPart) return std::nullopt;
  std::string stored = DosStoredPart(component);
  if (stored == component) return std::nullopt;
  if (Exists(prefix + stored)) return stored;
  return FindIgnoringCase(indexes, folder, stored);
}

// ResolvePath for a plain absolute path that is not there as given. Mostly
// only the last names differ in case from the host's, so the search starts
// at the deepest folder that is there as given, found from the end: what
// lies above it is there as given. From there on each name is taken as given
// when it is there, else as the index of its folder finds it.
std::string ResolveFromDeepestFolder(FolderIndexes& indexes, const std::string& path, std::size_t dosPart) {
  std::size_t base = path.rfind('/');
  while (base > 0 && !Exists(path.substr(0, base))) base = path.rfind('/', base - 1);
  std::string resolved = path.substr(0, base);
  for (std::size_t i = base + 1; i <= path.size();) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + i, end - i);
    std::string candidate = resolved + "/" + std::string(component);
    if (!Exists(candidate)) {
      const auto match = FindMissing(indexes, resolved.empty() ? "/" : resolved, resolved + "/", component, i >= dosPart);
      // A name that cannot be found keeps the rest as given.
      if (!match) return candidate + path.substr(end);
      candidate = resolved + "/" + *match;
    }
    resolved = std::move(candidate);
    i = end + 1;
  }
  return resolved;
}

}  // namespace

std::string ResolvePath(FolderIndexes& indexes, const std::string& path, std::size_t dosPart) {
  if (Exists(path)) return path;
  if (IsPlainAbsolute(path)) return ResolveFromDeepestFolder(indexes, path, dosPart);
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
    if (!lost && component != "." && component != ".." && !Exists(candidate)) {
      // The folder to search is what has been resolved so far.
      std::string folder = resolved;
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (const auto match = FindMissing(indexes, folder, resolved, component, i >= dosPart)) candidate = resolved + *match;
      else lost = true;
    }
    resolved = std::move(candidate);
    if (!last) resolved += '/';
    i = end + 1;
  }
  return resolved;
}

}  // namespace platform
