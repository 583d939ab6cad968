#pragma once

#include <ctime>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DosName.h"

namespace platform {

/// The names of one folder, read once and kept by their case-folded form, so
/// that a board whose names all differ in letter case from the host's costs
/// one reading of each folder rather than one per name.
struct FolderIndex {
  bool Read = false;
  bool Missing = false;         ///< the folder could not be opened
  struct timespec Modified {};  ///< the folder's mtime when it was read
  struct timespec ReadTime {};  ///< when it was read
  /// The names, each ended by a NUL (and, as read, after its type byte),
  /// and where each begins, in the order of their upper-cased form and then
  /// of their bytes: a folder of 32,767 names takes about half a megabyte.
  std::string Names;
  std::vector<std::uint32_t> Starts;
  /// The type of each name as the listing gave it (readdir's d_type), in
  /// the order of Starts.
  std::vector<unsigned char> Types;
  std::string_view NameAt(std::uint32_t start) const { return std::string_view(Names.data() + start); }
  /// The place in Starts of the first name that equals `name` without
  /// case, or Starts.size().
  std::size_t FirstIgnoringCase(std::string_view name) const;
  /// The place in Starts of `name` as given, or Starts.size().
  std::size_t Exactly(std::string_view name) const;
  /// readdir's d_type of a regular file.
  static const unsigned char kRegularFile;
};

/// The folders read so far, by host path. The host object that finds
/// paths owns them.
using FolderIndexes = std::map<std::string, FolderIndex>;

/// The index of the host folder `folder` ("" for the current one), read
/// now unless it was read before: one reading of a folder serves finding
/// names in another case, the guard against BBS files and the opening of
/// many data files there.
const FolderIndex& IndexOfFolder(FolderIndexes& indexes, std::string_view folder);

/// Finds `path` on the host: each component by its exact name first, and
/// failing that by a case-insensitive match in its folder (the first in byte
/// order when several match). A component that cannot be found is kept as
/// given, so that opening the result fails the way the host says.
///
/// A folder is read once for the case-insensitive matches (its index is
/// kept in `indexes`), and again only
/// when a name is not found in it and the folder may have changed since
/// (its modification time differs, or lay too close to the reading to
/// tell), so that a file made after the first reading is still found.
///
/// The components that begin at or after `dosPart` are parts of a DOS name
/// from the board's records: one that is not there as given, in any letter
/// case, is looked for as DOS stored it (DosStoredPart). A long name that
/// a host copy kept is found first.
std::string ResolvePath(FolderIndexes& indexes, const std::string& path, std::size_t dosPart = std::string::npos);

}  // namespace platform
