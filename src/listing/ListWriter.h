#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "support/PString.h"

namespace listing {

/// Streams the list through one large buffer to the list file. Lines end
/// with CR LF. Nothing is allocated after construction.
///
/// With WriteOn::OwnThread a full buffer is written by a thread of the
/// writer's own while the text goes on into a second one, so that the
/// thread that makes the text does not wait for the file: a failure to
/// write comes out of the next hand-over or Flush.
class ListWriter {
 public:
  enum class WriteOn : bool { Caller, OwnThread };
  explicit ListWriter(platform::OutputFile& out, std::size_t bufferBytes = 256 * 1024, WriteOn where = WriteOn::Caller);
  ~ListWriter();
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;

  void Put(std::string_view text) {
    if (text.size() > buffer_.size() - used_) {
      HandOn();
      if (text.size() > buffer_.size()) {
        // After what was handed on, written here.
        Flush();
        out_.Write(std::span<const char>(text.data(), text.size()));
        flushed_ += text.size();
        return;
      }
    }
    support::CopyShort(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Put(char c) {
    if (used_ == buffer_.size()) HandOn();
    buffer_[used_++] = c;
  }
  void EndLine() { Put(std::string_view("\r\n", 2)); }
  /// Writes `text` as one line.
  void Line(std::string_view text) {
    Put(text);
    EndLine();
  }
  /// Room for `n` more bytes (at most the buffer size) at the returned
  /// place, for text built in the buffer itself; Commit says where it ends.
  /// Nothing reaches the list until Commit.
  char* Reserve(std::size_t n) {
    if (n > buffer_.size() - used_) HandOn();
    return buffer_.data() + used_;
  }
  std::size_t Capacity() const { return buffer_.size(); }
  /// Bytes of the list so far, buffered or handed on.
  std::uint64_t BytesWritten() const { return flushed_ + used_; }
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  /// Hands what is buffered to the list file, and returns once all of it
  /// is written.
  void Flush();

 private:
  /// Hands the full buffer on: written at once, or by the writer's thread.
  void HandOn();
  void WriteBehind();

  platform::OutputFile& out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
  // With a thread of its own: the buffer it writes, under the mutex.
  struct Behind;
  std::unique_ptr<Behind> behind_;
};

}  // namespace listing
