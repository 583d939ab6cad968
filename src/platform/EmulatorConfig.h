#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A drive that a DOS emulator's configuration mounts from a host folder,
/// or from a disk image.
struct ConfigMount {
  char Letter = 0;     ///< upper case
  std::string Folder;  ///< the host folder or image file, "~" expanded
  int Line = 0;        ///< the line's number, from 1
  std::string Text;    ///< the line, without its leading and trailing blanks
  bool Image = false;  ///< an imgmount line: Folder is a disk image
};

/// A line of the configuration that mounts something this tool cannot map,
/// or maps in a way worth a word.
struct ConfigProblem {
  int Line = 0;
  std::string Text;
  std::string Reason;   ///< what is wrong, for a warning
  bool Mapped = false;  ///< whether the line still maps its drive
};

/// What a configuration's [autoexec] section mounts.
struct EmulatorConfig {
  /// At most one mount per letter, in the order of their lines.
  std::vector<ConfigMount> Mounts;
  std::vector<ConfigProblem> Problems;
};

/// Reads the drive mounts of a DOS emulator's configuration (the dosbox.conf
/// format): the "mount" commands of its [autoexec] section.
///
/// - Section names and commands are matched without regard to case; lines
///   whose first non-blank character is "#" or ";" are comments. Other
///   sections, and other commands of [autoexec], are passed over.
/// - "mount c /srv/dos" maps C: to /srv/dos. The command may start with "@"
///   or carry a path and ".COM" (Z:\MOUNT.COM); the drive may be written
///   "c:". A folder with blanks is written in double quotes; "~" at its
///   start is `home`.
/// - The options -t, -label, -freesize, -size and -usecd take a value, the
///   other options none; all are ignored, except "-t overlay", which is not
///   mapped, and "-u", which unmounts the drive.
/// - As in the emulator, the first mount of a letter holds until an
///   unmount; a second one is a problem.
/// - Words after the folder are ignored, as the emulator ignores them, and
///   are a problem that still maps the drive (a folder with blanks that
///   lacks its quotes is cut at the first blank there too).
/// - "imgmount c /srv/hdd.img -t hdd" maps C: to the image's first FAT
///   partition, as "-t floppy" maps a floppy image; the same letters,
///   quotes, "~" and "-u" hold. Its options -t, -fs, -size, -ide and -label
///   take a value; a CD-ROM image (-t iso, -t cdrom, -fs iso), "-fs none"
///   (a BIOS disk) and another -t are problems. Images after the first are
///   the drive's swap list: a problem that still maps the first.
/// - Problems: a relative folder or image (it depends on where the
///   emulator starts), "~" with no `home`, a malformed line.
EmulatorConfig ReadEmulatorConfig(std::string_view text, const std::optional<std::string>& home);

}  // namespace platform
