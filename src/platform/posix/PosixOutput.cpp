// The list and its companions on the host: a temporary file beside the
// target, put in place by a rename or copied over the old file, never a
// BBS file; standard output written through its own descriptor.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix/HostPath.h"
#include "platform/posix/OutputPlan.h"
#include "platform/posix/PosixInternal.h"
#include "platform/posix/PosixPlatform.h"
#include "support/IoFailure.h"
#include "support/RawWrite.h"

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
  OutputProblem Finish() override {
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0) throw IoFailure::Host(errno, "closing", name_, ErrorText(errno));
    return std::nullopt;
  }

 private:
  int fd_;
  bool owned_;
  std::string name_;
};

// The host's error number when a new file may not be renamed over the one
// at `target`, else 0: a folder is no file to replace, and in a folder with
// the sticky bit (/tmp, a shared upload folder) only the file's owner, the
// folder's owner or root may replace it. Nothing is changed.
int CannotReplace(const std::string& target) {
  struct stat file;
  if (::lstat(target.c_str(), &file) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(file.st_mode)) return EISDIR;
  struct stat folder;
  if (::stat(FolderOf(target).c_str(), &folder) != 0) return errno;
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) == 0 || user == 0 || user == file.st_uid || user == folder.st_uid) return 0;
  return EPERM;
}

// An output's name and its host path for a line about it, each once: the
// path only when the name does not already say it.
std::string NameAndPath(const std::string& name, const std::string& path) {
  return name == path ? ShowHostPath(name) : ShowHostPath(name) + ": " + ShowHostPath(path);
}

// A user's or a group's name, or its number when the host has no name for it.
std::string UserName(uid_t uid) {
  const struct passwd* user = ::getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}
std::string GroupName(gid_t gid) {
  const struct group* group = ::getgrgid(gid);
  return group != nullptr ? std::string(group->gr_name) : "gid " + std::to_string(gid);
}

// The line about a file that cannot be replaced: its name, its host path
// and the reason; for another user's file in a sticky folder (EPERM from
// CannotReplace), whose it is and who may replace it.
std::string NotReplaceable(const std::string& name, const std::string& target, int error) {
  std::string line = NameAndPath(name, target) + ": ";
  struct stat file, folder;
  if (error != EPERM || ::lstat(target.c_str(), &file) != 0 || ::stat(FolderOf(target).c_str(), &folder) != 0)
    return line + ErrorText(error);
  const std::string owner = UserName(file.st_uid);
  return line + "another user's file (" + owner + "'s) in a folder with the sticky bit, which only its owner or the "
         "folder's owner (" + UserName(folder.st_uid) + ") may replace: remove it as " + owner + ", or name another file";
}

