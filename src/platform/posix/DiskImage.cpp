// A drive kept in a disk image: its FAT file system read through The
// Sleuth Kit's library, which reads the image formats, the partition table
// and the file system. What is ours is only the choice of partition, the
// finding of names as DOS finds them, and the checks that keep a hostile or
// changing image from reaching the library with what it cannot take.
#include "platform/posix/DiskImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/DosName.h"
#include "support/IoFailure.h"

#ifdef QUORVANE_HAVE_TSK
#include <dlfcn.h>
#include <tsk/libtsk.h>

#include <mutex>
#endif

namespace platform {

#ifdef QUORVANE_HAVE_TSK

namespace {

// The library is loaded when a drive kept in an image is first opened, not
// at the start of every run: it brings the readers of many image formats,
// whose own start-up (and its memory) a run on folders never needs.
#define QUORVANE_TSK_FUNCTIONS(X) \
  X(tsk_error_get) \
  X(tsk_error_get_errno) \
  X(tsk_error_reset) \
  X(tsk_fs_close) \
  X(tsk_fs_dir_close) \
  X(tsk_fs_dir_get_name) \
  X(tsk_fs_dir_getsize) \
  X(tsk_fs_dir_open_meta) \
  X(tsk_fs_file_attr_get) \
  X(tsk_fs_file_close) \
  X(tsk_fs_file_open_meta) \
  X(tsk_fs_open_img) \
  X(tsk_img_close) \
  X(tsk_img_open_utf8_sing) \
  X(tsk_img_read) \
  X(tsk_img_type_supported) \
  X(tsk_vs_close) \
  X(tsk_vs_open) \
  X(tsk_vs_part_get)

struct TskLibrary {
#define QUORVANE_TSK_POINTER(name) decltype(&::name) name = nullptr;
  QUORVANE_TSK_FUNCTIONS(QUORVANE_TSK_POINTER)
#undef QUORVANE_TSK_POINTER
};

TskLibrary gTsk;
bool gTskLoaded = false;
std::string gTskProblem;

// Loads the library once; false, with the reason in gTskProblem, when it
// cannot be loaded.
bool LoadTsk() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library turns each FAT date it meets into a time with mktime,
    // and the C library reads the zone file again at each call while TZ is
    // unset: three calls of the host per file. The same zone named in TZ is
    // read once.
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    void* handle = ::dlopen(QUORVANE_TSK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      gTskProblem = why != nullptr ? why : QUORVANE_TSK_LIBRARY " cannot be loaded";
      return;
    }
#define QUORVANE_TSK_RESOLVE(name)                                     \
  if (void* symbol = ::dlsym(handle, #name); symbol != nullptr) {      \
    std::memcpy(&gTsk.name, &symbol, sizeof symbol);                   \
  } else {                                                             \
    gTskProblem = QUORVANE_TSK_LIBRARY " lacks " #name;                \
    return;                                                            \
  }
    QUORVANE_TSK_FUNCTIONS(QUORVANE_TSK_RESOLVE)
#undef QUORVANE_TSK_RESOLVE
    gTskLoaded = true;
  });
  return gTskLoaded;
}

// The library, loaded: every call below comes after an image opened.
const TskLibrary& Tsk() { return gTsk; }

}  // namespace

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// The parts of a path inside the image, "." dropped and ".." going up.
std::vector<std::string> PartsOf(std::string_view inside) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= inside.size()) {
    std::size_t end = inside.find_first_of("\\/", i);
    if (end == std::string_view::npos) end = inside.size();
    const std::string_view part = inside.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = end + 1;
  }
  return parts;
}

std::optional<FileStamp> StatStamp(const std::string& path, int& error, bool& regular) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  regular = S_ISREG(st.st_mode);
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

