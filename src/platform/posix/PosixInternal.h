#pragma once

// What the parts of the POSIX host layer share: the writing of whole
// buffers, paths taken apart, the console's manner. What the signal
// handlers read is in PosixSignalState.h.
// Only the files of that layer include it.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "support/IoFailure.h"

namespace platform::posix {

/// The host's text for an error number.
std::string ErrorText(int error);
/// Writes all of `data` to `fd`; a failure is a write failure (101) naming
/// `name`, of the console when `target` says so.
void WriteAll(int fd, const char* data, std::size_t size, const std::string& name,
              support::FailedTarget target = support::FailedTarget::File);
/// The folder of a host path ("." for a bare name) and its last component.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

/// How the console shows text, for reports made ready in advance.
struct ConsoleManner {
  bool Utf8 = false;      ///< CP437 is shown as UTF-8
  bool Clearing = false;  ///< a line is cleared before the report
  bool Colour = false;    ///< the colours are reset after it
};

}  // namespace platform::posix
