#include "platform/PosixPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/EmulatorConfig.h"
#include "platform/HostPath.h"
#include "support/Cp437.h"
#include "support/IoFailure.h"

namespace platform {

namespace {

using support::IoFailure;

std::string ErrorText(int error) { return std::strerror(error); }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Where the console goes and whether it carries escape sequences, so that a
// signal can leave a terminal with its colours reset and the progress line
// ended.
volatile sig_atomic_t gConsoleFd = STDOUT_FILENO;
volatile sig_atomic_t gConsoleEscapes = 0;

// The mapped windows of the input files, for the SIGBUS handler: a file
// that shrinks while it is mapped faults at the first byte that is gone.
// Each window carries the fatal report of a read past the end of its file,
// made ready when the window is mapped, in the console's encoding, since
// nothing may be built in the handler.
struct MappedWindowSlot {
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};
  char Report[1024];
  std::size_t ReportLength = 0;
  // The line on standard error that names the host file.
  char HostReport[1024];
  std::size_t HostReportLength = 0;
};
constexpr std::size_t kMappedWindowSlots = 8;
MappedWindowSlot gMappedWindows[kMappedWindowSlots];
std::atomic<bool> gMappedWindowSlotUsed[kMappedWindowSlots];

// The run ends as a read past the end of the file ends it: the fatal report
// on the console, no temporary list left, exit code 100. A fault anywhere
// else is none of this handler's business and gets the default action when
// the faulting access runs again.
extern "C" void ReportShrunkInputAndExit(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const MappedWindowSlot& slot : gMappedWindows) {
    if (address >= slot.Begin.load() && address < slot.End.load()) {
      const auto writeAll = [](int fd, const char* data, std::size_t size) {
        while (size > 0) {
          const ssize_t n = ::write(fd, data, size);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          data += n;
          size -= static_cast<std::size_t>(n);
        }
      };
      writeAll(gConsoleFd, slot.Report, slot.ReportLength);
      writeAll(STDERR_FILENO, slot.HostReport, slot.HostReportLength);
      // The report has cleared the line and reset the colours itself.
      RemoveTemporaryFiles();
      ::_exit(support::kReadFailure);
    }
  }
  ::signal(SIGBUS, SIG_DFL);
}

void InstallShrunkInputHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = ReportShrunkInputAndExit;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

// A claimed slot, or kMappedWindowSlots when all are taken.
std::size_t ClaimMappedWindowSlot() {
  for (std::size_t i = 0; i < kMappedWindowSlots; ++i) {
    bool expected = false;
    if (gMappedWindowSlotUsed[i].compare_exchange_strong(expected, true)) return i;
  }
  return kMappedWindowSlots;
}

// How the console shows text, for the report made ready in advance.
struct ConsoleManner {
  bool Utf8 = false;      // CP437 is shown as UTF-8
  bool Clearing = false;  // a line is cleared before the report
  bool Colour = false;    // the colours are reset after it
};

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
  std::string text = "quorvane: ";
  char buf[3];
  for (char c : dosName) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (console.Utf8) text.append(buf, support::EncodeUtf8(support::Cp437Glyph(byte), buf));
    else text += support::IsControlByte(byte) ? '?' : c;
  }
  text += ": ";
  for (char c : hostPath) text += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  text += ": reading: read past end of file\n";
  const std::size_t n = std::min(text.size(), capacity);
  std::memcpy(out, text.data(), n);
  return n;
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::uint64_t size, bool mappable, std::string name, std::string hostPath,
                 const ConsoleManner& console)
      : fd_(fd), size_(size), mappable_(mappable), name_(std::move(name)), hostPath_(std::move(hostPath)),
        console_(console) {}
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
    MappedWindowSlot& slot = gMappedWindows[slot_];
    slot.End.store(0);
    slot.Begin.store(reinterpret_cast<std::uintptr_t>(p));
    slot.End.store(reinterpret_cast<std::uintptr_t>(p) + mapped);
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(p) + (offset - start), length);
  }
  void Close() override {
    Unmap();
    ReleaseSlot();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
  }

 private:
  bool ClaimSlot() {
    slot_ = ClaimMappedWindowSlot();
    if (slot_ == kMappedWindowSlots) return false;
    InstallShrunkInputHandler();
    MappedWindowSlot& slot = gMappedWindows[slot_];
    const IoFailure report(support::kReadFailure, "reading", name_, "read past end of file");
    slot.ReportLength = PrepareFatalReport(slot.Report, sizeof slot.Report, report.what(), console_);
    slot.HostReportLength = PrepareHostReport(slot.HostReport, sizeof slot.HostReport, name_, hostPath_, console_);
    return true;
  }
  void ReleaseSlot() {
    if (slot_ == kMappedWindowSlots) return;
    gMappedWindowSlotUsed[slot_].store(false);
    slot_ = kMappedWindowSlots;
  }
  void Unmap() {
    if (map_ == nullptr) return;
    MappedWindowSlot& slot = gMappedWindows[slot_];
    slot.End.store(0);
    slot.Begin.store(0);
    ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
  }

  int fd_;
  std::uint64_t size_;
  bool mappable_;
  std::string name_;
  std::string hostPath_;
  ConsoleManner console_;
  std::size_t slot_ = kMappedWindowSlots;
  void* map_ = nullptr;
  std::size_t mapped_ = 0;
};

