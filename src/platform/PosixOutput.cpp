// The list and its companions on the host: a temporary file beside the
// target, put in place by a rename or copied over the old file, never a
// BBS file; standard output written through its own descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/HostPath.h"
#include "platform/PosixInternal.h"
#include "platform/PosixPlatform.h"
#include "support/IoFailure.h"

namespace platform {

namespace {

using posix::BaseOf;
using posix::ErrorText;
using posix::FolderOf;
using posix::WriteAll;
using support::IoFailure;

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

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string PosixPlatform::ProtectedFileAt(const std::string& path, const ProtectedFiles& protect) {
  // A .DIR file is protected by the name the host has for it and, should
  // it not be there yet, by the name DOS would give it.
  for (const std::string& dirName : protect.Files) {
    const std::string stored = DosStoredName(dirName);
    if (SameHostFile(path, BoardPath(dirName)) || (stored != dirName && SameHostFile(path, BoardPath(stored))))
      return "this is " + dirName + ", the file database of an area";
  }
  for (const std::string& name : protect.ReadLater)
    if (SameHostFile(path, BoardPath(name))) return "this is " + name + ", which the run reads";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !HasDatabaseExtension(path)) return std::string();
  const auto folder = IdOf(FolderOf(path));
  for (const std::string& dosFolder : protect.DatabaseFolders) {
    const std::string hostFolder = BoardPath(dosFolder);
    if (!folder || IdOf(hostFolder.empty() ? "." : hostFolder) != folder) continue;
    return "this is a database of the board (a .DAT or .DIR file in " +
           (dosFolder.empty() ? std::string("the current folder") : dosFolder) + ")";
  }
  return std::string();
}

void PosixPlatform::KeepConsoleOffTheList(std::string_view listName) {
  if (listName == "-" || (!listName.empty() && StandardStreamAt(HostPath(listName)) == STDOUT_FILENO))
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
  return SameHostFile(HostPath(dosA), HostPath(dosB));
}

CreateResult PosixPlatform::MakeOutput(std::string_view name, const ProtectedFiles& protect, bool check) {
  CreateResult result;
  const std::string listName(name);
  outputsMade_ = true;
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
  std::string target = PathToWrite(name);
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
  if (const std::string* read = exists ? FileReadAs(st.st_dev, st.st_ino) : nullptr) {
    result.Error = EEXIST;
    result.Refusal = "quorvane: " + listName + ": " + (read->empty() ? "this is a file the run reads" : "this is " + *read);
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

}  // namespace platform
