#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace platform {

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
/// The emulator may write the image while the run reads it: each open and
/// read first compares the image file's size and change time with those it
/// was read at, and reads the file system afresh when they moved. A file's
/// stamp is its size in the image and the image's change time, so that the
/// snapshot reads see a moved image as a moved file.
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
  /// The path inside the image of a name as found there ("\BBS\DATA\UTILS.DIR"),
  /// each part by its long name, with the parts not found as given.
  std::string PathInside(std::string_view inside);
  /// The image file's size and change time now; throws IoFailure (100)
  /// when it cannot be told.
  FileStamp ImageStamp() const;

  struct Volume;
  struct Found;

 private:
  DiskImage() = default;
  /// The file system as it is now: read afresh when the image moved since
  /// it was last read. Called with lock_ held.
  std::shared_ptr<Volume> Current();
  Found Find(Volume& volume, std::string_view inside);

  ImageLocation where_;
  int partition_ = 0;
  std::uint64_t offset_ = 0;
  std::mutex lock_;
  std::shared_ptr<Volume> volume_;
  friend class ImageInputFile;
};

}  // namespace platform