// The temporary files that exist now, for the signal handler: fixed
// buffers, since nothing else may be touched there. A slot's path is
// written while signals are blocked and only then marked in use.
constexpr int kTemporarySlots = 8;
struct TemporarySlot {
  char Path[PATH_MAX + 1];
  volatile sig_atomic_t InUse;
};
TemporarySlot gTemporary[kTemporarySlots];


extern "C" void CleanUpAndDie(int sig) {
  CleanUpForAbruptEnd();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  // The signal is blocked while this handler runs, so it takes the process
  // with its default action as soon as the handler returns.
  ::raise(sig);
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name,
              support::FailedTarget target = support::FailedTarget::File) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoFailure(support::kWriteFailure, "writing", name, ErrorText(errno), target);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct FileId {
  dev_t Device;
  ino_t Inode;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Whether two host paths name the same file. For a file that does not exist
// yet, the same name in the same folder without regard to case, as the
// board sees it.
bool SameHostFile(const std::string& a, const std::string& b) {
  const auto idA = IdOf(a), idB = IdOf(b);
  if (idA || idB) return idA && idB && *idA == *idB;
  const auto folderA = IdOf(FolderOf(a)), folderB = IdOf(FolderOf(b));
  return folderA && folderB && *folderA == *folderB && EqualIgnoringCase(BaseOf(a), BaseOf(b));
}

bool HasDatabaseExtension(const std::string& path) {
  const std::string base = BaseOf(path);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(base).substr(dot);
  return EqualIgnoringCase(extension, ".DAT") || EqualIgnoringCase(extension, ".DIR");
}

// The path that a chain of symbolic links at `path` ends at when its last
// link points at nothing; empty when `path` is no such chain.
std::string DanglingTarget(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return depth > 0 && errno == ENOENT ? path : std::string();
    if (!S_ISLNK(st.st_mode)) return std::string();
    char link[PATH_MAX + 1];
    const ssize_t n = ::readlink(path.c_str(), link, PATH_MAX);
    if (n <= 0) return std::string();
    const std::string next(link, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  return std::string();
}

// The standard stream (output or error) that is the file at `path`, or -1.
// A terminal or another device is opened afresh like any device; a file, a
// pipe or a socket is written through the descriptor the program was given,
// so that a list appended to a log is appended.
int StandardStreamAt(const std::string& path) {
  struct stat target;
  if (::stat(path.c_str(), &target) != 0 || S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode)) return -1;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return fd;
  }
  return -1;
}

// A list written straight to a device, a FIFO or a standard stream: there
// is no file to replace. A standard stream is left open.
class DirectOutput : public OutputFile {
 public:
  DirectOutput(int fd, bool owned, std::string name) : fd_(fd), owned_(owned), name_(std::move(name)) {}
  ~DirectOutput() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  void Write(std::span<const char> bytes) override { WriteAll(fd_, bytes.data(), bytes.size(), name_); }
  bool Finish() override {
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
    return true;
  }

 private:
  int fd_;
  bool owned_;
  std::string name_;
};