// The line for an output that this user may not write (EACCES): its name,
// the file, or the folder where it would be made, with the owner, group and
// mode that stand in the way, and what would let the run write there. Empty
// for another error, or when the path cannot be looked at; the host's text
// for the error says it then.
std::string NotWritable(const std::string& name, std::string path, int error) {
  struct stat st;
  if (error != EACCES || ::stat(path.c_str(), &st) != 0) return std::string();
  if (path.empty() || path[0] != '/') {
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) != nullptr) path = (path == "." ? std::string(folder) : std::string(folder) + "/" + path);
  }
  const bool folder = S_ISDIR(st.st_mode);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  const uid_t self = ::geteuid();
  const std::string user = UserName(self);
  std::string line = NameAndPath(name, path) + ": " + (folder ? "the folder" : "the file") + " is " +
                     UserName(st.st_uid) + "'s, group " + GroupName(st.st_gid) + ", mode " + mode + ", and this run, as user " +
                     user + ", may not " + (folder ? "make a file in it" : "write it") + ": ";
  const std::string shown = ShowHostPath(path);
  if (st.st_uid == self) line += "make it writable (chmod u+w " + shown + ")" + (folder ? "" : ", or remove it");
  else if (folder) line += "give it to " + user + " (as root: chown " + user + " " + shown + "), or to a group of " + user + "'s with write access";
  else line += "remove it, or give it to " + user + " (as root: chown " + user + " " + shown + ")";
  return line;
}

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
  OutputProblem Ready() override {
    if (ready_) return std::nullopt;
    host_.PassHeldConsoleOn();
    // Whether the target is one of the files read (the header file, opened
    // after the list was created) is known only now.
    struct stat st;
    if (::stat(setup_.Target.c_str(), &st) == 0) {
      if (const std::string* read = host_.FileReadAs(st.st_dev, st.st_ino))
        return name_ + ": " + (read->empty() ? "this is a file the run reads" : "this is " + *read);
    }
    if (setup_.TargetFd < 0) {
      if (::fchmod(fd_, setup_.Mode) != 0) throw IoFailure::Host(errno, "closing", name_, ErrorText(errno));
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) throw IoFailure::Host(errno, "closing", name_, ErrorText(errno));
      // The target may have changed since the output was made.
      if (const int error = CannotReplace(setup_.Target); error != 0) return NotReplaceable(name_, setup_.Target, error);
    }
    ready_ = true;
    return std::nullopt;
  }
  OutputProblem Finish() override {
    if (OutputProblem problem = Ready()) return problem;
    if (setup_.TargetFd >= 0) return CopyInPlace();
    if (::rename(setup_.TempPath.c_str(), setup_.Target.c_str()) != 0) return NotInPlace(errno);
    done_ = true;
    ForgetTemporaryFile(setup_.TempSlot);
    return std::nullopt;
  }

 private:
  OutputProblem NotInPlace(int error) const {
    return NameAndPath(name_, setup_.Target) + ": " + ErrorText(error);
  }

  // Writes the finished list over the old one from the start and cuts it to
  // the new length only then, so that the old list is whole until the copy
  // begins. A signal that would end the run waits for the end of the copy,
  // so that the list is wholly old or wholly new; only a failure of the
  // host (a full disk) can leave it half copied.
  OutputProblem CopyInPlace() {
    sigset_t before;
    HoldEndingSignals(before);
    OutputProblem problem = CopyWhole();
    ReleaseEndingSignals(before);
    return problem;
  }

  OutputProblem CopyWhole() {
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return NotInPlace(errno);
      if (n == 0) break;
      if (const int error = support::WriteEveryByte(setup_.TargetFd, buffer, static_cast<std::size_t>(n), offset); error != 0)
        return NotInPlace(error);
      offset += n;
    }
    if (::ftruncate(setup_.TargetFd, offset) != 0) return NotInPlace(errno);
    const int target = setup_.TargetFd;
    setup_.TargetFd = -1;
    if (::close(target) != 0) return NotInPlace(errno);
    return std::nullopt;
  }

  int fd_;
  Setup setup_;
  std::string name_;
  PosixPlatform& host_;
  bool ready_ = false;
  bool done_ = false;
};

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Whether the link `link` in the folder `folder` may be followed: in a
// folder that anyone may write and that has the sticky bit (/tmp) only
// when it is the running user's or the folder owner's, as the kernel's rule
// for such folders has it, since another user could have made it point
// anywhere.
bool MayFollow(const struct stat& link, const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return true;
  const uid_t user = ::geteuid();
  return (st.st_mode & S_ISVTX) == 0 || (st.st_mode & S_IWOTH) == 0 || link.st_uid == user || link.st_uid == st.st_uid;
}

// The first symbolic link on the way to `path`, in its folders or at its
// end, that may not be followed; empty when there is none.
std::string UnfollowedLink(const std::string& path) {
  std::vector<std::string> rest;  // the components still to walk, the next last
  const auto push = [&rest](std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i <= text.size();) {
      std::size_t end = text.find('/', i);
      if (end == std::string_view::npos) end = text.size();
      if (end > i) parts.emplace_back(text.substr(i, end - i));
      i = end + 1;
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
  };
  std::string walked = path.empty() || path[0] != '/' ? "." : "";
  push(path);
  for (int links = 0; !rest.empty();) {
    const std::string part = std::move(rest.back());
    rest.pop_back();
    if (part == ".") continue;
    const std::string next = (walked.empty() ? "" : walked) + "/" + part;
    struct stat st;
    if (part == ".." || ::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      walked = next;
      continue;
    }
    if (!MayFollow(st, walked.empty() ? "/" : walked)) return next.rfind("./", 0) == 0 ? next.substr(2) : next;
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(next.c_str(), target, PATH_MAX);
    if (n <= 0 || ++links > 40) return std::string();
    const std::string_view link(target, static_cast<std::size_t>(n));
    if (link[0] == '/') walked.clear();
    push(link);
  }
  return std::string();
}