namespace {

// The library's last error, as one line.
std::string LibraryError() {
  const char* text = Tsk().tsk_error_get();
  std::string out = text != nullptr ? text : "the library gave no reason";
  Tsk().tsk_error_reset();
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

// One folder of the file system, read once: its names by their long form
// and their 8.3 form, both upper-cased.
struct FolderNames {
  struct Item {
    std::string Name;   ///< the long name, as the folder holds it
    std::string Short;  ///< the 8.3 name, when it has a long one
    TSK_INUM_T Meta = 0;
    bool Folder = false;
  };
  std::vector<Item> Items;
  std::unordered_map<std::string, std::uint32_t> ByName;
  bool Read = false;
};

struct DiskImage::Volume {
  TSK_IMG_INFO* Img = nullptr;
  TSK_FS_INFO* Fs = nullptr;
  FileStamp Stamp;  ///< the image file's, when it was read
  std::uint64_t Generation = 0;
  std::unordered_map<TSK_INUM_T, FolderNames> Folders;
  /// A raw image, opened for reading the clusters the library names: each
  /// read is one pread at their place, with no cache to go stale.
  int RawFd = -1;
  ~Volume() {
    if (Fs != nullptr) Tsk().tsk_fs_close(Fs);
    if (Img != nullptr) Tsk().tsk_img_close(Img);
    if (RawFd >= 0) ::close(RawFd);
  }
  /// The names of the folder at `meta`, read on first use; nullptr when
  /// it cannot be read.
  const FolderNames* Names(TSK_INUM_T meta);
};

struct DiskImage::Found {
  bool Exists = false;
  bool Folder = false;
  TSK_INUM_T Meta = 0;
  std::string Path;  ///< the parts found by their long names, the rest as given
  bool OtherCase = false;
  bool AsDosStored = false;
};

const FolderNames* DiskImage::Volume::Names(TSK_INUM_T meta) {
  FolderNames& names = Folders[meta];
  if (names.Read) return &names;
  TSK_FS_DIR* dir = Tsk().tsk_fs_dir_open_meta(Fs, meta);
  if (dir == nullptr) {
    Tsk().tsk_error_reset();
    Folders.erase(meta);
    return nullptr;
  }
  const std::size_t count = Tsk().tsk_fs_dir_getsize(dir);
  for (std::size_t i = 0; i < count; ++i) {
    const TSK_FS_NAME* name = Tsk().tsk_fs_dir_get_name(dir, i);
    if (name == nullptr || name->name == nullptr) continue;
    // Only what DOS sees: files and folders in use, not the deleted
    // entries the library also finds, nor its own virtual files.
    if ((name->flags & TSK_FS_NAME_FLAG_ALLOC) == 0) continue;
    if (name->type != TSK_FS_NAME_TYPE_REG && name->type != TSK_FS_NAME_TYPE_DIR) continue;
    const std::string_view text(name->name, strnlen(name->name, name->name_size));
    if (text.empty() || text == "." || text == "..") continue;
    const std::string_view shortName =
        name->shrt_name != nullptr ? std::string_view(name->shrt_name, strnlen(name->shrt_name, name->shrt_name_size))
                                   : std::string_view();
    names.Items.push_back({std::string(text), std::string(shortName), name->meta_addr, name->type == TSK_FS_NAME_TYPE_DIR});
  }
  Tsk().tsk_fs_dir_close(dir);
  names.ByName.reserve(names.Items.size() * 2);
  for (std::uint32_t i = 0; i < names.Items.size(); ++i) names.ByName.emplace(Upper(names.Items[i].Name), i);
  for (std::uint32_t i = 0; i < names.Items.size(); ++i)
    if (!names.Items[i].Short.empty()) names.ByName.emplace(Upper(names.Items[i].Short), i);
  names.Read = true;
  return &names;
}

namespace {

// A partition of the table by its number: 1 to 4 the primary slots, 5 on
// the logical drives in their order.
struct Partition {
  int Number = 0;
  TSK_DADDR_T Start = 0;
  TSK_DADDR_T Length = 0;
};

std::vector<Partition> PartitionsOf(TSK_VS_INFO* vs) {
  std::vector<Partition> parts;
  int logical = 4;
  for (TSK_PNUM_T i = 0; i < vs->part_count; ++i) {
    const TSK_VS_PART_INFO* part = Tsk().tsk_vs_part_get(vs, i);
    if (part == nullptr || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
    const int number = part->table_num == 0 ? part->slot_num + 1 : ++logical;
    parts.push_back({number, part->start, part->len});
  }
  return parts;
}

// The image format the file's own signature names: a VHD has its footer
// ("conectix") at its end, and a dynamic one a copy at its start; a VMDK
// begins with its sparse header ("KDMV") or its descriptor. Any other file
// is a raw image. The library parses the format; this only spares it the
// tries that must fail (and what the format readers leak when they do).
TSK_IMG_TYPE_ENUM FormatOf(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return TSK_IMG_TYPE_RAW;
  char head[21] = {};
  char foot[8] = {};
  const bool gotHead = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  const bool gotFoot = ::pread(fd, foot, sizeof foot, static_cast<off_t>(size - 512)) == static_cast<ssize_t>(sizeof foot);
  ::close(fd);
  if ((gotFoot && std::memcmp(foot, "conectix", 8) == 0) || (gotHead && std::memcmp(head, "conectix", 8) == 0))
    return TSK_IMG_TYPE_VHD_VHD;
  if (gotHead && (std::memcmp(head, "KDMV", 4) == 0 || std::memcmp(head, "# Disk DescriptorFile", 21) == 0))
    return TSK_IMG_TYPE_VMDK_VMDK;
  return TSK_IMG_TYPE_RAW;
}

TSK_IMG_INFO* OpenImageFile(const std::string& path, std::uint64_t size, std::string& reason) {
  const TSK_IMG_TYPE_ENUM type = FormatOf(path, size);
  if ((Tsk().tsk_img_type_supported() & type) == 0) {
    reason = std::string("this build of the library reads no ") + (type == TSK_IMG_TYPE_VHD_VHD ? "VHD" : "VMDK") +
             " images";
    return nullptr;
  }
  TSK_IMG_INFO* img = Tsk().tsk_img_open_utf8_sing(path.c_str(), type, 0);
  if (img == nullptr) reason = LibraryError();
  return img;
}

TSK_FS_INFO* OpenFat(TSK_IMG_INFO* img, TSK_OFF_T offset, std::string& reason) {
  TSK_FS_INFO* fs = Tsk().tsk_fs_open_img(img, offset, TSK_FS_TYPE_FAT_DETECT);
  if (fs == nullptr) reason = LibraryError();
  return fs;
}

}  // namespace

bool DiskImage::Supported() { return true; }

namespace {

// Opens the file system of `where`; fills `number` with the
// partition read, or gives the problem.
std::shared_ptr<DiskImage::Volume> OpenVolume(const ImageLocation& where, int& number,
                                              ImageProblem& problem) {
  int error = 0;
  bool regular = false;
  const std::optional<FileStamp> stamp = StatStamp(where.File, error, regular);
  if (!stamp) {
    problem = {where.File + ": " + std::strerror(error), 2};
    return nullptr;
  }
  // A FIFO would hold the run up and a device has no end; only a file is
  // an image.
  if (!regular) {
    problem = {where.File + ": not a regular file, so not a disk image", 2};
    return nullptr;
  }
  if (stamp->Size < 512) {
    problem = {where.File + ": too small to be a disk image (" + std::to_string(stamp->Size) + " bytes)", 2};
    return nullptr;
  }
  auto volume = std::make_shared<DiskImage::Volume>();
  volume->Stamp = *stamp;
  std::string reason;
  volume->Img = OpenImageFile(where.File, stamp->Size, reason);
  if (volume->Img == nullptr) {
    problem = {where.File + ": not a disk image that can be read (" + reason + ")", 2};
    return nullptr;
  }
  const auto imageBytes = static_cast<std::uint64_t>(volume->Img->size);
  if (volume->Img->itype == TSK_IMG_TYPE_RAW) {
    volume->RawFd = ::open(where.File.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (volume->RawFd >= 0 && (::fstat(volume->RawFd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(volume->RawFd);
      volume->RawFd = -1;
    }
  }
  TSK_VS_INFO* vs = Tsk().tsk_vs_open(volume->Img, 0, TSK_VS_TYPE_DOS);
  if (vs == nullptr) {
    // A table whose partitions lie past the end of the image: cut short.
    if (Tsk().tsk_error_get_errno() == TSK_ERR_VS_BLK_NUM) {
      Tsk().tsk_error_reset();
      problem = {where.File + ": its partition table points past the end of the image (" + std::to_string(imageBytes) +
                     " bytes): the image is cut short or its table is damaged",
                 2};
      return nullptr;
    }
    Tsk().tsk_error_reset();
    // No partition table: the image is one file system, as a floppy is.
    if (where.Partition != 0) {
      problem = {where.File + ": has no partition table, so no partition " + std::to_string(where.Partition), 2};
      return nullptr;
    }
    volume->Fs = OpenFat(volume->Img, 0, reason);
    if (volume->Fs == nullptr) {
      problem = {where.File + ": no partition table and no FAT file system (" + reason + ")", 2};
      return nullptr;
    }
    number = 0;
    return volume;
  }
  const std::vector<Partition> parts = PartitionsOf(vs);
  const TSK_DADDR_T block = vs->block_size;
  Tsk().tsk_vs_close(vs);
  const std::string table = where.File + ": ";
  // The partition asked for, or every one in DOS's order for C:, the
  // primary ones first.
  std::vector<Partition> tried;
  for (const Partition& part : parts)
    if (where.Partition == 0 ? part.Number <= 4 : part.Number == where.Partition) tried.push_back(part);
  if (where.Partition == 0)
    for (const Partition& part : parts)
      if (part.Number > 4) tried.push_back(part);
  if (tried.empty()) {
    problem = {table + (where.Partition == 0 ? std::string("its partition table holds no partition")
                                             : "its partition table has no partition " + std::to_string(where.Partition)),
               2};
    return nullptr;
  }
  std::string last;
  for (const Partition& part : tried) {
    // A table that points past the end of the image (one cut short, or a
    // hostile one) is refused before the library reads there.
    const std::uint64_t start = part.Start * block;
    const std::uint64_t length = part.Length * block;
    if (part.Start > imageBytes / block || start > imageBytes || length > imageBytes - start) {
      last = table + "partition " + std::to_string(part.Number) + " lies past the end of the image (" +
             std::to_string(imageBytes) + " bytes): the image is cut short or its table is damaged";
      if (where.Partition != 0) break;
      continue;
    }
    volume->Fs = OpenFat(volume->Img, static_cast<TSK_OFF_T>(start), reason);
    if (volume->Fs != nullptr) {
      number = part.Number;
      return volume;
    }
    last = table + "partition " + std::to_string(part.Number) + " holds no FAT file system (" + reason + ")";
    if (where.Partition != 0) break;
  }
  problem = {where.Partition == 0 && tried.size() > 1 ? table + "no partition holds a FAT file system" : last, 2};
  return nullptr;
}

}  // namespace

std::shared_ptr<DiskImage> DiskImage::Open(const ImageLocation& where, ImageProblem& problem) {
  if (!LoadTsk()) {
    problem = {where.File + ": The Sleuth Kit's library, which reads disk images, cannot be loaded (" + gTskProblem +
                   "); install it (Debian: libtsk19) or map the drive to a folder",
               2};
    return nullptr;
  }
  std::shared_ptr<DiskImage> image(new DiskImage());
  image->where_ = where;
  image->volume_ = OpenVolume(where, image->partition_, problem);
  if (!image->volume_) return nullptr;
  return image;
}

DiskImage::~DiskImage() = default;

std::shared_ptr<DiskImage::Volume> DiskImage::Current() {
  int error = 0;
  bool regular = false;
  const std::optional<FileStamp> now = StatStamp(where_.File, error, regular);
  if (!now || *now == volume_->Stamp) return volume_;
  // The emulator wrote to the image: its folders and clusters are read
  // afresh. Should the image not be readable as it is now (a write half
  // done), the reading before stands, and the next call tries again.
  int number = 0;
  ImageProblem problem;
  std::shared_ptr<Volume> fresh = OpenVolume(where_, number, problem);
  if (fresh && number == partition_) {
    fresh->Generation = volume_->Generation + 1;
    volume_ = std::move(fresh);
  }
  return volume_;
}

DiskImage::Found DiskImage::Find(Volume& volume, std::string_view inside) {
  Found found;
  found.Exists = true;
  found.Folder = true;
  found.Meta = volume.Fs->root_inum;
  const std::vector<std::string> parts = PartsOf(inside);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const FolderNames* names = found.Exists && found.Folder ? volume.Names(found.Meta) : nullptr;
    const FolderNames::Item* item = nullptr;
    if (names != nullptr) {
      auto at = names->ByName.find(Upper(parts[i]));
      bool stored = false;
      if (at == names->ByName.end()) {
        const std::string asStored = Upper(DosStoredPart(parts[i]));
        if (asStored != Upper(parts[i])) at = names->ByName.find(asStored);
        stored = at != names->ByName.end();
      }
      if (at != names->ByName.end()) {
        item = &names->Items[at->second];
        if (stored) found.AsDosStored = true;
        else if (parts[i] != item->Name && parts[i] != item->Short) found.OtherCase = true;
      }
    }
    found.Path += '\\';
    if (item == nullptr) {
      found.Exists = false;
      found.Path += parts[i];
      continue;
    }
    found.Path += item->Name;
    found.Meta = item->Meta;
    found.Folder = item->Folder;
  }
  if (parts.empty()) found.Path.push_back('\\');
  return found;
}

std::string DiskImage::Describe() const {
  return partition_ == 0 ? where_.File : where_.File + ", partition " + std::to_string(partition_);
}

/// A file inside the image. Its clusters are those the library gives; the
/// bytes are read from the image at their places, a run at a time. When the
/// image moved, the file is found again in the image as it is now.
class ImageInputFile : public InputFile {
 public:
  ImageInputFile(std::shared_ptr<DiskImage> image, std::shared_ptr<DiskImage::Volume> volume, TSK_FS_FILE* file,
                 std::string inside, std::string what)
      : image_(std::move(image)), volume_(std::move(volume)), file_(file), inside_(std::move(inside)),
        what_(std::move(what)) {
    size_ = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(0, file_->meta->size));
    opened_ = {size_, volume_->Stamp.ChangedNs + static_cast<std::int64_t>(volume_->Generation)};
    LoadRuns();
  }
  ~ImageInputFile() override { Drop(); }

  std::uint64_t Size() const override { return size_; }

  // The image as it was at the open, or at the last StampNow: a write the
  // emulator makes meanwhile shows in the stamps, after which the file is
  // read again from the image as it is then.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::lock_guard<std::mutex> hold(image_->lock_);
    if (file_ == nullptr || offset >= fileSize_) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), fileSize_ - offset));
    std::size_t done = 0;
    while (done < wanted) {
      const std::uint64_t at = offset + done;
      // The run that holds `at`; the clusters end where the runs end, so a
      // chain cut short reads as a file that ends there.
      const auto run = std::upper_bound(runs_.begin(), runs_.end(), at,
                                        [](std::uint64_t off, const Run& r) { return off < r.FileOffset; });
      if (run == runs_.begin()) break;
      const Run& r = *(run - 1);
      if (at >= r.FileOffset + r.Bytes) break;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - done, r.FileOffset + r.Bytes - at));
      const std::uint64_t from = r.ImageOffset + (at - r.FileOffset);
      ssize_t got = 0;
      if (volume_->RawFd >= 0) {
        do got = ::pread(volume_->RawFd, out.data() + done, n, static_cast<off_t>(from));
        while (got < 0 && errno == EINTR);
        if (got < 0) throw support::IoFailure(support::kReadFailure, "reading", what_, std::strerror(errno));
      } else {
        got = Tsk().tsk_img_read(volume_->Img, static_cast<TSK_OFF_T>(from), reinterpret_cast<char*>(out.data() + done), n);
        if (got < 0) throw support::IoFailure(support::kReadFailure, "reading", what_, LibraryError());
      }
      done += static_cast<std::size_t>(got);
      if (static_cast<std::size_t>(got) < n) break;  // the image ends there
    }
    return done;
  }

  std::optional<FileStamp> StampAtOpen() const override { return opened_; }
  std::optional<FileStamp> StampNow() override {
    std::lock_guard<std::mutex> hold(image_->lock_);
    Follow();
    return FileStamp{fileSize_, volume_->Stamp.ChangedNs + static_cast<std::int64_t>(volume_->Generation)};
  }
  void Close() override {
    std::lock_guard<std::mutex> hold(image_->lock_);
    Drop();
  }

 private:
  struct Run {
    std::uint64_t FileOffset;
    std::uint64_t ImageOffset;
    std::uint64_t Bytes;
  };
  void Drop() {
    if (file_ != nullptr) Tsk().tsk_fs_file_close(file_);
    file_ = nullptr;
  }
  // The byte runs of the file's clusters, in the order of the file, cut at
  // its size.
  void LoadRuns() {
    runs_.clear();
    fileSize_ = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(0, file_->meta->size));
    const TSK_FS_ATTR* attr = Tsk().tsk_fs_file_attr_get(file_);
    if (attr == nullptr) {
      Tsk().tsk_error_reset();
      return;
    }
    const std::uint64_t block = volume_->Fs->block_size;
    const std::uint64_t base = static_cast<std::uint64_t>(volume_->Fs->offset);
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(0, volume_->Img->size));
    std::uint64_t expected = 0;
    for (const TSK_FS_ATTR_RUN* run = attr->nrd.run; run != nullptr; run = run->next) {
      if (run->flags != TSK_FS_ATTR_RUN_FLAG_NONE || run->offset * block != expected) break;
      if (run->len == 0) continue;
      // Clusters past the end of the image (one cut short) are not there:
      // the file ends before them.
      if (run->addr > imageBytes / block || base + run->addr * block >= imageBytes) break;
      const std::uint64_t bytes = std::min({run->len > imageBytes / block ? imageBytes : run->len * block,
                                            imageBytes - (base + run->addr * block), fileSize_ - expected});
      if (bytes == 0) break;
      runs_.push_back({expected, base + run->addr * block, bytes});
      expected += bytes;
      if (expected >= fileSize_) break;
    }
  }
  // Finds the file again when the image moved since it was opened: a file
  // no longer there reads as empty.
  void Follow() {
    const std::shared_ptr<DiskImage::Volume> now = image_->Current();
    if (now == volume_) return;
    Drop();
    volume_ = now;
    runs_.clear();
    fileSize_ = 0;
    const DiskImage::Found found = image_->Find(*volume_, inside_);
    if (!found.Exists || found.Folder) return;
    file_ = Tsk().tsk_fs_file_open_meta(volume_->Fs, nullptr, found.Meta);
    if (file_ == nullptr || file_->meta == nullptr) {
      Tsk().tsk_error_reset();
      Drop();
      return;
    }
    LoadRuns();
  }

  std::shared_ptr<DiskImage> image_;
  std::shared_ptr<DiskImage::Volume> volume_;
  TSK_FS_FILE* file_;
  std::string inside_;
  std::string what_;
  std::uint64_t size_ = 0;      ///< at opening
  std::uint64_t fileSize_ = 0;  ///< in the image as now read
  FileStamp opened_;
  std::vector<Run> runs_;
};