// A list built whole in a temporary file before it takes the target's
// place, so that until then an earlier list stays as it was, and a run that
// fails leaves no temporary file behind. The temporary file is renamed over
// the target, or, when the target must keep its inode (more links than one,
// or a folder this user may not write), copied over it and removed.
class ReplacingOutput : public OutputFile {
 public:
  struct Setup {
    std::string TempPath;
    int TempSlot = -1;
    std::string Target;
    int TargetFd = -1;  // the target, open for the copy in place; else -1
    mode_t Mode = 0;
  };
  ReplacingOutput(int fd, Setup setup, std::string name, PosixPlatform& host)
      : fd_(fd), setup_(std::move(setup)), name_(std::move(name)), host_(host) {}
  ~ReplacingOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (setup_.TargetFd >= 0) ::close(setup_.TargetFd);
    if (!done_) {
      ::unlink(setup_.TempPath.c_str());
      ForgetTemporaryFile(setup_.TempSlot);
    }
  }
  void Write(std::span<const char> bytes) override { WriteAll(fd_, bytes.data(), bytes.size(), name_); }
  bool Finish() override {
    // Whether the target is one of the files read (the header file, opened
    // after the list was created) is known only now.
    struct stat st;
    if (::stat(setup_.Target.c_str(), &st) == 0 && host_.IsFileRead(st.st_dev, st.st_ino)) return false;
    if (setup_.TargetFd >= 0) return CopyInPlace();
    if (::fchmod(fd_, setup_.Mode) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
    if (::rename(setup_.TempPath.c_str(), setup_.Target.c_str()) != 0) return NotInPlace(errno);
    done_ = true;
    ForgetTemporaryFile(setup_.TempSlot);
    return true;
  }

 private:
  bool NotInPlace(int error) {
    host_.ErrorLine("quorvane: " + name_ + ": " + setup_.Target + ": " + ErrorText(error));
    return false;
  }

  // Writes the finished list over the old one from the start and cuts it to
  // the new length only then, so that the old list is whole until the copy
  // begins.
  bool CopyInPlace() {
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return NotInPlace(errno);
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(setup_.TargetFd, buffer + done, static_cast<std::size_t>(n - done), offset + done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return NotInPlace(errno);
        done += w;
      }
      offset += n;
    }
    if (::ftruncate(setup_.TargetFd, offset) != 0) return NotInPlace(errno);
    const int target = setup_.TargetFd;
    setup_.TargetFd = -1;
    if (::close(target) != 0) return NotInPlace(errno);
    return true;
  }

  int fd_;
  Setup setup_;
  std::string name_;
  PosixPlatform& host_;
  bool done_ = false;
};

// The SGR foreground code of a palette colour.
const char* ColourCode(Colour colour) {
  switch (colour) {
    case Colour::Cyan: return "\x1b[0;36m";
    case Colour::LightCyan: return "\x1b[0;96m";
    case Colour::LightMagenta: return "\x1b[0;95m";
    case Colour::Yellow: return "\x1b[0;93m";
  }
  return "\x1b[0m";
}