// The file that writing to `path` writes: a symbolic link to a list stays a
// link, and the file it names is replaced, or created when the link points
// at nothing yet.
std::string FollowLinks(std::string path, bool exists) {
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  } else if (std::string dangling = DanglingTarget(path); !dangling.empty()) {
    path = std::move(dangling);
  }
  return path;
}

void Refuse(OutputPlan& plan, int error, std::string refusal = {}) {
  plan.How = OutputPlan::Way::Refused;
  plan.Error = error;
  plan.Refusal = std::move(refusal);
}

// The plan for a regular file, or one to be made: built whole in a new
// file, which is renamed over the target, or, when the target must keep its
// inode (more links than one, or a folder this user may not write), copied
// over it. A list the sysop made read-only is not replaced, as it could not
// be overwritten in place either.
void PlanFile(OutputPlan& plan, const struct stat* existing) {
  const std::string folder = FolderOf(plan.Target);
  struct stat folderStat;
  if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) return Refuse(plan, ENOENT);
  const bool folderWritable = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  const bool inPlace = existing != nullptr && (existing->st_nlink > 1 || !folderWritable);
  plan.How = inPlace ? OutputPlan::Way::CopyInPlace : OutputPlan::Way::Replace;
  plan.Exists = existing != nullptr;
  plan.Mode = existing != nullptr ? (existing->st_mode & 07777) : NewFileMode();
  if (existing != nullptr) {
    plan.Owner = existing->st_uid;
    plan.Group = existing->st_gid;
    plan.Needs.push_back({AccessNeed::Kind::OpenFile, plan.Target});
    if (!inPlace) plan.Needs.push_back({AccessNeed::Kind::ReplaceFile, plan.Target});
  }
  // A copy into a folder this user may not write is built in the
  // temporary folder.
  plan.TempFolder = folder;
  if (inPlace && !folderWritable) {
    TemporaryFolderChoice temporary = TemporaryFolder();
    plan.TempFolder = std::move(temporary.Path);
    plan.TempFolderFromTmpdir = temporary.FromTmpdir;
  }
  plan.Needs.push_back({AccessNeed::Kind::WriteFolder, plan.TempFolder});
}

// The host's error number when `need` is not met, else 0. Nothing is made,
// moved or changed: a file opened for writing is opened without O_TRUNC.
int Unmet(const AccessNeed& need) {
  switch (need.What) {
    case AccessNeed::Kind::OpenFile: {
      const int fd = ::open(need.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return errno;
      ::close(fd);
      return 0;
    }
    case AccessNeed::Kind::WriteDevice:
      return ::faccessat(AT_FDCWD, need.Path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    case AccessNeed::Kind::WriteFolder:
      return ::faccessat(AT_FDCWD, need.Path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    case AccessNeed::Kind::ReplaceFile:
      return CannotReplace(need.Path);
  }
  return 0;
}

// The line for a temporary folder that cannot be used, when the plan builds
// its file in the temporary folder rather than beside the target; else
// empty, and the target's own line says it.
std::string TemporaryFolderRefusal(const OutputPlan& plan, int error) {
  if (plan.TempFolder == FolderOf(plan.Target)) return NotWritable(plan.Name, plan.TempFolder, error);
  return plan.Name + ": the temporary folder " + ShowHostPath(plan.TempFolder) +
         (plan.TempFolderFromTmpdir ? " (TMPDIR)" : "") + ", where a copy in place is built: " + ErrorText(error);
}

CreateResult Failure(int error, std::string refusal = {}) {
  CreateResult result;
  result.Error = error;
  result.Refusal = std::move(refusal);
  return result;
}

CreateResult Made(std::unique_ptr<OutputFile> file) {
  CreateResult result;
  result.File = std::move(file);
  return result;
}

// A replaced list keeps its owner and group: root keeps both, another user
// the group when it is one of theirs. Where that fails the list is the
// user's own, as a new one would be.
void KeepOwner(int fd, const OutputPlan& plan) {
  if (::geteuid() == 0) {
    if (::fchown(fd, plan.Owner, plan.Group) != 0) {
      // The file system keeps no owners.
    }
  } else if (plan.Group != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), plan.Group) != 0) {
    // Not one of the user's groups.
  }
}

}  // namespace

TemporaryFolderChoice TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp == '/') return {tmp, true};
  return {"/tmp", false};
}

