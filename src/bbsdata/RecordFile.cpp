#include "bbsdata/RecordFile.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/IoFailure.h"

namespace bbsdata {

RecordFile::RecordFile(std::size_t recordSize, std::size_t bufferBytes)
    : recordSize_(recordSize), bufferBytes_(std::max<std::size_t>(1, bufferBytes / recordSize) * recordSize) {}

void RecordFile::Open(std::unique_ptr<platform::InputFile> file, std::string name) {
  file_ = std::move(file);
  name_ = std::move(name);
  count_ = static_cast<std::int64_t>(file_->Size() / recordSize_);
  pos_ = 0;
  mapping_ = mappable_;
  whole_ = false;
  ForgetWindow();
}

namespace {

// The grain of the clock that stamped a change time. A time in whole
// seconds (no nanoseconds) comes from a file system that keeps times to
// the second or, as FAT does, to two seconds (an even second); a finer
// clock lands on a whole second about once in a billion changes, and then
// costs only a wait.
std::int64_t ClockGrainNs(const platform::FileStamp& stamp) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  if (stamp.ChangedNs % kSecond != 0) return 0;
  return (stamp.ChangedNs / kSecond) % 2 == 0 ? RecordFile::kCoarseGrainNs : kSecond;
}

}  // namespace

RecordFile::Snapshot RecordFile::ReadSnapshot(std::size_t maxBytes) {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  Snapshot result;
  std::optional<platform::FileStamp> before = file_->StampAtOpen();
  for (int reading = 1; reading <= kSnapshotReadings; ++reading) {
    const std::uint64_t size = before ? before->Size : file_->Size();
    if (size > maxBytes) return result;
    const std::int64_t start =
        std::chrono::duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    if (buffer_.size() < size) buffer_.resize(static_cast<std::size_t>(size));
    const std::size_t got = file_->ReadAt(0, std::span<std::uint8_t>(buffer_.data(), static_cast<std::size_t>(size)));
    const std::optional<platform::FileStamp> after = file_->StampNow();
    count_ = static_cast<std::int64_t>(size / recordSize_);
    whole_ = true;
    data_ = buffer_.data();
    windowStart_ = 0;
    windowEnd_ = got;
    result.Whole = true;
    result.Readings = reading;
    result.Cut = got < size;
    const bool moved = result.Cut || (before && after && *after != *before);
    result.Moved = result.Moved || moved;
    // A change time stands for any moment of its clock's grain after it: a
    // reading that began within the grain may have met a rewrite that
    // left the stamp as it was. One that began after it, with the stamp
    // unmoved at its end, met no write.
    const std::int64_t grain = after ? ClockGrainNs(*after) : 0;
    const bool recent = before && after && after->ChangedNs + grain + kSettledNs > start;
    if (!moved && (!recent || (reading == kSnapshotReadings && grain == 0))) {
      result.Settled = true;
      return result;
    }
    if (reading == kSnapshotReadings) break;
    // The next reading waits until the last change is old enough to count
    // as settled, should the writer have stopped by then.
    const std::int64_t now =
        std::chrono::duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t wait =
        after ? std::clamp<std::int64_t>(after->ChangedNs + grain + kSettledNs - now, 1'000'000, grain + kSettledNs)
              : 1'000'000;
    std::this_thread::sleep_for(nanoseconds(wait));
    before = file_->StampNow();
  }
  return result;
}

bool RecordFile::ChangedSinceOpen() {
  const std::optional<platform::FileStamp> opened = file_->StampAtOpen();
  return opened && file_->StampNow() != opened;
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
  // A file read whole has nothing more to give.
  if (whole_) ReadPastEnd();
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

void RecordFile::CloseKeepingSnapshot() {
  if (!whole_) ForgetWindow();
  if (!file_) return;
  auto file = std::move(file_);
  file->Close();
}

}  // namespace bbsdata