OpenResult DiskImage::OpenInput(std::string_view inside, std::string what) {
  OpenResult result;
  std::shared_ptr<Volume> volume;
  TSK_FS_FILE* file = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    volume = Current();
    const Found found = Find(*volume, inside);
    if (!found.Exists) {
      result.Error = ENOENT;
      return result;
    }
    if (found.Folder) {
      result.Error = EISDIR;
      return result;
    }
    file = Tsk().tsk_fs_file_open_meta(volume->Fs, nullptr, found.Meta);
    if (file == nullptr || file->meta == nullptr) {
      Tsk().tsk_error_reset();
      if (file != nullptr) Tsk().tsk_fs_file_close(file);
      result.Error = EIO;
      return result;
    }
    result.File = std::make_unique<ImageInputFile>(shared_from_this(), volume, file, std::string(inside), std::move(what));
  }
  return result;
}

// The lookups read the file system as it was last read: the opens and the
// stamps are where a moved image is met, and a name not found there, which
// the emulator may have made since.
DiskImage::Found DiskImage::FindNow(std::string_view inside) {
  Found found = Find(*volume_, inside);
  if (found.Exists) return found;
  const std::shared_ptr<Volume> before = volume_;
  if (Current() != before) found = Find(*volume_, inside);
  return found;
}

