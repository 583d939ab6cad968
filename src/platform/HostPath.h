#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// A DOS name turned into a host path.
struct MappedName {
  std::string Path;
  /// The name's drive letter, upper case, mapped or not; 0 for a name
  /// without one.
  char Drive = 0;
  /// The drive letter of a name such as X:\..., upper case, when no
  /// QUORVANE_DRIVE_X maps it; the path then keeps "X:" as it is.
  char UnmappedDrive = 0;
};

/// The host folder of a drive letter (upper case), when it is mapped.
using DriveFolderOf = std::function<std::optional<std::string>(char letter)>;

/// Turns a DOS name into a host path: every "\" becomes "/", and a leading
/// drive "X:" is replaced by the folder `driveFolder` gives for X, when it
/// gives one that is not empty.
MappedName MapDosNameOnDrives(std::string_view dosName, const DriveFolderOf& driveFolder);

/// MapDosNameOnDrives with the drives of the variables QUORVANE_DRIVE_X;
/// `getEnv` looks a variable up.
MappedName MapDosName(std::string_view dosName,
                      const std::function<std::optional<std::string>(const char*)>& getEnv);

/// Whether two names are equal when ASCII letters are compared without case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// Finds `path` on the host: each component by its exact name first, and
/// failing that by a case-insensitive match in its folder (the first in byte
/// order when several match). A component that cannot be found is kept as
/// given, so that opening the result fails the way the host says.
///
/// A folder is read once for the case-insensitive matches, and again only
/// when a name is not found in it and the folder may have changed since
/// (its modification time differs, or lay too close to the reading to
/// tell), so that a file made after the first reading is still found.
std::string ResolvePath(const std::string& path);

}  // namespace platform
