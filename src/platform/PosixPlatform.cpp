#include "platform/PosixPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/HostPath.h"
#include "support/Cp437.h"
#include "support/IoFailure.h"
#include "support/WildMatch.h"

namespace platform {

namespace {

using support::IoFailure;

std::string ErrorText(int error) { return std::strerror(error); }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::uint64_t size, std::string name) : fd_(fd), size_(size), name_(std::move(name)) {}
  ~PosixInputFile() override {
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
  void Close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(errno, "closing", name_, ErrorText(errno));
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::string name_;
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

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoFailure(support::kWriteFailure, "writing", name, ErrorText(errno));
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

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PosixPlatform::PosixPlatform() {
  const char* codeset = ::nl_langinfo(CODESET);
  utf8Console_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  const char* noColour = std::getenv("NO_COLOR");
  colourConsole_ = ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || *noColour == '\0');
}

PosixPlatform::~PosixPlatform() { EndConsole(); }

std::optional<std::string> PosixPlatform::GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixPlatform::HostPath(std::string_view dosName) {
  const MappedName mapped = MapDosName(dosName, [this](const char* n) { return GetEnv(n); });
  std::string path = ResolvePath(mapped.Path);
  if (mapped.UnmappedDrive != 0 && !PathExists(path) &&
      hintedDrives_.find(mapped.UnmappedDrive) == std::string::npos) {
    hintedDrives_ += mapped.UnmappedDrive;
    ErrorLine(std::string("quorvane: drive ") + mapped.UnmappedDrive +
              ": is not mapped; set QUORVANE_DRIVE_" + mapped.UnmappedDrive + " to the host folder that holds it.");
  }
  return path;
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
  result.File = std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(st.st_size), std::string(dosName));
  return result;
}

bool PosixPlatform::FileExists(std::string_view dosName) {
  // The DOS search takes the first 79 characters of the name.
  dosName = dosName.substr(0, 79);
  if (dosName.empty()) return false;
  const std::string path = HostPath(dosName);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string_view last = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  struct stat st;
  if (last.find_first_of("*?") == std::string_view::npos)
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);

  // A wildcard name exists when some regular file of the folder matches it.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  const support::WildFields pattern = support::MakeWildFields(last);
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (!support::WildMatch(pattern, support::MakeWildFields(entry->d_name))) continue;
    const std::string candidate = folder + "/" + entry->d_name;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool PosixPlatform::IsFileRead(dev_t device, ino_t inode) const {
  return std::find(filesRead_.begin(), filesRead_.end(), std::pair{device, inode}) != filesRead_.end();
}

namespace {

// The path of a file that may not exist yet: its folder made absolute, with
// links resolved, and its own name.
std::string PathForComparison(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string result = folder;
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    result = real;
    std::free(real);
  }
  return result + "/" + last;
}

}  // namespace

bool PosixPlatform::SameFile(std::string_view dosA, std::string_view dosB) {
  const std::string a = HostPath(dosA);
  const std::string b = HostPath(dosB);
  struct stat stA, stB;
  const bool aExists = ::stat(a.c_str(), &stA) == 0;
  const bool bExists = ::stat(b.c_str(), &stB) == 0;
  if (aExists && bExists) return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  if (aExists != bExists) return false;
  return PathForComparison(a) == PathForComparison(b);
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

void PosixPlatform::ConsoleColour(Colour colour) {
  if (!colourConsole_) return;
  console_ += ColourCode(colour);
  colourUsed_ = true;
}

void PosixPlatform::ConsoleClearEol() {
  if (colourConsole_) console_ += "\x1b[K";
}

void PosixPlatform::FlushConsole() {
  std::string pending;
  pending.swap(console_);
  WriteAll(STDOUT_FILENO, pending.data(), pending.size(), "the console");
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
