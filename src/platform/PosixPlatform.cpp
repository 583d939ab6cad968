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

void RemoveListTemporary() noexcept;

// The mapped windows of the input files, for the SIGBUS handler: a file
// that shrinks while it is mapped faults at the first byte that is gone.
// Each window carries the fatal report of a read past the end of its file,
// made ready when the window is mapped, in the console's encoding, since
// nothing may be built in the handler.
struct MappedWindowSlot {
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};
  int ConsoleFd = STDOUT_FILENO;
  char Report[1024];
  std::size_t ReportLength = 0;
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
      const char* data = slot.Report;
      std::size_t size = slot.ReportLength;
      while (size > 0) {
        const ssize_t n = ::write(slot.ConsoleFd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        size -= static_cast<std::size_t>(n);
      }
      RemoveListTemporary();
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
  int Fd = STDOUT_FILENO;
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

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::uint64_t size, bool mappable, std::string name, const ConsoleManner& console)
      : fd_(fd), size_(size), mappable_(mappable), name_(std::move(name)), console_(console) {}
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
    slot.ConsoleFd = console_.Fd;
    slot.ReportLength = PrepareFatalReport(slot.Report, sizeof slot.Report, report.what(), console_);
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
  ConsoleManner console_;
  std::size_t slot_ = kMappedWindowSlots;
  void* map_ = nullptr;
  std::size_t mapped_ = 0;
};

// The temporary list file, for the signal handler: a fixed buffer, since
// nothing else may be touched there.
char gTempPath[PATH_MAX + 1];
volatile sig_atomic_t gTempPathSet = 0;

extern "C" void RemoveTempAndDie(int sig) {
  if (gTempPathSet) ::unlink(gTempPath);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void RegisterTemp(const std::string& path) {
  gTempPathSet = 0;
  if (path.size() > PATH_MAX) return;
  std::memcpy(gTempPath, path.c_str(), path.size() + 1);
  gTempPathSet = 1;
}

void ForgetTemp() { gTempPathSet = 0; }

// What the SIGBUS handler of the mapped input calls, so that a run ended
// there leaves no temporary list behind either.
void RemoveListTemporary() noexcept {
  if (gTempPathSet) ::unlink(gTempPath);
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

// A list written straight to a device or a FIFO: there is no file to replace.
class DirectOutput : public OutputFile {
 public:
  DirectOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~DirectOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(std::span<const char> bytes) override { WriteAll(fd_, bytes.data(), bytes.size(), name_); }
  bool Finish() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
    return true;
  }

 private:
  int fd_;
  std::string name_;
};

// A list written to a temporary file beside the target, which takes the
// target's place only when the list is whole. Until then an earlier list
// stays as it was, and a run that fails leaves no temporary file behind.
class ReplacingOutput : public OutputFile {
 public:
  ReplacingOutput(int fd, std::string tempPath, std::string target, mode_t mode, std::string name,
                  const PosixPlatform& host)
      : fd_(fd), tempPath_(std::move(tempPath)), target_(std::move(target)), mode_(mode), name_(std::move(name)),
        host_(host) {}
  ~ReplacingOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) {
      ::unlink(tempPath_.c_str());
      ForgetTemp();
    }
  }
  void Write(std::span<const char> bytes) override { WriteAll(fd_, bytes.data(), bytes.size(), name_); }
  bool Finish() override {
    if (::fchmod(fd_, mode_) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
    // A .DIR file is opened only while its area is listed, so whether the
    // target is one of them is known only now.
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0 && host_.IsFileRead(st.st_dev, st.st_ino)) return false;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) throw IoFailure(errno, "renaming", name_, ErrorText(errno));
    done_ = true;
    ForgetTemp();
    return true;
  }

 private:
  int fd_;
  std::string tempPath_;
  std::string target_;
  mode_t mode_;
  std::string name_;
  const PosixPlatform& host_;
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    result.Error = EISDIR;
    return result;
  }
  filesRead_.emplace_back(st.st_dev, st.st_ino);
  // Only regular files are mapped; a device or a FIFO is read.
  result.File = std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(st.st_size), S_ISREG(st.st_mode),
                                                 std::string(dosName),
                                                 ConsoleManner{consoleFd_, utf8Console_, clearingConsole_, colourConsole_});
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

std::unique_ptr<OutputFile> PosixPlatform::CreateOutput(std::string_view name, int& error) {
  std::string target = HostPath(name);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    return std::make_unique<DirectOutput>(fd, std::string(name));
  }
  if (exists && IsFileRead(st.st_dev, st.st_ino)) {
    error = EEXIST;
    return nullptr;
  }
  // A list the sysop made read-only is not replaced, as it could not be
  // overwritten in place either. Opening without O_TRUNC changes nothing.
  if (exists) {
    const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) {
      error = errno;
      return nullptr;
    }
    ::close(probe);
  }
  // A symbolic link to a list stays a link; the file it names is replaced.
  if (exists) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  struct stat folderStat;
  if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
    error = ENOENT;
    return nullptr;
  }
  // mkostemp creates the file exclusively under a name no one can guess.
  // The signals that end the run wait until the handler knows the file, so
  // that none can leave it behind.
  std::string temp = folder + "/.quorvane-XXXXXX";
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  const int createError = errno;
  if (fd >= 0) RegisterTemp(temp);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    error = createError;
    return nullptr;
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
  return std::make_unique<ReplacingOutput>(fd, temp, target, mode, std::string(name), *this);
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

void PosixPlatform::InstallSignalCleanup() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemoveTempAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace platform
