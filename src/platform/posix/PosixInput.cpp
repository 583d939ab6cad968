// Input files on the host: opened so that nothing can hold the run up, and
// read through mapped windows, with a file that shrinks under its window
// ending the run as a read past its end.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/PosixInternal.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixSignalState.h"
#include "support/Cp437.h"
#include "support/IoFailure.h"
#include "support/RawWrite.h"

namespace platform {

namespace {

using posix::ConsoleManner;
using posix::ErrorText;
using posix::gSignalState;
using posix::kMappedWindowSlots;
using posix::MappedWindowSlot;
using support::IoFailure;

// A claimed slot, or kMappedWindowSlots when all are taken.
std::size_t ClaimMappedWindowSlot() {
  for (std::size_t i = 0; i < kMappedWindowSlots; ++i) {
    bool expected = false;
    if (gSignalState.WindowInUse[i].compare_exchange_strong(expected, true)) return i;
  }
  return kMappedWindowSlots;
}

// The console text of the fatal report `what`, as the console shows it.
std::size_t PrepareFatalReport(char* out, std::size_t capacity, const std::string& what, const ConsoleManner& console) {
  std::string text;
  if (console.Clearing) text += "\x1b[K";
  const std::string cp437 = "\xFE " + what + "\n";
  if (console.Utf8) {
    char buf[3];
    for (char c : cp437) text.append(buf, support::Cp437ToUtf8(static_cast<std::uint8_t>(c), buf));
  } else {
    text += cp437;
  }
  if (console.Colour) text += "\x1b[0m";
  const std::size_t n = std::min(text.size(), capacity);
  std::memcpy(out, text.data(), n);
  return n;
}

// The standard-error line of the same report: the DOS name, as the host
// shows text, and the host path.
std::size_t PrepareHostReport(char* out, std::size_t capacity, const std::string& dosName, const std::string& hostPath,
                              const ConsoleManner& console) {
  std::string text(Diagnostics::kPrefix);
  support::AppendShowingControls(text, dosName, console.Utf8 ? support::ControlsAs::DosGlyphs : support::ControlsAs::QuestionMarks);
  text += ": ";
  support::AppendShowingControls(text, hostPath, support::ControlsAs::QuestionMarks);
  text += ": reading: read past end of file\n";
  const std::size_t n = std::min(text.size(), capacity);
  std::memcpy(out, text.data(), n);
  return n;
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, const struct stat& st, std::string name, std::string hostPath, const ConsoleManner& console)
      : fd_(fd), size_(static_cast<std::uint64_t>(st.st_size)), mappable_(S_ISREG(st.st_mode)), opened_(StampOf(st)),
        name_(std::move(name)), hostPath_(std::move(hostPath)), console_(console) {}
  ~PosixInputFile() override {
    Unmap();
    ReleaseSlot();
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw IoFailure(support::kReadFailure, "reading", name_, ErrorText(errno));
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  std::optional<std::span<const std::uint8_t>> MapWindow(std::uint64_t offset, std::size_t length) override {
    Unmap();
    if (!mappable_) return std::nullopt;
    if (slot_ == kMappedWindowSlots && !ClaimSlot()) {
      mappable_ = false;
      return std::nullopt;
    }
    // The size now, not the size at opening: what is gone is not mapped.
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw IoFailure(support::kReadFailure, "reading", name_, ErrorText(errno));
    const auto now = static_cast<std::uint64_t>(st.st_size);
    if (offset >= now || length == 0) return std::span<const std::uint8_t>();
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, now - offset));
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    const std::size_t mapped = static_cast<std::size_t>(offset - start) + length;
    void* p = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, static_cast<off_t>(start));
    if (p == MAP_FAILED) {
      mappable_ = false;
      return std::nullopt;
    }
    map_ = p;
    mapped_ = mapped;
    MappedWindowSlot& slot = gSignalState.Windows[slot_];
    slot.End.store(0);
    slot.Begin.store(reinterpret_cast<std::uintptr_t>(p));
    slot.End.store(reinterpret_cast<std::uintptr_t>(p) + mapped);
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(p) + (offset - start), length);
  }
  std::optional<FileStamp> StampAtOpen() const override { return opened_; }
  std::optional<FileStamp> StampNow() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw IoFailure(support::kReadFailure, "reading", name_, ErrorText(errno));
    return StampOf(st);
  }
  void Close() override {
    Unmap();
    ReleaseSlot();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure::Host(errno, "closing", name_, ErrorText(errno));
  }

 private:
  static FileStamp StampOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  }
  bool ClaimSlot() {
    slot_ = ClaimMappedWindowSlot();
    if (slot_ == kMappedWindowSlots) return false;
    MappedWindowSlot& slot = gSignalState.Windows[slot_];
    const IoFailure report(support::kReadFailure, "reading", name_, "read past end of file");
    slot.ReportLength = PrepareFatalReport(slot.Report, sizeof slot.Report, report.what(), console_);
    slot.HostReportLength = PrepareHostReport(slot.HostReport, sizeof slot.HostReport, name_, hostPath_, console_);
    return true;
  }
  void ReleaseSlot() {
    if (slot_ == kMappedWindowSlots) return;
    gSignalState.WindowInUse[slot_].store(false);
    slot_ = kMappedWindowSlots;
  }
  void Unmap() {
    if (map_ == nullptr) return;
    MappedWindowSlot& slot = gSignalState.Windows[slot_];
    slot.End.store(0);
    slot.Begin.store(0);
    ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
  }

  int fd_;
  std::uint64_t size_;
  bool mappable_;
  FileStamp opened_;
  std::string name_;
  std::string hostPath_;
  ConsoleManner console_;
  std::size_t slot_ = kMappedWindowSlots;
  void* map_ = nullptr;
  std::size_t mapped_ = 0;
};

}  // namespace

