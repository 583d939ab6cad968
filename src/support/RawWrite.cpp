/*
 * Loops over write(2) until the buffer is used up or a write fails.
 */
#include "support/RawWrite.h"

#include <unistd.h>

#include <cerrno>

namespace support {

int WriteEveryByte(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Nothing was written, so retrying could spin forever.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace support
