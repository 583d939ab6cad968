/*
 * Tells whether a path about to be written is one of the board's own files, and gives the reason
 * in words. Gather resolves the protected DOS names to host files and records each by device and
 * inode, so another spelling or a link leads to the same record. For area files it also records
 * folder and name, which covers files that do not exist yet. Refusal searches these two lists by
 * bisection, which relies on the sorting at the end of Gather, and Describe words the match from
 * the index stored with it.
 */
#include "platform/BoardFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/HostPath.h"

namespace platform {

namespace {

// Device and inode name a folder whatever path led to it. The defaulted comparison gives the order
// that the maps in Gather need for their keys.
struct FolderId {
  dev_t Device;
  ino_t Inode;
  auto operator<=>(const FolderId&) const = default;
};

// An empty path means the current folder. A path that cannot be examined, or is not a folder,
// gives no identity.
std::optional<FolderId> FolderIdOf(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

// Only ASCII letters are raised; other bytes stay, so names that differ in those remain different.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return folded;
}

// The folder part of a DOS name, with its separator ("C:\BBS\"), and the
// name after it.
std::pair<std::string_view, std::string_view> SplitDosName(std::string_view dosName) {
  // A colon ends the folder part too: "C:GAMES.DIR" splits into "C:" and "GAMES.DIR". A bare name
  // has an empty folder part.
  const std::size_t cut = dosName.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {std::string_view(), dosName};
  return {dosName.substr(0, cut + 1), dosName.substr(cut + 1)};
}

// The last dot decides, so "A.B.DAT" counts and "DAT" does not.
bool HasDatabaseExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  return EqualIgnoringCase(extension, ".DAT") || EqualIgnoringCase(extension, ".DIR");
}

// A folder that cannot be opened yields no names, the same as an empty one. Each name is copied,
// because the next readdir may overwrite the entry.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// stat follows symbolic links, so it is the file behind a link that is recorded. A file that is
// not there adds nothing.
void BoardFiles::AddKnown(const std::string& path, What what) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) known_.push_back({st.st_dev, st.st_ino, what});
}

BoardFiles BoardFiles::Gather(const ProtectedFiles& protect,
                              const std::function<std::string(std::string_view)>& boardPath) {
  BoardFiles board;
  // Only the address is kept, and Describe reads through it later, so `protect` must outlive the
  // result.
  board.protect_ = &protect;
  using Kind = What::Kind;

  // Each folder once, by its identity: the areas' .DIR names in it, and
  // whether it holds the board's databases.
  std::map<std::string_view, std::optional<FolderId>> dosFolders;
  std::map<FolderId, std::string> hostFolders;
  // Failures are remembered as well, so each spelling of a folder is resolved once. When two
  // spellings lead to the same folder, hostFolders keeps the first host path. The keys are views
  // into the strings of `protect`.
  const auto folderOf = [&](std::string_view dosFolder) {
    auto [place, added] = dosFolders.try_emplace(dosFolder);
    if (added) {
      const std::string host = dosFolder.empty() ? std::string() : boardPath(dosFolder);
      place->second = FolderIdOf(host);
      if (place->second) hostFolders.try_emplace(*place->second, host);
    }
    return place->second;
  };
  // A folder listed twice keeps its first index, which is the one Describe will name.
  std::map<FolderId, std::uint32_t> databaseFolders;
  for (std::uint32_t i = 0; i < protect.DatabaseFolders.size(); ++i)
    if (const auto id = folderOf(protect.DatabaseFolders[i])) databaseFolders.try_emplace(*id, i);
  std::map<FolderId, std::vector<std::uint32_t>> namesIn;
  // An area file whose folder does not exist gets no entry here, and so none in either list.
  for (std::uint32_t i = 0; i < protect.Files.size(); ++i)
    if (const auto id = folderOf(SplitDosName(protect.Files[i]).first)) namesIn[*id].push_back(i);

  // A database folder is read once: each of its .DAT and .DIR files, and
  // each file that has the name of an area's .DIR file, as given or as DOS
  // stored it.
  for (const auto& [id, databaseIndex] : databaseFolders) {
    const std::string& host = hostFolders.at(id);
    std::unordered_map<std::string, std::uint32_t> areaNames;
    for (const std::uint32_t i : namesIn[id]) {
      const std::string_view base = SplitDosName(protect.Files[i]).second;
      // Both forms lead to the same area: "Utilities.dir" is entered as UTILITIES.DIR and as
      // UTILITIE.DIR. If two areas share a form, the first one keeps it.
      areaNames.try_emplace(Folded(base), i);
      areaNames.try_emplace(Folded(DosStoredPart(base)), i);
    }
    for (const std::string& name : FolderNames(host)) {
      const auto area = areaNames.find(Folded(name));
      // The area's name is tried before the extension, so that the reason names the area and not
      // just the folder.
      if (area != areaNames.end()) board.AddKnown(InFolder(host, name), {Kind::AreaFile, area->second});
      else if (HasDatabaseExtension(name)) board.AddKnown(InFolder(host, name), {Kind::DatabaseFolder, databaseIndex});
    }
  }
  // Elsewhere each .DIR file is looked up by its name.
  for (const auto& [id, names] : namesIn) {
    // In a folder already read above, existing area files were found whatever their case, so
    // looking them up again is needless.
    const bool read = databaseFolders.count(id) > 0;
    for (const std::uint32_t i : names) {
      if (!read) board.AddKnown(boardPath(protect.Files[i]), {Kind::AreaFile, i});
      // Where it is not there yet, the names it would be made under.
      const std::string_view base = SplitDosName(protect.Files[i]).second;
      // Entered even when the file exists, since it may be gone by the time Refusal is asked;
      // Refusal turns to this list only when stat fails on the target.
      board.unmade_.push_back({id.Device, id.Inode, Folded(base), {Kind::AreaFile, i}});
      // A name that DOS would store unchanged needs no second entry.
      if (const std::string stored = DosStoredPart(base); stored != base)
        board.unmade_.push_back({id.Device, id.Inode, Folded(stored), {Kind::AreaFile, i}});
    }
  }
  // These come last on purpose: the stable sort keeps equal identities in order of entry, and the
  // search finds the first. A file that is both an area's database and read later is thus
  // described as the area's.
  for (std::uint32_t i = 0; i < protect.ReadLater.size(); ++i) board.AddKnown(boardPath(protect.ReadLater[i]), {Kind::ReadLater, i});

  const auto byId = [](const Known& a, const Known& b) { return std::tie(a.Device, a.Inode) < std::tie(b.Device, b.Inode); };
  std::stable_sort(board.known_.begin(), board.known_.end(), byId);
  std::stable_sort(board.unmade_.begin(), board.unmade_.end(), [](const Unmade& a, const Unmade& b) {
    return std::tie(a.Device, a.Inode, a.Folded) < std::tie(b.Device, b.Inode, b.Folded);
  });
  return board;
}