PosixPlatform::ListedFolder::~ListedFolder() {
  if (Fd >= 0) ::close(Fd);
}

int PosixPlatform::OpenListedRegularFile(const std::string& path, std::string& opened) {
  // A folder is listed only after this many data files were asked for in
  // it (an area's own folder with its one .DIR file is never listed), and
  // only this many folders are held open.
  constexpr unsigned kOpensBeforeListing = 8;
  constexpr std::size_t kListedFolders = 4;
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return -1;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  const char* name = path.c_str() + slash + 1;
  auto place = listedFolders_.find(folder);
  if (place == listedFolders_.end()) {
    if (listedFolders_.size() >= 64 * kListedFolders) return -1;
    place = listedFolders_.try_emplace(folder).first;
  }
  ListedFolder& listed = place->second;
  if (listed.Fd >= 0) {
    // The index only says which name to try. What the open finds is what
    // the name is now: a name gone since gives ENOENT, a link in its place
    // ELOOP, and the caller's fstat turns away anything but a regular file,
    // each then tested by name. So a folder that changed since its index
    // was read costs a test by name for a new file, and no stat of the
    // folder is needed before each open.
    const FolderIndex& index = *listed.Index;
    const std::size_t exactly = index.Exactly(name);
    if (exactly < index.Starts.size()) {
      if (index.Types[exactly] != FolderIndex::kRegularFile) return -1;
      opened = path;
      return ::openat(listed.Fd, name, kFlags);
    }
    // A name the index has only in another letter case is what finding it
    // would give: the first such name in byte order, when that is a regular
    // file. The name as given comes first still, should it have been made
    // since the index was read.
    const std::size_t other = index.FirstIgnoringCase(name);
    if (other == index.Starts.size() || index.Types[other] != FolderIndex::kRegularFile) return -1;
    const int fd = ::openat(listed.Fd, name, kFlags);
    if (fd >= 0 || errno != ENOENT) {
      opened = path;
      return fd;
    }
    const std::string_view found = index.NameAt(index.Starts[other]);
    opened = path.substr(0, slash + 1);
    opened += found;
    return ::openat(listed.Fd, found.data(), kFlags);
  }
  if (++listed.Opens != kOpensBeforeListing) return -1;
  std::size_t held = 0;
  for (const auto& [other, known] : listedFolders_) held += known.Fd >= 0 ? 1 : 0;
  if (held >= kListedFolders) return -1;
  // The folder's index is the one that finding names in another case
  // reads, read now unless it was before; the folder is held open so that
  // each name costs the lookup of itself, not of the folder's whole path.
  const FolderIndex& index = IndexOfFolder(folders_, folder);
  if (index.Missing) return -1;
  listed.Index = &index;
  listed.Fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return -1;  // the next name is opened through the listing
}

