#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

/// Where WriteEveryByte writes: at the descriptor's own position, which
/// moves on (the console, standard error), or from a given offset, which
/// leaves the position alone (a list copied over its old bytes).
inline constexpr std::int64_t kAtPosition = -1;

/// Writes every byte of `data` to the descriptor `fd`, at its position or
/// from `offset`, writing again after a short write or an interruption.
/// Allocates nothing and takes no lock, so that a signal handler may call
/// it. Returns 0, or the error number of the write that failed (EIO for one
/// that wrote nothing, which would otherwise be tried for ever).
int WriteEveryByte(int fd, const char* data, std::size_t size, std::int64_t offset = kAtPosition) noexcept;

}  // namespace support