const BoardFiles& PosixPlatform::BoardFilesOf(const ProtectedFiles& protect) {
  if (!boardFiles_ || boardFilesOf_ != &protect) {
    boardFiles_ = BoardFiles::Gather(
        protect, [this](std::string_view dosName) { return Resolve(dosName); },
        [this](const std::string& folder) -> const FolderIndex& { return IndexOfFolder(folders_, folder); });
    boardFilesOf_ = &protect;
  }
  return *boardFiles_;
}

void PosixPlatform::KeepConsoleOffTheList(std::string_view listName) {
  if (listName == "-" || (!listName.empty() && StandardStreamAt(Resolve(listName).NamedPath) == STDOUT_FILENO))
    UseConsole(STDERR_FILENO);
}

void PosixPlatform::UseConsole(int fd) {
  if (fd == consoleFd_) return;
  FlushConsole();
  consoleFd_ = fd;
  DetectConsole();
}

CreateResult PosixPlatform::CreateOutput(std::string_view name, const ProtectedFiles& protect) {
  return CarryOut(PlanOutput(name, protect));
}

CreateResult PosixPlatform::CheckOutput(std::string_view name, const ProtectedFiles& protect) {
  const OutputPlan plan = PlanOutput(name, protect);
  if (plan.How == OutputPlan::Way::Refused) return Failure(plan.Error, plan.Refusal);
  for (const AccessNeed& need : plan.Needs) {
    const int error = Unmet(need);
    if (error == 0) continue;
    if (need.What == AccessNeed::Kind::ReplaceFile) return Failure(error, NotReplaceable(plan.Name, need.Path, error));
    const bool temporary = need.What == AccessNeed::Kind::WriteFolder && need.Path == plan.TempFolder;
    return Failure(error, temporary ? TemporaryFolderRefusal(plan, error) : NotWritable(plan.Name, need.Path, error));
  }
  return Made(std::make_unique<DiscardingOutput>());
}

bool PosixPlatform::SameFile(const ResolvedName& a, const ResolvedName& b) {
  // A file in a disk image is no host file, and only the same one there.
  if (a.On == ResolvedName::FileSystem::DiskImage || b.On == ResolvedName::FileSystem::DiskImage)
    return a.On == b.On && a.Drive == b.Drive && EqualIgnoringCase(a.Path, b.Path);
  return WrittenFileOf(a) == WrittenFileOf(b);
}

