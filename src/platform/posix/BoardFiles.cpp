#include "platform/posix/BoardFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/posix/HostPath.h"
#include "platform/posix/PosixInternal.h"

namespace platform {

namespace {

std::optional<BoardFiles::FolderId> FolderIdOf(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return BoardFiles::FolderId{st.st_dev, st.st_ino};
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return folded;
}

// The folder part of a DOS name, with its separator ("C:\BBS\"), and the
// name after it.
std::pair<std::string_view, std::string_view> SplitDosName(std::string_view dosName) {
  const std::size_t cut = dosName.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {std::string_view(), dosName};
  return {dosName.substr(0, cut + 1), dosName.substr(cut + 1)};
}

bool HasDatabaseExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  return EqualIgnoringCase(extension, ".DAT") || EqualIgnoringCase(extension, ".DIR");
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool BoardFiles::AddKnown(const std::string& path, What what) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  known_.push_back({st.st_dev, st.st_ino, what});
  return true;
}

void BoardFiles::AddNames(const FolderId& folder, std::string_view named, std::string_view stored, What what) {
  names_.push_back({folder.Device, folder.Inode, Folded(named), what});
  if (!EqualIgnoringCase(stored, named)) names_.push_back({folder.Device, folder.Inode, Folded(stored), what});
}

void BoardFiles::AddNamedRead(const ResolvedName& file, std::uint32_t index) {
  // A file in a disk image is no host file an output could be.
  if (file.On != ResolvedName::FileSystem::HostFolders) return;
  const What what{What::Kind::NamedRead, index};
  const std::string named = posix::BaseOf(file.NamedPath);
  // A wildcard name passes the header's existence test but opens nothing.
  if (named.find_first_of("*?") != std::string::npos || (file.Exists() && AddKnown(file.Path, what))) return;
  const auto id = FolderIdOf(file.NamedPath.find('/') == std::string::npos ? std::string() : posix::FolderOf(file.NamedPath));
  if (id) AddNames(*id, named, posix::BaseOf(file.StoredPath), what);
}

BoardFiles BoardFiles::Gather(const ProtectedFiles& protect,
                              const std::function<ResolvedName(std::string_view)>& resolve,
                              const std::function<const FolderIndex&(const std::string&)>& indexOf) {
  BoardFiles board;
  board.protect_ = &protect;
  board.hostFolders_.resize(protect.DatabaseFolders.size());
  std::vector<bool> found(protect.Files.size());
  std::vector<FolderId> read;
  for (std::uint32_t folderIndex = 0; folderIndex < protect.DatabaseFolders.size(); ++folderIndex) {
    const std::string& dosFolder = protect.DatabaseFolders[folderIndex];
    const ResolvedName folder = dosFolder.empty() ? ResolvedName::AsHostPath("") : resolve(dosFolder);
    // A folder in a disk image holds no host file an output could be.
    if (folder.On != ResolvedName::FileSystem::HostFolders) continue;
    const std::string host = folder.Path;
    board.hostFolders_[folderIndex] = host;
    const auto id = FolderIdOf(host);
    if (!id || std::find(read.begin(), read.end(), *id) != read.end()) continue;
    read.push_back(*id);
    board.databaseFolders_.push_back({*id, folderIndex});
    board.ReadDatabaseFolder(host, indexOf(host), *id, folderIndex, found);
  }
  board.LookUpElsewhere(resolve, found);
  for (std::uint32_t i = 0; i < protect.Read.size(); ++i) {
    const NamedReadFile& file = protect.Read[i];
    board.AddNamedRead(file.Kind == NamedReadFile::NameKind::Dos ? resolve(file.Name) : ResolvedName::AsHostPath(file.Name), i);
  }

  const auto byId = [](const Known& a, const Known& b) { return std::tie(a.Device, a.Inode) < std::tie(b.Device, b.Inode); };
  std::stable_sort(board.known_.begin(), board.known_.end(), byId);
  std::stable_sort(board.names_.begin(), board.names_.end(), [](const AreaName& a, const AreaName& b) {
    return std::tie(a.Device, a.Inode, a.Folded) < std::tie(b.Device, b.Inode, b.Folded);
  });
  board.known_.shrink_to_fit();
  board.linkable_.shrink_to_fit();
  board.names_.shrink_to_fit();
  return board;
}

void BoardFiles::ReadDatabaseFolder(const std::string& host, const FolderIndex& names, const FolderId& id,
                                    std::uint32_t folderIndex, std::vector<bool>& found) {
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  const std::size_t count = names.Starts.size();
  // The area whose .DIR file each name is, as given or as DOS stored it.
  std::vector<std::uint32_t> areaOf(count, kNone);
  const std::string& dosFolder = protect_->DatabaseFolders[folderIndex];
  for (std::uint32_t i = 0; i < protect_->Files.size(); ++i) {
    const auto [folder, base] = SplitDosName(protect_->Files[i]);
    if (folder != dosFolder) continue;
    found[i] = true;
    const std::string stored = DosStoredPart(base);
    for (const std::string_view name : {base, std::string_view(stored)})
      if (const std::size_t at = names.FirstIgnoringCase(name); at < count) areaOf[at] = i;
    AddNames(id, base, stored, {What::Kind::AreaFile, i});
  }
  const auto folderSlot = static_cast<std::uint32_t>(linkableFolders_.size());
  linkableFolders_.push_back(host);
  for (std::size_t at = 0; at < count; ++at) {
    // A file of one name can be reached only through its folder, which
    // Refusal knows; only one with other hard links is met by identity,
    // and that only for a target with other links (LinkedName).
    const std::string_view name = names.NameAt(names.Starts[at]);
    if (name == "." || name == "..") continue;
    if (areaOf[at] == kNone && !HasDatabaseExtension(name)) continue;
    linkable_.push_back({folderSlot, std::string(name),
                         areaOf[at] != kNone ? What{What::Kind::AreaFile, areaOf[at]}
                                             : What{What::Kind::DatabaseFolder, folderIndex}});
  }
}

void BoardFiles::LookUpElsewhere(const std::function<ResolvedName(std::string_view)>& resolve,
                                 const std::vector<bool>& found) {
  // Each .DIR file is resolved by its name, in a folder that is there, and
  // is known by the file found and by both the names it may have there.
  // A folder below one that is not there is not there either: when a
  // folder is missing, its parent is tried once, and the folders below a
  // missing parent (an area folder each, on a board copied without them)
  // cost no lookup.
  std::string_view lastFolder;
  std::optional<FolderId> lastId;
  std::string missingParent;
  for (std::uint32_t i = 0; i < protect_->Files.size(); ++i) {
    if (found[i]) continue;
    const auto [folder, base] = SplitDosName(protect_->Files[i]);
    if (i == 0 || folder != lastFolder) {
      lastFolder = folder;
      if (!missingParent.empty() && folder.size() > missingParent.size() &&
          EqualIgnoringCase(folder.substr(0, missingParent.size()), missingParent)) {
        lastId.reset();
      } else {
        const ResolvedName there = folder.empty() ? ResolvedName::AsHostPath("") : resolve(folder);
        // A folder in a disk image holds no host file an output could be.
        if (there.On == ResolvedName::FileSystem::HostFolders) lastId = FolderIdOf(there.Path);
        else lastId.reset();
        const std::string_view parent = SplitDosName(folder.substr(0, folder.empty() ? 0 : folder.size() - 1)).first;
        if (!lastId && there.On == ResolvedName::FileSystem::HostFolders && !parent.empty() &&
            !FolderIdOf(resolve(parent).Path))
          missingParent = std::string(parent);
      }
    }
    if (!lastId) continue;
    const ResolvedName file = resolve(protect_->Files[i]);
    if (file.Exists()) AddKnown(file.Path, {What::Kind::AreaFile, i});
    AddNames(*lastId, posix::BaseOf(file.NamedPath), posix::BaseOf(file.StoredPath), {What::Kind::AreaFile, i});
  }
}

BoardFiles::What BoardFiles::AreaFileIn(std::string_view dosFolder, std::string_view base, std::uint32_t folderIndex) const {
  for (std::uint32_t i = 0; i < protect_->Files.size(); ++i) {
    const auto [folder, name] = SplitDosName(protect_->Files[i]);
    if (folder == dosFolder && (EqualIgnoringCase(name, base) || EqualIgnoringCase(DosStoredPart(name), base)))
      return {What::Kind::AreaFile, i};
  }
  return {What::Kind::DatabaseFolder, folderIndex};
}

std::string BoardFiles::Describe(What what) const {
  switch (what.Of) {
    case What::Kind::AreaFile:
      return "this is " + protect_->Files[what.Index] + ", the file database of an area";
    case What::Kind::DatabaseFolder: {
      // A DOS folder as the board names it (C:\BBS\); one that BBS gave as
      // a host path by its host path, never with a DOS backslash after it.
      const std::string& dosFolder = protect_->DatabaseFolders[what.Index];
      std::string folder = dosFolder.find('/') == std::string::npos ? dosFolder : hostFolders_[what.Index];
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return "this is a database of the board (a .DAT or .DIR file in " +
             (folder.empty() ? std::string("the current folder") : ShowHostPath(folder)) + ")";
    }
    case What::Kind::NamedRead: {
      const NamedReadFile& file = protect_->Read[what.Index];
      return "this is " + file.Name + ", " + file.What + ", which the run reads";
    }
  }
  return std::string();
}

std::optional<BoardFiles::What> BoardFiles::LinkedName(const struct stat& st) const {
  // The names are looked at through their folder held open, so that each
  // costs the lookup of its own name, not of the folder's whole path.
  std::uint32_t openFolder = ~std::uint32_t{0};
  int folderFd = -1;
  struct Closer {
    int& Fd;
    ~Closer() {
      if (Fd >= 0) ::close(Fd);
    }
  } closer{folderFd};
  for (const Linkable& name : linkable_) {
    const std::string& host = linkableFolders_[name.Folder];
    if (name.Folder != openFolder) {
      if (folderFd >= 0) ::close(folderFd);
      folderFd = ::open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      openFolder = name.Folder;
    }
    struct stat file;
    const int looked = folderFd >= 0 ? ::fstatat(folderFd, name.Name.c_str(), &file, 0)
                                     : ::stat(InFolder(host, name.Name).c_str(), &file);
    if (looked == 0 && file.st_nlink > 1 && file.st_dev == st.st_dev && file.st_ino == st.st_ino) return name.Is;
  }
  return std::nullopt;
}

std::string BoardFiles::Refusal(const std::string& target) const {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string_view base = slash == std::string::npos ? std::string_view(target) : std::string_view(target).substr(slash + 1);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (st.st_nlink > 1) {
      if (const auto linked = LinkedName(st)) return Describe(*linked);
    }
    const auto place = std::lower_bound(known_.begin(), known_.end(), std::pair{st.st_dev, st.st_ino},
                                        [](const Known& k, const std::pair<dev_t, ino_t>& id) {
                                          return std::tie(k.Device, k.Inode) < std::tie(id.first, id.second);
                                        });
    if (place != known_.end() && place->Device == st.st_dev && place->Inode == st.st_ino) return Describe(place->Is);
  }
  const auto id = FolderIdOf(folder);
  if (!id) return std::string();
  // Either name of an area's .DIR file in its folder, there or not.
  const std::string name = Folded(base);
  const auto place = std::lower_bound(names_.begin(), names_.end(), std::tie(id->Device, id->Inode, name),
                                      [](const AreaName& u, const std::tuple<const dev_t&, const ino_t&, const std::string&>& key) {
                                        return std::tie(u.Device, u.Inode, u.Folded) < key;
                                      });
  if (place != names_.end() && place->Device == id->Device && place->Inode == id->Inode && place->Folded == name)
    return Describe(place->Is);
  // A .DAT or .DIR name in a folder of the board's databases, there or
  // not: the board may make it a database of its own at any time.
  if (!HasDatabaseExtension(base)) return std::string();
  for (const auto& [databaseFolder, index] : databaseFolders_)
    if (*id == databaseFolder) return Describe(AreaFileIn(protect_->DatabaseFolders[index], base, index));
  return std::string();
}

}  // namespace platform
