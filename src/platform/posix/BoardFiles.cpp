#include "platform/posix/BoardFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/posix/HostPath.h"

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

void BoardFiles::AddUnmade(const FolderId& folder, std::string_view base, What what) {
  unmade_.push_back({folder.Device, folder.Inode, Folded(base), what});
  if (const std::string stored = DosStoredPart(base); stored != base)
    unmade_.push_back({folder.Device, folder.Inode, Folded(stored), what});
}

void BoardFiles::AddNamedRead(const std::string& path, std::uint32_t index) {
  const What what{What::Kind::NamedRead, index};
  const std::string_view base = SplitDosName(path).second;
  // A wildcard name passes the header's existence test but opens nothing.
  if (base.find_first_of("*?") != std::string_view::npos || AddKnown(path, what)) return;
  const auto id = FolderIdOf(path.substr(0, path.size() - base.size()));
  if (!id) return;
  if (protect_->Read[index].Kind == NamedReadFile::NameKind::Dos) AddUnmade(*id, base, what);
  else unmade_.push_back({id->Device, id->Inode, Folded(base), what});
}

BoardFiles BoardFiles::Gather(const ProtectedFiles& protect,
                              const std::function<std::string(std::string_view)>& boardPath,
                              const std::function<const FolderIndex&(const std::string&)>& indexOf) {
  BoardFiles board;
  board.protect_ = &protect;
  std::vector<bool> found(protect.Files.size());
  std::vector<FolderId> read;
  for (std::uint32_t folderIndex = 0; folderIndex < protect.DatabaseFolders.size(); ++folderIndex) {
    const std::string& dosFolder = protect.DatabaseFolders[folderIndex];
    const std::string host = dosFolder.empty() ? std::string() : boardPath(dosFolder);
    const auto id = FolderIdOf(host);
    if (!id || std::find(read.begin(), read.end(), *id) != read.end()) continue;
    read.push_back(*id);
    board.databaseFolders_.push_back({*id, folderIndex});
    board.ReadDatabaseFolder(host, indexOf(host), *id, folderIndex, found);
  }
  board.LookUpElsewhere(boardPath, found);
  for (std::uint32_t i = 0; i < protect.Read.size(); ++i) {
    const NamedReadFile& file = protect.Read[i];
    board.AddNamedRead(file.Kind == NamedReadFile::NameKind::Dos ? boardPath(file.Name) : file.Name, i);
  }

  const auto byId = [](const Known& a, const Known& b) { return std::tie(a.Device, a.Inode) < std::tie(b.Device, b.Inode); };
  std::stable_sort(board.known_.begin(), board.known_.end(), byId);
  std::stable_sort(board.unmade_.begin(), board.unmade_.end(), [](const Unmade& a, const Unmade& b) {
    return std::tie(a.Device, a.Inode, a.Folded) < std::tie(b.Device, b.Inode, b.Folded);
  });
  board.known_.shrink_to_fit();
  board.linkable_.shrink_to_fit();
  board.unmade_.shrink_to_fit();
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
    bool there = false;
    const auto mark = [&](std::string_view name) {
      if (const std::size_t at = names.FirstIgnoringCase(name); at < count) {
        areaOf[at] = i;
        there = true;
      }
    };
    mark(base);
    if (const std::string stored = DosStoredPart(base); stored != base) mark(stored);
    if (!there) AddUnmade(id, base, {What::Kind::AreaFile, i});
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

void BoardFiles::LookUpElsewhere(const std::function<std::string(std::string_view)>& boardPath,
                                 const std::vector<bool>& found) {
  // Each .DIR file is looked up by its name, in a folder that is there;
  // where the file is not there yet, it is known by the names it would be
  // made under.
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
        lastId = FolderIdOf(folder.empty() ? std::string() : boardPath(folder));
        const std::string_view parent = SplitDosName(folder.substr(0, folder.empty() ? 0 : folder.size() - 1)).first;
        if (!lastId && !parent.empty() && !FolderIdOf(boardPath(parent))) missingParent = std::string(parent);
      }
    }
    if (lastId && !AddKnown(boardPath(protect_->Files[i]), {What::Kind::AreaFile, i}))
      AddUnmade(*lastId, base, {What::Kind::AreaFile, i});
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
      const std::string& folder = protect_->DatabaseFolders[what.Index];
      return "this is a database of the board (a .DAT or .DIR file in " +
             (folder.empty() ? std::string("the current folder") : folder) + ")";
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
    // A .DAT or .DIR file in a folder of the board's databases, by the
    // name it has there.
    if (!HasDatabaseExtension(base)) return std::string();
    const auto id = FolderIdOf(folder);
    for (const auto& [databaseFolder, index] : databaseFolders_)
      if (id && *id == databaseFolder) return Describe(AreaFileIn(protect_->DatabaseFolders[index], base, index));
    return std::string();
  }
  const auto id = FolderIdOf(folder);
  if (!id) return std::string();
  const std::string name = Folded(base);
  const auto place = std::lower_bound(unmade_.begin(), unmade_.end(), std::tie(id->Device, id->Inode, name),
                                      [](const Unmade& u, const std::tuple<const dev_t&, const ino_t&, const std::string&>& key) {
                                        return std::tie(u.Device, u.Inode, u.Folded) < key;
                                      });
  if (place != unmade_.end() && place->Device == id->Device && place->Inode == id->Inode && place->Folded == name)
    return Describe(place->Is);
  return std::string();
}

}  // namespace platform
