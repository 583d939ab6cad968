#include "bbsdata/RecordFile.h"

#include <algorithm>

#include "support/IoFailure.h"

namespace bbsdata {

RecordFile::RecordFile(std::size_t recordSize, std::size_t bufferBytes)
    : recordSize_(recordSize), buffer_(std::max<std::size_t>(1, bufferBytes / recordSize) * recordSize) {}

void RecordFile::Open(std::unique_ptr<platform::InputFile> file, std::string name) {
  file_ = std::move(file);
  name_ = std::move(name);
  count_ = static_cast<std::int64_t>(file_->Size() / recordSize_);
  pos_ = 0;
  firstBuffered_ = 0;
  buffered_ = 0;
}

void RecordFile::ReadPastEnd() const {
  throw support::IoFailure(support::kReadFailure, "reading", name_, "read past end of file");
}

void RecordFile::Fill(std::int64_t index) {
  // A read that goes back a little (one extended description before the one
  // just read) should not cost a whole buffer each time, so the window starts
  // a quarter of the buffer before the wanted record when going backwards.
  const auto capacity = static_cast<std::int64_t>(buffer_.size() / recordSize_);
  std::int64_t first = index;
  if (index < firstBuffered_ && buffered_ > 0) first = std::max<std::int64_t>(0, index - capacity / 4);
  const std::int64_t wanted = std::min(capacity, count_ - first);
  const std::size_t bytes = static_cast<std::size_t>(wanted) * recordSize_;
  const std::size_t got =
      file_->ReadAt(static_cast<std::uint64_t>(first) * recordSize_, std::span<std::uint8_t>(buffer_.data(), bytes));
  firstBuffered_ = first;
  buffered_ = static_cast<std::int64_t>(got / recordSize_);
  // The file shrank after it was opened: what is no longer there is a read
  // past the end.
  if (index >= firstBuffered_ + buffered_) {
    buffered_ = 0;
    throw support::IoFailure(support::kReadFailure, "reading", name_, "read past end of file");
  }
}

void RecordFile::Close() {
  if (!file_) return;
  auto file = std::move(file_);
  file->Close();
}

}  // namespace bbsdata