// Reads a whole configuration file; the host's reason when it cannot. Only
// a regular file is read: a FIFO in its place must not hold the run up.
std::optional<std::string> ReadConfigFile(const std::string& path, std::string& text, dev_t& device, ino_t& inode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ErrorText(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? ErrorText(EISDIR) : std::string("not a regular file");
  }
  device = st.st_dev;
  inode = st.st_ino;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return ErrorText(error);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::nullopt;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PosixPlatform::PosixPlatform(int consoleFd) : consoleFd_(consoleFd) {
  const char* codeset = ::nl_langinfo(CODESET);
  utf8Console_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  DetectConsole();
}

void PosixPlatform::DetectConsole() {
  // A pipe or a file gets no escape sequence at all. A dumb terminal gets
  // none either, but still counts as a terminal: a person reads it, and
  // data text must not drive it. NO_COLOR drops only the colours.
  terminalConsole_ = ::isatty(consoleFd_) == 1;
  const char* term = std::getenv("TERM");
  clearingConsole_ = terminalConsole_ && (term == nullptr || std::strcmp(term, "dumb") != 0);
  const char* noColour = std::getenv("NO_COLOR");
  colourConsole_ = clearingConsole_ && (noColour == nullptr || *noColour == '\0');
  gConsoleFd = consoleFd_;
  gConsoleEscapes = clearingConsole_ ? 1 : 0;
}

PosixPlatform::~PosixPlatform() { EndConsole(); }

std::optional<std::string> PosixPlatform::GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixPlatform::HostPath(std::string_view dosName) {
  HostName name = LocateName(dosName);
  if (name.Drive != 0 && !name.DriveMapped && !PathExists(name.Path) &&
      hintedDrives_.find(name.Drive) == std::string::npos) {
    hintedDrives_ += name.Drive;
    ErrorLine(std::string("quorvane: drive ") + name.Drive + ": is not mapped; set QUORVANE_DRIVE_" + name.Drive +
              " to the host folder that holds it.");
  }
  return std::move(name.Path);
}

void PosixPlatform::LoadDrives() {
  if (drivesLoaded_) return;
  drivesLoaded_ = true;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("QUORVANE_DRIVE_") + letter;
    if (auto folder = GetEnv(variable.c_str()); folder && !folder->empty())
      drives_[static_cast<std::size_t>(letter - 'A')] = DriveMapping{letter, std::move(*folder), variable, false};
  }
  if (const auto conf = GetEnv("QUORVANE_EMULATOR_CONF"); conf && !conf->empty()) {
    std::string text;
    dev_t device = 0;
    ino_t inode = 0;
    if (const auto failure = ReadConfigFile(*conf, text, device, inode)) {
      Warning("QUORVANE_EMULATOR_CONF: " + *conf + ": " + *failure + "; none of its drives is mapped");
    } else {
      // The list never replaces the configuration it was told to read.
      filesRead_.emplace_back(device, inode);
      const EmulatorConfig config = ReadEmulatorConfig(text, GetEnv("HOME"));
      for (const ConfigProblem& problem : config.Problems)
        Warning(*conf + ":" + std::to_string(problem.Line) + ": \"" + problem.Text +
                (problem.Mapped ? "\": " : "\" is not mapped: ") + problem.Reason);
      for (const ConfigMount& mount : config.Mounts) {
        std::optional<DriveMapping>& drive = drives_[static_cast<std::size_t>(mount.Letter - 'A')];
        if (!drive) drive = DriveMapping{mount.Letter, mount.Folder, *conf + ":" + std::to_string(mount.Line) + ": " + mount.Text, false};
      }
      if (config.Mounts.empty() && config.Problems.empty())
        Warning(*conf + ": its [autoexec] section mounts no drive");
    }
  }
  for (std::optional<DriveMapping>& drive : drives_) {
    if (!drive) continue;
    struct stat st;
    drive->FolderExists = ::stat(drive->Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
}

HostName PosixPlatform::LocateName(std::string_view dosName) {
  LoadDrives();
  const MappedName mapped = MapDosNameOnDrives(dosName, [this](char letter) -> std::optional<std::string> {
    const std::optional<DriveMapping>& drive = drives_[static_cast<std::size_t>(letter - 'A')];
    if (!drive) return std::nullopt;
    return drive->Folder;
  });
  HostName name;
  name.Path = ResolvePath(mapped.Path);
  name.Drive = mapped.Drive;
  if (mapped.Drive == 0) return name;
  const std::optional<DriveMapping>& drive = drives_[static_cast<std::size_t>(mapped.Drive - 'A')];
  if (!drive) return name;
  name.DriveMapped = true;
  name.DriveFolder = drive->Folder;
  name.DriveFolderExists = drive->FolderExists;
  if (!drive->FolderExists && warnedDrives_.find(mapped.Drive) == std::string::npos) {
    warnedDrives_ += mapped.Drive;
    Warning(std::string("drive ") + mapped.Drive + ": folder " + drive->Folder + " does not exist (set by " +
            drive->Source + ")");
  }
  return name;
}

std::vector<DriveMapping> PosixPlatform::DriveMap() {
  LoadDrives();
  std::vector<DriveMapping> map;
  for (const std::optional<DriveMapping>& drive : drives_)
    if (drive) map.push_back(*drive);
  return map;
}

OpenResult PosixPlatform::OpenInput(std::string_view dosName) {
  OpenResult result;
  const std::string path = HostPath(dosName);
  // Only a regular file is a data file. A folder, a FIFO or a device in its
  // place is refused before it is opened (a FIFO would wait for a writer),
  // and the open itself cannot wait, should one take the file's place.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    result.Error = EISDIR;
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
    return result;
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  filesRead_.emplace_back(st.st_dev, st.st_ino);
  // Only regular files are mapped; a device or a FIFO is read.
  result.File = std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(st.st_size), S_ISREG(st.st_mode),
                                                 std::string(dosName), path,
                                                 ConsoleManner{utf8Console_, clearingConsole_, colourConsole_});
  return result;
}

bool PosixPlatform::IsRegularFile(std::string_view dosName) {
  struct stat st;
  return ::stat(HostPath(dosName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> PosixPlatform::FolderEntries(std::string_view dosFolder) {
  std::vector<std::string> names;
  const std::string folder = dosFolder.empty() ? std::string(".") : HostPath(dosFolder);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

bool PosixPlatform::IsFileRead(dev_t device, ino_t inode) const {
  return std::find(filesRead_.begin(), filesRead_.end(), std::pair{device, inode}) != filesRead_.end();
}

std::string PosixPlatform::QuietHostPath(std::string_view dosName) {
  const std::string path = ResolvePath(MapDosName(dosName, [this](const char* n) { return GetEnv(n); }).Path);
  return path.empty() ? "." : path;
}

std::string PosixPlatform::ProtectedFileAt(const std::string& path, const ProtectedFiles& protect) {
  for (const std::string& dirName : protect.Files)
    if (SameHostFile(path, QuietHostPath(dirName))) return "this is " + dirName + ", the file database of an area";
  for (const std::string& name : protect.ReadLater)
    if (SameHostFile(path, QuietHostPath(name))) return "this is " + name + ", which the run reads";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !HasDatabaseExtension(path)) return std::string();
  const auto folder = IdOf(FolderOf(path));
  for (const std::string& dosFolder : protect.DatabaseFolders) {
    if (!folder || IdOf(QuietHostPath(dosFolder)) != folder) continue;
    return "this is a database of the board (a .DAT or .DIR file in " +
           (dosFolder.empty() ? std::string("the current folder") : dosFolder) + ")";
  }
  return std::string();
}

void PosixPlatform::KeepConsoleOffTheList(std::string_view listName) {
  if (listName == "-" || (!listName.empty() && StandardStreamAt(QuietHostPath(listName)) == STDOUT_FILENO))
    UseConsole(STDERR_FILENO);
}

void PosixPlatform::UseConsole(int fd) {
  if (fd == consoleFd_) return;
  FlushConsole();
  consoleFd_ = fd;
  DetectConsole();
}

CreateResult PosixPlatform::CreateOutput(std::string_view name, const ProtectedFiles& protect) {
  return MakeOutput(name, protect, false);
}

CreateResult PosixPlatform::CheckOutput(std::string_view name, const ProtectedFiles& protect) {
  return MakeOutput(name, protect, true);
}

bool PosixPlatform::SameFile(std::string_view dosA, std::string_view dosB) {
  if (dosA == "-" || dosB == "-") return dosA == dosB;
  return SameHostFile(QuietHostPath(dosA), QuietHostPath(dosB));
}

CreateResult PosixPlatform::MakeOutput(std::string_view name, const ProtectedFiles& protect, bool check) {
  CreateResult result;
  const std::string listName(name);
  // "-" is standard output; the console then goes to standard error.
  if (name == "-") {
    if (check) {
      result.File = std::make_unique<DiscardingOutput>();
      return result;
    }
    UseConsole(STDERR_FILENO);
    result.File = std::make_unique<DirectOutput>(STDOUT_FILENO, false, listName);
    return result;
  }
  std::string target = HostPath(name);
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  // A symbolic link to a list stays a link; the file it names is replaced,
  // or created when the link points at nothing yet.
  if (exists) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  } else if (std::string dangling = DanglingTarget(target); !dangling.empty()) {
    target = dangling;
  }

  // No BBS database is ever the list, whether or not this run reads it.
  if (const std::string why = ProtectedFileAt(target, protect); !why.empty()) {
    result.Error = EEXIST;
    result.Refusal = "quorvane: " + listName + ": " + why;
    return result;
  }
  if (exists && IsFileRead(st.st_dev, st.st_ino)) {
    result.Error = EEXIST;
    return result;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    result.Error = EISDIR;
    return result;
  }
  // A list that is the program's standard output or standard error is
  // written through it, appending where it appends.
  if (const int stream = StandardStreamAt(target); stream >= 0) {
    if (check) {
      result.File = std::make_unique<DiscardingOutput>();
      return result;
    }
    if (stream == STDOUT_FILENO) UseConsole(STDERR_FILENO);
    result.File = std::make_unique<DirectOutput>(stream, false, listName);
    return result;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO without a reader would hold the probe up; whether it may be
    // written is enough to know.
    if (check) {
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) result.Error = errno;
      else result.File = std::make_unique<DiscardingOutput>();
      return result;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      result.Error = errno;
      return result;
    }
    result.File = std::make_unique<DirectOutput>(fd, true, listName);
    return result;
  }

  const std::string folder = FolderOf(target);
  struct stat folderStat;
  if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
    result.Error = ENOENT;
    return result;
  }
  ReplacingOutput::Setup setup;
  setup.Target = target;
  setup.Mode = exists ? (st.st_mode & 07777) : NewFileMode();
  // A list the sysop made read-only is not replaced, as it could not be
  // overwritten in place either. Opening without O_TRUNC changes nothing.
  // A list with other hard links, or in a folder this user may not write,
  // is overwritten in place through this descriptor once the new list is
  // whole; any other list is replaced by a rename.
  const bool folderWritable = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  if (exists) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      result.Error = errno;
      return result;
    }
    if ((st.st_nlink > 1 || !folderWritable) && !check) setup.TargetFd = fd;
    else ::close(fd);
    if (check && !folderWritable) {
      // The copy in place builds the new list in the temporary folder.
      const char* tmp = std::getenv("TMPDIR");
      const std::string tempFolder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
      if (::faccessat(AT_FDCWD, tempFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) result.Error = errno;
      else result.File = std::make_unique<DiscardingOutput>();
      return result;
    }
  }
  if (check) {
    if (!folderWritable) result.Error = EACCES;
    else result.File = std::make_unique<DiscardingOutput>();
    return result;
  }
  // The new list is built beside the target, or for a copy into a folder
  // this user may not write, in the temporary folder.
  std::string tempFolder = folder;
  if (!folderWritable && setup.TargetFd >= 0) {
    const char* tmp = std::getenv("TMPDIR");
    tempFolder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  }
  setup.TempPath = tempFolder + "/.quorvane-XXXXXX";
  const int fd = CreateTemporaryFile(setup.TempPath, setup.TempSlot);
  if (fd < 0) {
    result.Error = errno;
    if (setup.TargetFd >= 0) ::close(setup.TargetFd);
    return result;
  }
  // A replaced list keeps its owner and group: root keeps both, another user
  // the group when it is one of theirs. Where that fails the list is the
  // user's own, as a new one would be.
  if (exists && setup.TargetFd < 0) {
    if (::geteuid() == 0) {
      if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // The file system keeps no owners.
      }
    } else if (st.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not one of the user's groups.
    }
  }
  result.File = std::make_unique<ReplacingOutput>(fd, std::move(setup), listName, *this);
  return result;
}