OpenResult PosixPlatform::OpenInput(std::string_view dosName) {
  OpenResult result;
  MappedName given = Drives().Map(dosName);
  // A regular file by the folder's listing is opened without a test by
  // name, and is still refused if its open finds anything else there.
  std::string listedPath;
  if (const int fd = OpenListedRegularFile(given.Path, listedPath); fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (given.Drive != 0) {
        if (const DriveMapping* drive = Drives().Find(given.Drive)) WarnOfMissingFolder(*drive);
      }
      NoteDataFileRead(st.st_dev, st.st_ino, dosName);
      result.File = std::make_unique<PosixInputFile>(fd, st, std::string(dosName), std::move(listedPath),
                                                     ConsoleManner{utf8Console_, clearingConsole_, colourConsole_});
      return result;
    }
    ::close(fd);
  }
  // A name that is there as given is what finding it would give; its test
  // is the one below, so only a name that is not there is looked for in
  // another letter case or as DOS stored it.
  MappedName mapped = std::move(given);
  struct stat st;
  std::string path;
  int tested = ::stat(mapped.Path.c_str(), &st);
  if (tested == 0) {
    path = std::move(mapped.Path);
    if (mapped.Drive != 0) {
      if (const DriveMapping* drive = Drives().Find(mapped.Drive)) WarnOfMissingFolder(*drive);
    }
  } else {
    path = PathToRead(dosName);
    tested = ::stat(path.c_str(), &st);
  }
  // Only a regular file is a data file. A folder, a FIFO or a device in its
  // place is refused before it is opened (a FIFO would wait for a writer),
  // and the open itself cannot wait, should one take the file's place.
  if (tested == 0 && !S_ISREG(st.st_mode)) {
    result.Error = EISDIR;
    result.NotRegular = !S_ISDIR(st.st_mode);
    return result;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.Error = errno;
    return result;
  }
  if (::fstat(fd, &st) != 0) {
    result.Error = errno;
    ::close(fd);
    return result;
  }
  // DOS cannot open a folder as a file; POSIX can, and would fail only at
  // the first read.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    result.Error = EISDIR;
    result.NotRegular = !S_ISDIR(st.st_mode);
    return result;
  }
  // O_NONBLOCK stays set: reads of a regular file do not heed it.
  NoteDataFileRead(st.st_dev, st.st_ino, dosName);
  result.File = std::make_unique<PosixInputFile>(fd, st, std::string(dosName), path,
                                                 ConsoleManner{utf8Console_, clearingConsole_, colourConsole_});
  return result;
}

bool PosixPlatform::IsRegularFile(std::string_view dosName) {
  struct stat st;
  return ::stat(PathToRead(dosName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> PosixPlatform::FolderEntries(std::string_view dosFolder) {
  std::vector<std::string> names;
  const std::string folder = dosFolder.empty() ? std::string(".") : PathToRead(dosFolder);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

void PosixPlatform::NoteFileRead(dev_t device, ino_t inode, std::string what) {
  if (outputsMade_) filesReadLater_.emplace_back(device, inode);
  else filesRead_.push_back({device, inode, std::move(what)});
}

void PosixPlatform::NoteDataFileRead(dev_t device, ino_t inode, std::string_view dosName) {
  if (outputsMade_) filesReadLater_.emplace_back(device, inode);
  else filesRead_.push_back({device, inode, std::string(dosName) + ", which the run reads"});
}

const std::string* PosixPlatform::FileReadAs(dev_t device, ino_t inode) const {
  for (const FileRead& file : filesRead_)
    if (file.Device == device && file.Inode == inode) return &file.What;
  static const std::string kReadLater;
  for (const auto& [fileDevice, fileInode] : filesReadLater_)
    if (fileDevice == device && fileInode == inode) return &kReadLater;
  return nullptr;
}

}  // namespace platform
