#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DriveMap.h"
#include "platform/Platform.h"

namespace platform {

/// Why an image cannot be used as a drive, with the exit code of a run that
/// needs it.
struct ImageProblem {
  std::string Reason;
  int ExitCode = 2;
};

/// A FAT file system in a disk image (raw, VHD or VMDK), read through The
/// Sleuth Kit's library; never written, opened read-only. Names inside it
/// are paths from its root with "\" or "/" between the parts, each part
/// found in any letter case by its long name or its 8.3 name, or as DOS
/// would have stored it (8 and 3 characters). Reads are safe from several
/// threads (one lock for the library).
///
/// The emulator may write the image while the run reads it: each open, and
/// each stamp a snapshot reading takes, compares the image file's size and
/// change time with those it was read at, and reads the file system afresh
/// when they moved (so does a lookup that does not find its name). A file's
/// stamp is its size in the image and the image's change time, so that the
/// snapshot reads see a moved image as a moved file, and read it again.
class DiskImage : public std::enable_shared_from_this<DiskImage> {
 public:
  /// Whether this build reads disk images.
  static bool Supported();
  /// Opens the image's file system; nullptr and `problem` when it cannot
  /// be used: not a regular file, no partition there, no FAT file system,
  /// a partition past the end of the image, or a build without the library.
  static std::shared_ptr<DiskImage> Open(const ImageLocation& where, ImageProblem& problem);
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  /// The image and its partition for a report: "/srv/emu/hdd.img,
  /// partition 1", or the image alone for one without a partition table.
  std::string Describe() const;
  /// The partition read (0 for an image without a table).
  int Partition() const { return partition_; }

  /// Opens a file inside the image; `what` names it in an I/O failure. A
  /// folder fails with EISDIR, a missing file with ENOENT; a file whose
  /// clusters do not cover its size (a chain cut short or in a loop) with
  /// EIO and the reason.
  OpenResult OpenInput(std::string_view inside, std::string what);
  /// Whether the name is a file (not a folder) inside the image.
  bool IsRegularFile(std::string_view inside);
  /// The names in a folder inside the image ("" or "\" for the root), by
  /// their long names; empty when there is no such folder.
  std::vector<std::string> FolderEntries(std::string_view inside);
  /// How a name is found inside the image.
  struct Lookup {
    enum class Found : std::uint8_t {
      AsGiven,      ///< every part by its long or its 8.3 name as given
      OtherCase,    ///< some part in another letter case
      AsDosStored,  ///< some part only as DOS stored it (UTILITIE.DIR for UTILITIES.DIR)
      Missing,
    };
    Found How = Found::Missing;
    bool Folder = false;
    /// The path inside the image ("\BBS\DATA\UTILS.DIR"), each part found
    /// by its long name, the parts not found as given.
    std::string Path;
  };
  Lookup Look(std::string_view inside);

  struct Volume;
  struct Found;

 private:
  DiskImage() = default;
  /// The file system as it is now: read afresh when the image moved since
  /// it was last read. Called with lock_ held.
  std::shared_ptr<Volume> Current();
  Found Find(Volume& volume, std::string_view inside);
  /// Find in the file system as last read, and again as it is now when the
  /// name is not there and the image moved. Called with lock_ held.
  Found FindNow(std::string_view inside);

  ImageLocation where_;
  int partition_ = 0;
  std::mutex lock_;
  std::shared_ptr<Volume> volume_;
  friend class ImageInputFile;
};

}  // namespace platform