void PosixPlatform::ConsoleWrite(std::string_view cp437) {
  if (utf8Console_) {
    char buf[3];
    for (char c : cp437) console_.append(buf, support::Cp437ToUtf8(static_cast<std::uint8_t>(c), buf));
  } else {
    console_.append(cp437);
  }
  // The console is written a line at a time; a progress line ends with CR.
  if (!console_.empty() && (console_.back() == '\n' || console_.back() == '\r' || console_.size() > 4096))
    FlushConsole();
}

void PosixPlatform::ConsoleWriteData(std::string_view cp437) {
  if (!terminalConsole_) {
    ConsoleWrite(cp437);
    return;
  }
  // A control byte from data would act on the terminal (ESC starts a
  // sequence, CR and LF move the cursor); the DOS screen showed it as a
  // glyph, and so does a UTF-8 terminal. Another locale has no such glyph.
  char buf[3];
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (utf8Console_) console_.append(buf, support::EncodeUtf8(support::Cp437Glyph(byte), buf));
    else console_ += support::IsControlByte(byte) ? '?' : c;
  }
  if (console_.size() > 4096) FlushConsole();
}

bool PosixPlatform::ConsoleIsTerminal() { return terminalConsole_; }

std::string PosixPlatform::ShowData(std::string_view cp437) {
  std::string shown;
  char buf[3];
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (utf8Console_) shown.append(buf, support::EncodeUtf8(support::Cp437Glyph(byte), buf));
    else shown += support::IsControlByte(byte) ? '?' : c;
  }
  return shown;
}

