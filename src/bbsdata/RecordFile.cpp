#include "bbsdata/RecordFile.h"

#include <algorithm>

#include "support/IoFailure.h"

namespace bbsdata {

RecordFile::RecordFile(std::size_t recordSize, std::size_t bufferBytes)
    : recordSize_(recordSize), bufferBytes_(std::max<std::size_t>(1, bufferBytes / recordSize) * recordSize) {}

void RecordFile::Open(std::unique_ptr<platform::InputFile> file, std::string name) {
  file_ = std::move(file);
  name_ = std::move(name);
  count_ = static_cast<std::int64_t>(file_->Size() / recordSize_);
  pos_ = 0;
  mapping_ = true;
  ForgetWindow();
}

void RecordFile::ForgetWindow() {
  data_ = nullptr;
  windowStart_ = 0;
  windowEnd_ = 0;
}

void RecordFile::ReadPastEnd() const {
  throw support::IoFailure(support::kReadFailure, "reading", name_, "read past end of file");
}

void RecordFile::Fill(std::uint64_t offset) {
  // A read that goes back a little (one extended description before the one
  // just read) should not cost a whole window each time, so the window
  // starts a quarter of its size before the wanted record when going back.
  const std::uint64_t end = static_cast<std::uint64_t>(count_) * recordSize_;
  const std::uint64_t windowBytes = mapping_ ? kMapWindow : bufferBytes_;
  std::uint64_t first = offset;
  if (offset < windowStart_ && windowEnd_ > windowStart_) {
    const std::uint64_t back = windowBytes / 4 / recordSize_ * recordSize_;
    first = offset > back ? offset - back : 0;
  }
  const std::uint64_t wanted = std::max<std::uint64_t>(std::min(windowBytes, end - first), offset + recordSize_ - first);
  ForgetWindow();

  if (mapping_) {
    const auto window = file_->MapWindow(first, static_cast<std::size_t>(wanted));
    if (window) {
      // The window is cut at the size the file has now: a file that shrank
      // after it was opened no longer holds what is not there.
      if (window->size() < offset + recordSize_ - first) ReadPastEnd();
      data_ = window->data();
      windowStart_ = first;
      windowEnd_ = first + window->size();
      return;
    }
    mapping_ = false;
  }

  if (buffer_.empty()) buffer_.resize(bufferBytes_);
  const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end - first));
  const std::size_t got = file_->ReadAt(first, std::span<std::uint8_t>(buffer_.data(), bytes));
  if (got < offset + recordSize_ - first) ReadPastEnd();
  data_ = buffer_.data();
  windowStart_ = first;
  windowEnd_ = first + got;
}

void RecordFile::Close() {
  ForgetWindow();
  if (!file_) return;
  auto file = std::move(file_);
  file->Close();
}

}  // namespace bbsdata
