#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace platform {

/// A DOS name with its drive replaced by the drive's host folder and every
/// "\" turned into "/": the host path before its letter case is matched.
struct MappedName {
  std::string Path;
  /// The name's drive letter, upper case, mapped or not; 0 for a name
  /// without one.
  char Drive = 0;
  /// The drive letter of a name such as X:\..., upper case, when no drive
  /// of the map is X; the path then keeps "X:" as it is.
  char UnmappedDrive = 0;
  /// Where the DOS name's own text begins in Path, after the drive's
  /// folder: the components from there on are DOS name parts.
  std::size_t DosPart = 0;
};

/// Where a drive's disk image is: the image file, and the partition that
/// holds the drive's file system (0: the first FAT primary partition, as
/// DOS assigns C:, or the whole image when it has no partition table).
struct ImageLocation {
  std::string File;
  int Partition = 0;
};

/// Reads a drive's mapping as an image: "/srv/emu/hdd.img" when that is a
/// file, or "/srv/emu/hdd.img:2" for partition 2 (1 to 4 the primary
/// partitions by their slot in the table, 5 on the logical drives of the
/// extended partition in their order). `isFile` tells whether a host path
/// is there and not a folder. nullopt when the mapping names no image.
std::optional<ImageLocation> ImageOfMapping(const std::string& mapping,
                                            const std::function<bool(const std::string&)>& isFile);

/// Where the drive map reads its parts from.
struct DriveSources {
  /// The value of an environment variable, when it is defined.
  std::function<std::optional<std::string>(const char* name)> GetEnv;
  /// Reads the whole configuration file at a host path into `text`; the
  /// host's reason when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path, std::string& text)> ReadConfig;
  /// Whether a host path is a folder; whether it is there and not one.
  std::function<bool(const std::string& path)> IsFolder;
  std::function<bool(const std::string& path)> IsFile;
};

/// The run's drives: those of the variables QUORVANE_DRIVE_X and of the
/// mount lines of the emulator configuration that QUORVANE_EMULATOR_CONF
/// names; a variable wins for its letter. Every DOS name of the run is
/// turned into a host path through this one map.
class DriveMap {
 public:
  /// Builds the map. Each line about a source that cannot be used, or a
  /// mount line that cannot be mapped, is added to `warnings`, as the text
  /// after "warning: ".
  static DriveMap Build(const DriveSources& sources, std::vector<std::string>& warnings);

  /// The drive of a letter (upper case), when it is mapped.
  const DriveMapping* Find(char letter) const;
  /// Every mapped drive, by letter.
  std::vector<DriveMapping> Mappings() const;
  /// Records how the drive's image opened: as it is named in reports, or
  /// why it cannot be read.
  void SetImage(char letter, std::string image, std::string problem);
  /// The name with its drive, when it is mapped, replaced by its folder.
  /// C:\BBS and C:BBS both name BBS at the top of the drive's folder.
  MappedName Map(std::string_view dosName) const;

 private:
  std::optional<DriveMapping>& Slot(char letter) { return drives_[static_cast<std::size_t>(letter - 'A')]; }
  void AddConfiguration(const DriveSources& sources, const std::string& conf, std::vector<std::string>& warnings);

  std::array<std::optional<DriveMapping>, 26> drives_;
};

}  // namespace platform
