/*
 * Writes a whole buffer to a descriptor, going on after short or interrupted writes, and returns 0
 * or an error number.
 */
#include "support/RawWrite.h"

#include <unistd.h>

#include <cerrno>

namespace support {

int WriteEveryByte(int fd, const char* data, std::size_t size, std::int64_t offset) noexcept {
  while (size > 0) {
    const ssize_t n = offset == kAtPosition ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset != kAtPosition) offset += n;
  }
  return 0;
}

}  // namespace support
