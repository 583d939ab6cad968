// The POSIX host: the environment, DOS names mapped to host paths through
// the drive map, and the clock. The console, the input and output files and
// the endings of a run have files of their own.
#include "platform/PosixPlatform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/EmulatorConfig.h"
#include "platform/HostPath.h"
#include "platform/PosixInternal.h"
#include "support/IoFailure.h"

namespace platform {

namespace posix {

std::string ErrorText(int error) { return std::strerror(error); }

// A symbolic link counts as there even when it points at nothing, since lstat does not follow it.
// A failure of any kind, such as a folder that may not be searched, counts as absent.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// One write may take fewer bytes than asked, so the loop moves on by what was taken: of 100 bytes
// with 60 taken, the next call gets the last 40. A signal only repeats the call; any other error
// throws, with the earlier bytes already written. A size of zero makes no call.
void WriteAll(int fd, const char* data, std::size_t size, const std::string& name, support::FailedTarget target) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw support::IoFailure(support::kWriteFailure, "writing", name, ErrorText(errno), target);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// "list.txt" gives ".", "/list.txt" gives "/" and "/a/list.txt" gives "/a", so the result is never
// empty for a path without a doubled leading slash.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace posix

namespace {

using posix::ErrorText;
using posix::PathExists;

// Reads a whole configuration file; the host's reason when it cannot. Only
// a regular file is read: a FIFO in its place must not hold the run up.
std::optional<std::string> ReadConfigFile(const std::string& path, std::string& text, dev_t& device, ino_t& inode) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once. The type is then checked
  // on the open descriptor, so the file checked is the file read.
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
      // Saved first because close may change errno. The text read so far stays in the caller's
      // string.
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

}  // namespace

// The codeset is that of the locale in force at this moment, so a setlocale call has to come
// before the construction to count.
PosixPlatform::PosixPlatform(int consoleFd) : consoleFd_(consoleFd) {
  const char* codeset = ::nl_langinfo(CODESET);
  utf8Console_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  DetectConsole();
}

PosixPlatform::~PosixPlatform() { EndConsole(); }

std::optional<std::string> PosixPlatform::GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The hint appears once per drive letter, and only when the name has a drive, nothing maps that
// drive and nothing exists at the resulting path.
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

// Fills the 26 slots once, A at 0 to Z at 25. The flag is set before the work, so a failed
// configuration is not tried again and later changes to the environment are not seen.
void PosixPlatform::LoadDrives() {
  if (drivesLoaded_) return;
  drivesLoaded_ = true;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("QUORVANE_DRIVE_") + letter;
    // An empty variable leaves the slot free for a mount from the configuration.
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
        // Only a free slot is filled: a drive variable wins over a mount, and the first of two
        // mounts of one letter wins over the second.
        if (!drive) drive = DriveMapping{mount.Letter, mount.Folder, *conf + ":" + std::to_string(mount.Line) + ": " + mount.Text, false};
      }
      if (config.Mounts.empty() && config.Problems.empty())
        Warning(*conf + ": its [autoexec] section mounts no drive");
    }
  }
  // Runs after both sources are in, so each mapping is checked whichever it came from. The answer
  // is kept for the run.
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
  // Without this return a Drive of 0 would make an index far outside the 26 slots.
  if (mapped.Drive == 0) return name;
  const std::optional<DriveMapping>& drive = drives_[static_cast<std::size_t>(mapped.Drive - 'A')];
  if (!drive) return name;
  name.DriveMapped = true;
  name.DriveFolder = drive->Folder;
  name.DriveFolderExists = drive->FolderExists;
  // A missing folder is reported once per letter; the name is still mapped into it.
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

// Bypasses LoadDrives and LocateName, and so the hint and the warnings they print.
std::string PosixPlatform::QuietHostPath(std::string_view dosName) {
  const std::string path = ResolvePath(MapDosName(dosName, [this](const char* n) { return GetEnv(n); }).Path);
  return path.empty() ? "." : path;
}

std::string PosixPlatform::CurrentFolder() {
  // With a null buffer getcwd allocates the result, which must be freed here once copied.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return ".";
  std::string folder(cwd);
  std::free(cwd);
  return folder;
}

support::CalendarDate PosixPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 become 1999 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
