#pragma once

#include <cstddef>

namespace support {

/// Writes every byte of `data` to the descriptor `fd`, writing again after
/// a short write or an interruption. Allocates nothing and takes no lock,
/// so that a signal handler may call it. Returns 0, or the error number of
/// the write that failed (EIO for one that wrote nothing).
int WriteEveryByte(int fd, const char* data, std::size_t size) noexcept;

}  // namespace support
