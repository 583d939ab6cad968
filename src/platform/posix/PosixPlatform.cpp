// The POSIX host: the environment, DOS names mapped to host paths through
// the drive map, and the clock. The console, the input and output files and
// the endings of a run have files of their own.
#include "platform/posix/PosixPlatform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/posix/HostPath.h"
#include "platform/posix/PosixInternal.h"
#include "support/IoFailure.h"
#include "support/RawWrite.h"

namespace platform {

namespace posix {

std::string ErrorText(int error) { return std::strerror(error); }

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name, support::FailedTarget target) {
  if (const int error = support::WriteEveryByte(fd, data, size); error != 0)
    throw support::IoFailure(support::kWriteFailure, "writing", name, ErrorText(error), target);
}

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

}  // namespace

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

const DriveMap& PosixPlatform::Drives() {
  if (drives_) return *drives_;
  DriveSources sources;
  sources.GetEnv = [this](const char* name) { return GetEnv(name); };
  sources.ReadConfig = [this](const std::string& path, std::string& text) -> std::optional<std::string> {
    dev_t device = 0;
    ino_t inode = 0;
    auto failure = ReadConfigFile(path, text, device, inode);
    // The list never replaces the configuration it was told to read.
    if (!failure) NoteFileRead(device, inode, path + ", the emulator configuration, which the run reads");
    return failure;
  };
  sources.IsFolder = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  sources.IsFile = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  };
  drives_ = DriveMap::Build(sources, driveWarnings_);
  // Each drive kept in a disk image is opened now; one that cannot be read
  // keeps its reason, which the run gives before it opens anything.
  for (const DriveMapping& drive : drives_->Mappings()) {
    if (drive.ImageFile.empty()) continue;
    ImageProblem problem;
    std::shared_ptr<DiskImage>& image = images_[static_cast<std::size_t>(drive.Letter - 'A')];
    image = DiskImage::Open(ImageLocation{drive.ImageFile, drive.ImagePartition}, problem);
    drives_->SetImage(drive.Letter, image ? image->Describe() : std::string(), image ? std::string() : problem.Reason);
  }
  // A drive whose folder is missing is told of whether or not a name of
  // the run uses it: a mistyped folder is found before a board that moves
  // onto that drive is not.
  for (const DriveMapping& drive : drives_->Mappings())
    if (!drive.FolderExists && drive.ImageFile.empty())
      driveWarnings_.push_back(std::string("drive ") + drive.Letter + ": folder " + drive.Folder +
                               " does not exist (set by " + drive.Source + ")");
  return *drives_;
}

std::vector<std::string> PosixPlatform::TakeDriveWarnings() {
  Drives();
  return std::exchange(driveWarnings_, {});
}

namespace {

ResolvedName::Kind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return ResolvedName::Kind::RegularFile;
  return S_ISDIR(st.st_mode) ? ResolvedName::Kind::Folder : ResolvedName::Kind::Other;
}

}  // namespace

ResolvedName PosixPlatform::Resolve(std::string_view dosName) {
  const DriveMap& drives = Drives();
  const MappedName mapped = drives.Map(dosName);
  ResolvedName name;
  name.DosName = dosName;
  name.Drive = mapped.Drive;
  if (mapped.Drive != 0) {
    if (const DriveMapping* drive = drives.Find(mapped.Drive)) {
      name.DriveMapped = true;
      name.DriveFolder = drive->Folder;
      name.DriveFolderExists = drive->FolderExists;
      if (!drive->ImageFile.empty()) {
        ResolveInImage(*drive, mapped, name);
        return name;
      }
    }
  }
  if (!FindListed(mapped.Path, name)) LookUp(mapped, name);
  // The other name a file of this name may have in its folder.
  const std::string base = posix::BaseOf(name.NamedPath);
  if (name.How == ResolvedName::Found::AsDosStored) {
    name.StoredPath = name.Path;
  } else if (std::string stored = DosStoredPart(base); stored != base && !base.empty()) {
    const std::string folder = posix::FolderOf(name.Path);
    name.StoredPath = name.Path.find('/') == std::string::npos ? std::move(stored)
                      : folder == "/"                          ? "/" + stored
                                                               : folder + "/" + stored;
  } else {
    name.StoredPath = name.NamedPath;
  }
  return name;
}

void PosixPlatform::ResolveInImage(const DriveMapping& drive, const MappedName& mapped, ResolvedName& name) {
  name.On = ResolvedName::FileSystem::DiskImage;
  name.ImageFile = drive.ImageFile;
  name.DriveFolderExists = true;
  const std::string inside = mapped.Path.substr(mapped.DosPart);
  const std::shared_ptr<DiskImage>& image = images_[static_cast<std::size_t>(drive.Letter - 'A')];
  if (!image) {
    // An image that cannot be read holds nothing; the run has said why.
    name.Image = drive.ImageFile;
    name.Path = name.NamedPath = name.StoredPath = inside;
    return;
  }
  name.Image = image->Describe();
  const DiskImage::Lookup found = image->Look(inside);
  switch (found.How) {
    case DiskImage::Lookup::Found::AsGiven: name.How = ResolvedName::Found::AsGiven; break;
    case DiskImage::Lookup::Found::OtherCase: name.How = ResolvedName::Found::OtherCase; break;
    case DiskImage::Lookup::Found::AsDosStored: name.How = ResolvedName::Found::AsDosStored; break;
    case DiskImage::Lookup::Found::Missing: name.How = ResolvedName::Found::Missing; break;
  }
  name.Is = !name.Exists() ? ResolvedName::Kind::Unknown
            : found.Folder ? ResolvedName::Kind::Folder
                           : ResolvedName::Kind::RegularFile;
  // Nothing is ever written to an image, so the file has no other name an
  // output could take.
  name.Path = name.NamedPath = name.StoredPath = found.Path;
}

void PosixPlatform::LookUp(const MappedName& mapped, ResolvedName& name) {
  struct stat st;
  if (::stat(mapped.Path.c_str(), &st) == 0) {
    name.How = ResolvedName::Found::AsGiven;
    name.Is = KindOf(st);
    name.Path = mapped.Path;
    name.NamedPath = mapped.Path;
    return;
  }
  // A name that is not there as given is looked for in another letter case
  // and, for the parts of the DOS name, as DOS stored them.
  std::string found = ResolvePath(folders_, mapped.Path, mapped.DosPart);
  const bool stored = !EqualIgnoringCase(found, mapped.Path);
  name.NamedPath = stored ? ResolvePath(folders_, mapped.Path) : found;
  if (found != mapped.Path && ::stat(found.c_str(), &st) == 0) {
    name.How = stored ? ResolvedName::Found::AsDosStored : ResolvedName::Found::OtherCase;
    name.Is = KindOf(st);
    name.Path = std::move(found);
    return;
  }
  name.How = ResolvedName::Found::Missing;
  name.Is = ResolvedName::Kind::Unknown;
  name.Path = name.NamedPath;
}

bool PosixPlatform::IsHostFolder(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<DriveMapping> PosixPlatform::MappedDrives() { return Drives().Mappings(); }

std::string PosixPlatform::CurrentFolder() {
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
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