// What.Index counts within the list that belongs to What.Of, so the two must be read together.
std::string BoardFiles::Describe(What what) const {
  switch (what.Of) {
    case What::Kind::AreaFile:
      return "this is " + protect_->Files[what.Index] + ", the file database of an area";
    case What::Kind::DatabaseFolder: {
      const std::string& folder = protect_->DatabaseFolders[what.Index];
      return "this is a database of the board (a .DAT or .DIR file in " +
             (folder.empty() ? std::string("the current folder") : folder) + ")";
    }
    case What::Kind::ReadLater:
      return "this is " + protect_->ReadLater[what.Index] + ", which the run reads";
  }
  return std::string();
}

// Returns the reason why the target is a protected file, or an empty string when no record
// matches.
std::string BoardFiles::Refusal(const std::string& target) const {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    const auto place = std::lower_bound(known_.begin(), known_.end(), std::pair{st.st_dev, st.st_ino},
                                        [](const Known& k, const std::pair<dev_t, ino_t>& id) {
                                          return std::tie(k.Device, k.Inode) < std::tie(id.first, id.second);
                                        });
    // lower_bound gives the first record not below the key, which may be another file's, so
    // equality is still checked.
    if (place != known_.end() && place->Device == st.st_dev && place->Inode == st.st_ino) return Describe(place->Is);
    // An existing target is judged by identity alone; its name is not compared.
    return std::string();
  }
  const std::size_t slash = target.rfind('/');
  // "/X.DIR" gives the folder "/", and "X.DIR" gives an empty one, which FolderIdOf takes as the
  // current folder.
  const std::string folder = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : target.substr(0, slash));
  const auto id = FolderIdOf(folder);
  if (!id) return std::string();
  const std::string name = Folded(slash == std::string::npos ? target : target.substr(slash + 1));
  // The key is a tuple of references, compared in the same order as the sort: device, inode,
  // folded name.
  const auto place = std::lower_bound(unmade_.begin(), unmade_.end(), std::tie(id->Device, id->Inode, name),
                                      [](const Unmade& u, const std::tuple<const dev_t&, const ino_t&, const std::string&>& key) {
                                        return std::tie(u.Device, u.Inode, u.Folded) < key;
                                      });
  if (place != unmade_.end() && place->Device == id->Device && place->Inode == id->Inode && place->Folded == name)
    return Describe(place->Is);
  return std::string();
}

}  // namespace platform
