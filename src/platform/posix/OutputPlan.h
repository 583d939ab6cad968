#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

/// What writing the list or a companion to a name will take, on the host.
struct AccessNeed {
  enum class Kind {
    OpenFile,     ///< the existing file opens for writing (a read-only list is not replaced)
    WriteDevice,  ///< the device or FIFO may be written (it is not opened: a FIFO would wait)
    WriteFolder,  ///< a new file can be made in the folder
    ReplaceFile,  ///< the existing file may be renamed over: not a folder, and in a sticky folder the user's or the folder owner's
  };
  Kind What = Kind::OpenFile;
  std::string Path;
};

/// What a name for the list or a companion means on the host, decided from
/// the name and the host's state before anything is changed: how the output
/// will be written, where, and what that needs; or why it may not be.
/// Carrying the plan out creates the output; --check checks only its needs.
struct OutputPlan {
  enum class Way {
    Refused,         ///< not written: Error says why, and Refusal when it is a BBS file
    StandardOutput,  ///< "-": standard output, with the console moved to standard error
    OpenStream,      ///< the file is standard output or error: written through it, appending
    Device,          ///< a device or a FIFO, opened and written straight
    Replace,         ///< a new file beside the target, renamed over it (or put there)
    CopyInPlace,     ///< a new file in TempFolder, copied over the target, which keeps its inode
  };
  Way How = Way::Refused;
  std::string Name;    ///< the name as the run gives it, for its messages
  std::string Target;  ///< the host path written, symbolic links followed
  int Stream = -1;     ///< for OpenStream: the standard stream's descriptor
  /// For Replace and CopyInPlace: whether the target exists, the new file's
  /// permission bits, the owner and group the replaced file had, and the
  /// folder the new file is built in.
  bool Exists = false;
  mode_t Mode = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
  std::string TempFolder;
  /// Whether TempFolder is the folder TMPDIR names, for the line that says
  /// it cannot be used.
  bool TempFolderFromTmpdir = false;
  /// What carrying the plan out needs, in the order it is tried.
  std::vector<AccessNeed> Needs;
  int Error = 0;        ///< for Refused: the host's error number
  std::string Refusal;  ///< for Refused as a BBS file: the line on standard error
};

/// The folder for temporary files: TMPDIR when it is an absolute path, else
/// /tmp; and whether TMPDIR named it.
struct TemporaryFolderChoice {
  std::string Path;
  bool FromTmpdir = false;
};
TemporaryFolderChoice TemporaryFolder();

}  // namespace platform
