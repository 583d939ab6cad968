#pragma once

#include <cerrno>

namespace support {

/// The exit codes that a batch file or a cron job tests. A fatal I/O
/// failure exits with its error number instead: the host's number for a
/// failed open, close or seek, or one of the two below.
enum class ExitCode : int {
  Success = 0,           ///< the list was written (or the usage text shown)
  NoNewFiles = 1,        ///< under /N: the list was written, but no new file was listed
  CannotCreateList = 2,  ///< the list file cannot be created or put in place
  CheckWarnings = 3,     ///< --check: a run would succeed, with warnings
  DataFileMissing = 5,   ///< STATUS.DAT, UPLOADS.DAT or VERBOSE.DAT cannot be opened
  ReadFailure = 100,     ///< a failed read, or a read past the end of a file
  WriteFailure = 101,    ///< a failed write to the list or the console
};

/// The exit code of a run that ran out of memory or met a fault of its own:
/// none of the listing's codes, no host error number and no signal's code.
inline constexpr int kInternalFailure = 199;

/// The number the process exits with.
constexpr int ExitStatus(ExitCode code) { return static_cast<int>(code); }

/// The exit code of a host error number. A number that is one of the codes
/// above with a meaning of its own would tell a batch file something else
/// (EPERM, 1, reads as "no new file"; ESRCH, 3, as "warnings"), so it is
/// given as the nearest number that does not: EPERM as EACCES, ESRCH (the
/// process behind a /proc file is gone) as ENOENT. The others are already
/// failures of a file: ENOENT as 2 and EIO as 5 stay as the host gave them.
constexpr int ExitCodeOfHostError(int error) {
  switch (error) {
    case EPERM: return EACCES;
    case ESRCH: return ENOENT;
    default: return error;
  }
}

}  // namespace support
