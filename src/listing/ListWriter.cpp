/*
 * Collects text in a buffer and passes it to the output file, either directly or by swapping it
 * with a second buffer that a worker thread writes. Bytes is the handshake: HandOn sets it above 0
 * and WriteBehind sets it back, both under Mutex. The destructor ends the thread but does not hand
 * on what is still in buffer_, so Flush has to come first.
 */
#include "listing/ListWriter.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace listing {

struct ListWriter::Behind {
  std::vector<char> Buffer;  // the full one, being written
  std::size_t Bytes = 0;     // to write; 0 when the thread is idle
  bool Stopping = false;
  std::exception_ptr Failure;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::thread Thread;

  void WaitIdle(std::unique_lock<std::mutex>& lock) {
    Changed.wait(lock, [&] { return Bytes == 0; });
    // Failure is never cleared, so every later wait throws it again.
    if (Failure) std::rethrow_exception(Failure);
  }
};

ListWriter::ListWriter(platform::OutputFile& out, std::size_t bufferBytes, WriteOn where)
    : out_(out), buffer_(bufferBytes) {
  if (where != WriteOn::OwnThread) return;
  behind_ = std::make_unique<Behind>();
  behind_->Buffer.resize(bufferBytes);
  // Without room for the thread the buffer is written by its caller.
  try {
    behind_->Thread = platform::StartWorkerThread([this] { WriteBehind(); });
  } catch (const std::system_error&) {
    behind_.reset();
  }
}

ListWriter::~ListWriter() {
  if (!behind_) return;
  {
    std::lock_guard<std::mutex> lock(behind_->Mutex);
    behind_->Stopping = true;
  }
  behind_->Changed.notify_all();
  behind_->Thread.join();
}

void ListWriter::WriteBehind() {
  Behind& b = *behind_;
  std::unique_lock<std::mutex> lock(b.Mutex);
  for (;;) {
    b.Changed.wait(lock, [&] { return b.Bytes > 0 || b.Stopping; });
    // Stopping alone does not end the loop: a buffer already handed on is dealt with first.
    if (b.Bytes == 0) return;
    // While Bytes is above 0 HandOn does not swap, so Buffer can be read without the mutex.
    lock.unlock();
    std::exception_ptr failure;
    // A buffer that failed is the last one written.
    try {
      if (!b.Failure) out_.Write(std::span<const char>(b.Buffer.data(), b.Bytes));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) b.Failure = failure;
    // Set after a failure too, or WaitIdle would never wake to report it.
    b.Bytes = 0;
    b.Changed.notify_all();
  }
}

void ListWriter::HandOn() {
  if (used_ == 0) return;
  const std::size_t n = used_;
  // Cleared before the write, so that a failed one is not repeated by the next call.
  used_ = 0;
  flushed_ += n;
  if (!behind_) {
    out_.Write(std::span<const char>(buffer_.data(), n));
    return;
  }
  {
    std::unique_lock<std::mutex> lock(behind_->Mutex);
    behind_->WaitIdle(lock);
    behind_->Buffer.swap(buffer_);
    behind_->Bytes = n;
  }
  behind_->Changed.notify_all();
}

void ListWriter::Flush() {
  HandOn();
  if (!behind_) return;
  std::unique_lock<std::mutex> lock(behind_->Mutex);
  behind_->WaitIdle(lock);
}

}  // namespace listing