std::string PosixPlatform::OutputFolder(const ResolvedName& name) {
  if (name.DosName == "-") return std::string();
  char* real = ::realpath(FolderOf(name.NamedPath).c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string folder = real;
  std::free(real);
  return folder;
}

bool PosixPlatform::MayBeALink(const ResolvedName& name) {
  struct stat st;
  if (::lstat(name.NamedPath.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return !S_ISREG(st.st_mode) || st.st_nlink != 1;
}

std::optional<std::string> PosixPlatform::OutputStart(std::string_view name, std::size_t bytes) {
  const int fd = ::open(Resolve(name).NamedPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string start(bytes, '\0');
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::read(fd, start.data() + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  start.resize(done);
  return start;
}

int PosixPlatform::RemoveOutput(std::string_view name) {
  return ::unlink(Resolve(name).NamedPath.c_str()) == 0 ? 0 : errno;
}

std::string PosixPlatform::WrittenFileOf(const ResolvedName& name) {
  // Standard output by any name is the one stream.
  struct stat st;
  if (name.DosName == "-") {
    if (::fstat(STDOUT_FILENO, &st) != 0) return "-";
    return "id " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  std::string target = name.NamedPath;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  target = FollowLinks(std::move(target), exists);
  if (::stat(target.c_str(), &st) == 0) return "id " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // A file to be made: its folder's identity and its name, without regard
  // to case, as the board sees it.
  const auto folder = IdOf(FolderOf(target));
  std::string key = BaseOf(target);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (!folder) return "path " + target;
  return "new " + std::to_string(folder->Device) + ":" + std::to_string(folder->Inode) + "/" + key;
}

OutputPlan PosixPlatform::PlanOutput(std::string_view name, const ProtectedFiles& protect) {
  OutputPlan plan;
  plan.Name = name;
  outputsMade_ = true;
  if (name == "-") {
    plan.How = OutputPlan::Way::StandardOutput;
    plan.Stream = STDOUT_FILENO;
    return plan;
  }
  const ResolvedName resolved = Resolve(name);
  // A drive kept in a disk image is only ever read.
  if (resolved.On == ResolvedName::FileSystem::DiskImage) {
    Refuse(plan, EROFS, ImageOutputRefusal(resolved));
    return plan;
  }
  plan.Target = resolved.NamedPath;
  if (const std::string link = UnfollowedLink(plan.Target); !link.empty()) {
    Refuse(plan, EACCES,
           plan.Name + ": " + ShowHostPath(link) +
               ": another user's symbolic link in a folder that anyone may write is not followed");
    return plan;
  }
  struct stat st;
  const bool exists = ::stat(plan.Target.c_str(), &st) == 0;
  plan.Target = FollowLinks(std::move(plan.Target), exists);
  // No BBS database is ever the list, whether or not this run reads it.
  if (const std::string why = BoardFilesOf(protect).Refusal(plan.Target); !why.empty())
    Refuse(plan, EEXIST, plan.Name + ": " + why);
  else if (const std::string* read = exists ? FileReadAs(st.st_dev, st.st_ino) : nullptr)
    Refuse(plan, EEXIST, plan.Name + ": " + (read->empty() ? "this is a file the run reads" : "this is " + *read));
  else if (exists && S_ISDIR(st.st_mode)) Refuse(plan, EISDIR);
  else if (const int stream = StandardStreamAt(plan.Target); stream >= 0) {
    plan.How = OutputPlan::Way::OpenStream;
    plan.Stream = stream;
  } else if (exists && !S_ISREG(st.st_mode)) {
    plan.How = OutputPlan::Way::Device;
    plan.Needs.push_back({AccessNeed::Kind::WriteDevice, plan.Target});
  } else {
    PlanFile(plan, exists ? &st : nullptr);
  }
  return plan;
}

CreateResult PosixPlatform::CarryOut(const OutputPlan& plan) {
  switch (plan.How) {
    case OutputPlan::Way::Refused:
      return Failure(plan.Error, plan.Refusal);
    case OutputPlan::Way::StandardOutput:
    case OutputPlan::Way::OpenStream:
      // A list that is the program's standard output or standard error is
      // written through it, appending where it appends.
      if (plan.Stream == STDOUT_FILENO) UseConsole(STDERR_FILENO);
      return Made(std::make_unique<DirectOutput>(plan.Stream, false, plan.Name));
    case OutputPlan::Way::Device: {
      const int fd = ::open(plan.Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        return Failure(error, NotWritable(plan.Name, plan.Target, error));
      }
      return Made(std::make_unique<DirectOutput>(fd, true, plan.Name));
    }
    case OutputPlan::Way::Replace:
    case OutputPlan::Way::CopyInPlace:
      // A file that could not be put in place is refused before the pass.
      for (const AccessNeed& need : plan.Needs)
        if (need.What == AccessNeed::Kind::ReplaceFile)
          if (const int error = Unmet(need); error != 0) return Failure(error, NotReplaceable(plan.Name, need.Path, error));
      return MakeReplacing(plan);
  }
  return Failure(EINVAL);
}

CreateResult PosixPlatform::MakeReplacing(const OutputPlan& plan) {
  ReplacingOutput::Setup setup;
  setup.Target = plan.Target;
  setup.Mode = plan.Mode;
  // Opening without O_TRUNC changes nothing; a copy in place writes
  // through this descriptor once the new list is whole.
  if (plan.Exists) {
    const int fd = ::open(plan.Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      return Failure(error, NotWritable(plan.Name, plan.Target, error));
    }
    if (plan.How == OutputPlan::Way::CopyInPlace) setup.TargetFd = fd;
    else ::close(fd);
  }
  setup.TempPath = plan.TempFolder + "/.quorvane-XXXXXX";
  const int fd = CreateTemporaryFile(setup.TempPath, setup.TempSlot);
  if (fd < 0) {
    const int error = errno;
    if (setup.TargetFd >= 0) ::close(setup.TargetFd);
    return Failure(error, TemporaryFolderRefusal(plan, error));
  }
  if (plan.How == OutputPlan::Way::Replace && plan.Exists) KeepOwner(fd, plan);
  return Made(std::make_unique<ReplacingOutput>(fd, std::move(setup), plan.Name, *this));
}

}  // namespace platform