std::string PosixPlatform::CurrentFolder() {
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return ".";
  std::string folder(cwd);
  std::free(cwd);
  return folder;
}

void PosixPlatform::ConsoleColour(Colour colour) {
  if (!colourConsole_) return;
  console_ += ColourCode(colour);
  colourUsed_ = true;
}

void PosixPlatform::ConsoleClearEol() {
  if (clearingConsole_) console_ += "\x1b[K";
}

void PosixPlatform::FlushConsole() {
  std::string pending;
  pending.swap(console_);
  WriteAll(consoleFd_, pending.data(), pending.size(), "the console", support::FailedTarget::Console);
}

void PosixPlatform::EndConsole() noexcept {
  if (colourUsed_) {
    console_ += "\x1b[0m";
    colourUsed_ = false;
  }
  try {
    FlushConsole();
  } catch (const IoFailure&) {
    // Nothing is left to tell it to.
  }
}

void PosixPlatform::ErrorLine(std::string_view text) noexcept {
  std::string line(text);
  line += '\n';
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

support::CalendarDate PosixPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {

// Signals that were ignored at the start, or that someone else already
// handles (a sanitizer), are left as they are.
void CleanUpOn(int sig) {
  struct sigaction before {};
  if (::sigaction(sig, nullptr, &before) != 0) return;
  if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = CleanUpAndDie;
  sigfillset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void PosixPlatform::InstallSignalCleanup() {
  // Every signal that would end the run, bar SIGKILL and SIGSTOP, which
  // cannot be caught, and SIGBUS, which the input mapping handles. A signal
  // that was ignored at the start (nohup, a background job) stays ignored,
  // and one that someone else already handles is left to them.
  // Nothing here allocates: memory may be short from the start.
  static const int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
#ifdef SIGPOLL
                                SIGPOLL,
#endif
#ifdef SIGPWR
                                SIGPWR,
#endif
  };
  for (const int sig : kEnding) CleanUpOn(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) CleanUpOn(sig);
#endif
}

void CleanUpForAbruptEnd() noexcept {
  RemoveTemporaryFiles();
  if (gConsoleEscapes) {
    static const char kReset[] = "\x1b[0m\n";
    // A terminal held by flow control (Ctrl-S) must not hold the ending up.
    const int flags = ::fcntl(gConsoleFd, F_GETFL);
    if (flags >= 0) ::fcntl(gConsoleFd, F_SETFL, flags | O_NONBLOCK);
    if (::write(gConsoleFd, kReset, sizeof kReset - 1) < 0) {
      // Nothing is left to tell it to.
    }
    if (flags >= 0) ::fcntl(gConsoleFd, F_SETFL, flags);
  }
}


int CreateTemporaryFile(std::string& pathTemplate, int& slot) {
  slot = -1;
  // No signal may come between the file's creation and its entry in the
  // table, or it could leave the file behind.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  int fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
  int error = errno;
  if (fd >= 0) {
    for (int i = 0; i < kTemporarySlots && slot < 0; ++i) {
      if (gTemporary[i].InUse || pathTemplate.size() > PATH_MAX) continue;
      std::memcpy(gTemporary[i].Path, pathTemplate.c_str(), pathTemplate.size() + 1);
      gTemporary[i].InUse = 1;
      slot = i;
    }
    if (slot < 0) {
      ::close(fd);
      ::unlink(pathTemplate.c_str());
      fd = -1;
      error = pathTemplate.size() > PATH_MAX ? ENAMETOOLONG : EMFILE;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

void ForgetTemporaryFile(int slot) noexcept {
  if (slot >= 0 && slot < kTemporarySlots) gTemporary[slot].InUse = 0;
}

void RemoveTemporaryFiles() noexcept {
  for (TemporarySlot& temporary : gTemporary)
    if (temporary.InUse) ::unlink(temporary.Path);
}

}  // namespace platform
