/*
 * Empties the buffer into the list file in one write and keeps the byte total in step.
 */
#include "listing/ListWriter.h"

namespace listing {

ListWriter::ListWriter(platform::OutputFile& out, std::size_t bufferBytes) : out_(out), buffer_(bufferBytes) {}

void ListWriter::Flush() {
  if (used_ == 0) return;
  const std::size_t n = used_;
  used_ = 0;
  flushed_ += n;
  out_.Write(std::span<const char>(buffer_.data(), n));
}

}  // namespace listing