bool DiskImage::IsRegularFile(std::string_view inside) {
  std::lock_guard<std::mutex> hold(lock_);
  const Found found = FindNow(inside);
  return found.Exists && !found.Folder;
}

std::vector<std::string> DiskImage::FolderEntries(std::string_view inside) {
  std::lock_guard<std::mutex> hold(lock_);
  const Found found = FindNow(inside);
  const std::shared_ptr<Volume> volume = volume_;
  std::vector<std::string> entries;
  if (!found.Exists || !found.Folder) return entries;
  const FolderNames* names = volume->Names(found.Meta);
  if (names == nullptr) return entries;
  for (const FolderNames::Item& item : names->Items) entries.push_back(item.Name);
  return entries;
}

DiskImage::Lookup DiskImage::Look(std::string_view inside) {
  std::lock_guard<std::mutex> hold(lock_);
  const Found found = FindNow(inside);
  Lookup lookup;
  lookup.How = !found.Exists        ? Lookup::Found::Missing
               : found.AsDosStored ? Lookup::Found::AsDosStored
               : found.OtherCase   ? Lookup::Found::OtherCase
                                   : Lookup::Found::AsGiven;
  lookup.Folder = found.Exists && found.Folder;
  lookup.Path = found.Path;
  return lookup;
}

#else  // built without the library

struct DiskImage::Volume {};
struct DiskImage::Found {};

bool DiskImage::Supported() { return false; }

std::shared_ptr<DiskImage> DiskImage::Open(const ImageLocation& where, ImageProblem& problem) {
  problem = {where.File +
                 ": this quorvane was built without The Sleuth Kit's library (libtsk), so it reads no disk images; "
                 "rebuild it with libtsk-dev installed, or map the drive to a folder",
             2};
  return nullptr;
}
DiskImage::~DiskImage() = default;
std::string DiskImage::Describe() const { return where_.File; }
OpenResult DiskImage::OpenInput(std::string_view, std::string) { return OpenResult{nullptr, ENOENT, false}; }
bool DiskImage::IsRegularFile(std::string_view) { return false; }
std::vector<std::string> DiskImage::FolderEntries(std::string_view) { return {}; }
DiskImage::Lookup DiskImage::Look(std::string_view inside) { return {Lookup::Found::Missing, false, std::string(inside)}; }

#endif

}  // namespace platform
