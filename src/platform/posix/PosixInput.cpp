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
#include <optional>
#include <utility>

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

namespace {

constexpr int kDataFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The folder of a host path and where its last part begins; nullopt for a
// bare name or a path ending in "/".
std::optional<std::pair<std::string, std::size_t>> SplitFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
  return std::pair{slash == 0 ? std::string("/") : path.substr(0, slash), slash + 1};
}

}  // namespace

bool PosixPlatform::FindListed(const std::string& path, ResolvedName& name) const {
  const auto split = SplitFolder(path);
  if (!split) return false;
  const auto place = listedFolders_.find(split->first);
  if (place == listedFolders_.end() || place->second.Fd < 0) return false;
  // The index only says which name to try. What the open finds is what
  // the name is now: a name gone since gives ENOENT, a link in its place
  // ELOOP, and the fstat after it turns away anything but a regular file,
  // each then looked up by name. So a folder that changed since its index
  // was read costs a lookup by name for a new file, and no stat of the
  // folder is needed before each open.
  const FolderIndex& index = *place->second.Index;
  const std::string_view base = std::string_view(path).substr(split->second);
  std::size_t at = index.Exactly(base);
  name.How = ResolvedName::Found::AsGiven;
  if (at == index.Starts.size()) {
    // A name the index has only in another letter case is what finding it
    // would give: the first such name in byte order.
    at = index.FirstIgnoringCase(base);
    name.How = ResolvedName::Found::OtherCase;
  }
  if (at == index.Starts.size() || index.Types[at] != FolderIndex::kRegularFile) return false;
  name.Is = ResolvedName::Kind::RegularFile;
  name.Listed = true;
  name.Path = path.substr(0, split->second);
  name.Path += index.NameAt(index.Starts[at]);
  name.NamedPath = name.Path;
  return true;
}

int PosixPlatform::OpenListed(const ResolvedName& name) {
  const auto split = SplitFolder(name.Path);
  if (!split) return -1;
  const auto place = listedFolders_.find(split->first);
  if (place == listedFolders_.end() || place->second.Fd < 0) return -1;
  const int folder = place->second.Fd;
  constexpr int kFlags = kDataFileFlags | O_NOFOLLOW;
  if (name.How == ResolvedName::Found::OtherCase) {
    // The name as given comes first still, should it have been made since
    // the index was read.
    const std::size_t cut = name.DosName.find_last_of("\\/:");
    const std::string given = name.DosName.substr(cut == std::string::npos ? 0 : cut + 1);
    const int fd = ::openat(folder, given.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return ::openat(folder, name.Path.c_str() + split->second, kFlags);
}

void PosixPlatform::CountOpenIn(const std::string& path) {
  // A folder is listed only after this many data files were opened in it
  // (an area's own folder with its one .DIR file is never listed), and
  // only this many folders are held open.
  constexpr unsigned kOpensBeforeListing = 8;
  constexpr std::size_t kListedFolders = 4;
  const auto split = SplitFolder(path);
  if (!split) return;
  auto place = listedFolders_.find(split->first);
  if (place == listedFolders_.end()) {
    if (listedFolders_.size() >= 64 * kListedFolders) return;
    place = listedFolders_.try_emplace(split->first).first;
  }
  ListedFolder& listed = place->second;
  if (listed.Fd >= 0 || ++listed.Opens != kOpensBeforeListing) return;
  std::size_t held = 0;
  for (const auto& [other, known] : listedFolders_) held += known.Fd >= 0 ? 1 : 0;
  if (held >= kListedFolders) return;
  // The folder's index is the one that finding names in another case
  // reads, read now unless it was before; the folder is held open so that
  // each name costs the lookup of itself, not of the folder's whole path.
  const FolderIndex& index = IndexOfFolder(folders_, split->first);
  if (index.Missing) return;
  listed.Index = &index;
  listed.Fd = ::open(split->first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OpenResult PosixPlatform::OpenInput(const ResolvedName& resolved) {
  OpenResult result;
  if (resolved.On == ResolvedName::FileSystem::DiskImage) {
    const std::shared_ptr<DiskImage>& image = images_[static_cast<std::size_t>(resolved.Drive - 'A')];
    if (!image) {
      result.Error = ENOENT;
      return result;
    }
    return image->OpenInput(resolved.Path, resolved.DosName);
  }
  // A regular file by the folder's listing is opened without a test by
  // name, and is still refused if its open finds anything else there.
  if (resolved.Listed) {
    if (const int fd = OpenListed(resolved); fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        NoteDataFileRead(st.st_dev, st.st_ino, resolved.DosName);
        result.File = std::make_unique<PosixInputFile>(fd, st, resolved.DosName, resolved.Path,
                                                       ConsoleManner{utf8Console_, clearingConsole_, colourConsole_});
        return result;
      }
      ::close(fd);
    }
  }
  // Looked up by name afresh when the listing no longer holds.
  std::optional<ResolvedName> fresh;
  if (resolved.Listed) {
    fresh.emplace(resolved);
    fresh->Listed = false;
    LookUp(Drives().Map(resolved.DosName), *fresh);
  }
  const ResolvedName& name = fresh ? *fresh : resolved;
  // Only a regular file is a data file. A folder, a FIFO or a device in its
  // place is refused before it is opened (a FIFO would wait for a writer),
  // and the open itself cannot wait, should one take the file's place.
  if (name.Exists() && name.Is != ResolvedName::Kind::RegularFile) {
    result.Error = EISDIR;
    result.NotRegular = name.Is != ResolvedName::Kind::Folder;
    return result;
  }
  const int fd = ::open(name.Path.c_str(), kDataFileFlags);
  if (fd < 0) {
    result.Error = errno;
    return result;
  }
  struct stat st;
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
  NoteDataFileRead(st.st_dev, st.st_ino, name.DosName);
  CountOpenIn(name.Path);
  result.File = std::make_unique<PosixInputFile>(fd, st, name.DosName, name.Path,
                                                 ConsoleManner{utf8Console_, clearingConsole_, colourConsole_});
  return result;
}

bool PosixPlatform::IsRegularFile(const ResolvedName& name) {
  if (!name.Exists()) return false;
  if (name.On == ResolvedName::FileSystem::DiskImage) return name.Is == ResolvedName::Kind::RegularFile;
  if (!name.Listed) return name.Is == ResolvedName::Kind::RegularFile;
  struct stat st;
  return ::stat(name.Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> PosixPlatform::FolderEntries(const ResolvedName& folder) {
  std::vector<std::string> names;
  if (folder.On == ResolvedName::FileSystem::DiskImage) {
    const std::shared_ptr<DiskImage>& image = images_[static_cast<std::size_t>(folder.Drive - 'A')];
    return image ? image->FolderEntries(folder.Path) : names;
  }
  DIR* dir = ::opendir(folder.DosName.empty() ? "." : folder.Path.c_str());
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
