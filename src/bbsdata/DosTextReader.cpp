/*
 * Refills the line reader's buffer from a running file offset and tests for the end without
 * consuming a byte.
 */
#include "bbsdata/DosTextReader.h"

namespace bbsdata {

DosTextReader::DosTextReader(std::unique_ptr<platform::InputFile> file, std::string name)
    : file_(std::move(file)), name_(std::move(name)) {}

bool DosTextReader::Eof() {
  const int c = Peek();
  return c < 0 || c == 26;
}

bool DosTextReader::Refill() {
  if (!file_) return false;
  const std::size_t got = file_->ReadAt(fileOffset_, std::span<std::uint8_t>(buffer_, sizeof buffer_));
  fileOffset_ += got;
  pos_ = 0;
  end_ = got;
  return got > 0;
}

void DosTextReader::Close() {
  if (!file_) return;
  // Emptying file_ first makes a second Close return early, even after a failed one.
  auto file = std::move(file_);
  file->Close();
}

}  // namespace bbsdata
