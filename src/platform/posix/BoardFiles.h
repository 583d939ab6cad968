#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/HostPath.h"
#include "platform/Platform.h"

namespace platform {

/// The board's own files, gathered in one pass before any output is made:
/// every .DAT and .DIR file in the folders of the board's databases, there
/// or not, and every area's .DIR file at both places its record names, by
/// both the names it may have there: the name as the record gives it and
/// the name as DOS stored it (UTILITIES.DIR and UTILITIE.DIR), whichever is
/// there. A list or companion that is one of them, by any name or hard
/// link, is refused, and so is one that would be made under one of those
/// names. A file with other hard links is known by its identity (device
/// and inode); a file of a database folder with one link can be reached
/// only through that folder, and is known by it.
/// A file that an option names for the run to read is refused too, by
/// identity when it is there and by its name in its folder when it is not.
class BoardFiles {
 public:
  /// Gathers the files of `protect`, which must outlive the result;
  /// `resolve` is the host's one resolver, `indexOf` gives the index of a
  /// host folder. The names of each database folder come from its index;
  /// every other .DIR file is resolved by its name.
  static BoardFiles Gather(const ProtectedFiles& protect,
                           const std::function<ResolvedName(std::string_view)>& resolve,
                           const std::function<const FolderIndex&(const std::string&)>& indexOf);

  /// Why an output may not write the host file at `target` (symbolic links
  /// already followed), as the text after "<name>: " in a Report, or empty.
  /// One stat of the target, and one of its folder.
  std::string Refusal(const std::string& target) const;

  struct FolderId {
    dev_t Device;
    ino_t Inode;
    bool operator==(const FolderId&) const = default;
  };

 private:
  // What a file is: an area's .DIR file, a file of a database folder or a
  // file an option names to read, and its index in the list of its kind.
  struct What {
    enum class Kind : std::uint8_t { AreaFile, DatabaseFolder, NamedRead } Of;
    std::uint32_t Index;
  };
  struct Known {
    dev_t Device;
    ino_t Inode;
    What Is;
  };
  // A name in a folder that an area's .DIR file has, or would be made
  // under.
  struct AreaName {
    dev_t Device;  // the folder's
    ino_t Inode;
    std::string Folded;  // the name in upper case
    What Is;
  };
  /// Reads the database folder DatabaseFolders[folderIndex], at `host`
  /// with identity `id`: its .DAT and .DIR names, for LinkedName, and both
  /// names of each area's .DIR file there. Marks in `found` the .DIR names
  /// of the folder.
  void ReadDatabaseFolder(const std::string& host, const FolderIndex& names, const FolderId& id,
                          std::uint32_t folderIndex, std::vector<bool>& found);
  /// Resolves each .DIR name that `found` does not mark.
  void LookUpElsewhere(const std::function<ResolvedName(std::string_view)>& resolve, const std::vector<bool>& found);
  /// Adds the file at `path` when it is there; whether it was.
  bool AddKnown(const std::string& path, What what);
  /// in `folder`: as given, and as DOS stored it.
  void AddNames(const FolderId& folder, std::string_view named, std::string_view stored, What what);
  /// Adds the file Read[index] of the protected files: by identity when it
  /// is there, else by its names in its folder.
  void AddNamedRead(const ResolvedName& file, std::uint32_t index);
  std::string Describe(What what) const;

  const ProtectedFiles* protect_ = nullptr;
  /// The host path of each folder of DatabaseFolders, for the refusals.
  std::vector<std::string> hostFolders_;
  /// What the .DAT or .DIR file `base` of a database folder is: the .DIR
  /// file of the first area record that names it there, or a database.
  What AreaFileIn(std::string_view dosFolder, std::string_view base, std::uint32_t folderIndex) const;

  std::vector<Known> known_;
  /// The .DAT and .DIR names of the database folders (host folder of each
  /// in `linkableFolders_`), to be looked at only for a target with more
  /// than one link: a file of one link is reached only by its own name.
  struct Linkable {
    std::uint32_t Folder;
    std::string Name;
    What Is;
  };
  std::vector<std::string> linkableFolders_;
  std::vector<Linkable> linkable_;
  /// What of the linkable names is the file `st` is, when one is.
  std::optional<What> LinkedName(const struct stat& st) const;
  /// The folders of the board's databases, by identity, with their index.
  std::vector<std::pair<FolderId, std::uint32_t>> databaseFolders_;
  std::vector<AreaName> names_;
};

}  // namespace platform
