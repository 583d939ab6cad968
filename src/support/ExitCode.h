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
/// above, or 128 plus a signal's number, which the shell gives a run that a
/// signal ended, would tell a batch file something else (EPERM, 1, reads as
/// "no new file"; EIO, 5, as "a data file cannot be opened"; ENETDOWN, 100,
/// as "a read failed"), so it is given as a code of its own: EPERM as
/// EACCES, the nearest in meaning; ENOENT, ESRCH and EIO as 200 more (202,
/// 203, 205); ENETDOWN and ENETUNREACH, and a number above 128, as 100 more
/// (200, 201; EKEYREJECTED 229 ... EHWPOISON 233). None of these is a host
/// error number, a code above or 128 plus a signal's number.
constexpr int ExitCodeOfHostError(int error) {
  switch (error) {
    case EPERM: return EACCES;
    case ENOENT:
    case ESRCH:
    case EIO: return error + 200;
    case ENETDOWN:
    case ENETUNREACH: return error + 100;
    default: return error > 128 && error < 199 ? error + 100 : error;
  }
}

}  // namespace support
