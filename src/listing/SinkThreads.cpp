/*
 * Copies the events of the pass into a ring of batches and replays them to each sink on its own
 * thread. The pass fills one batch without the lock; Hand publishes it under the mutex and waits
 * until the next slot has been taken by every sink. Each thread in Run follows its own count of
 * batches taken, so a slow sink holds up the pass but not the others directly. Work that a sink
 * needs done on the pass's thread travels the other way, through OnPassThread and Serve. Sinks are
 * added first, then Start is called on the thread that will send the events.
 */
#include "listing/SinkThreads.h"

#include <stdexcept>
#include <system_error>

#include "platform/Platform.h"

namespace listing {

SinkThreads::~SinkThreads() { Stop(); }

bool SinkThreads::Start() {
  passThread_ = std::this_thread::get_id();
  taken_.assign(sinks_.size(), 0);
  // One more than the limit, because AreaBegin does not test it: a batch of 511 events can take an
  // AreaBegin and then the entry that hands it over, 513 in all.
  for (Batch& batch : ring_) {
    batch.Events.reserve(kBatchEvents + 1);
    batch.Lines.reserve(kBatchEvents + 1);
  }
  try {
    for (std::size_t i = 0; i < sinks_.size(); ++i) threads_.push_back(platform::StartWorkerThread([this, i] { Run(i); }));
  } catch (const std::system_error&) {
    Stop();
    return false;
  }
  return true;
}

// Wakes every kind of waiter: idle sinks, the pass, and a sink waiting for its request. A thread
// in the middle of a batch finishes that batch before it sees the flag, so the join can take that
// long. A second call finds no threads and does nothing more.
void SinkThreads::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handedOn_.notify_all();
  freed_.notify_all();
  served_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

std::uint32_t SinkThreads::Keep(std::string_view text, Batch& batch) {
  const auto at = static_cast<std::uint32_t>(batch.Text.size());
  batch.Text.append(text);
  return at;
}

// Records where the text ends now, so the caller must add the event's strings right after this
// call, in the order in which Replay reads them.
SinkThreads::Event& SinkThreads::Add(Kind what) {
  Batch& batch = ring_[filling_];
  Event& event = batch.Events.emplace_back();
  event.What = what;
  event.Text = static_cast<std::uint32_t>(batch.Text.size());
  return event;
}

// Hands the batch being filled to the sinks and takes the next one once
// every sink is done with it; a sink's failure ends the pass here.
void SinkThreads::Hand() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (request_ != nullptr) Serve(lock);
  if (failure_) std::rethrow_exception(failure_);
  ring_[filling_].Pending = sinks_.size();
  ++handed_;
  handedOn_.notify_all();
  // The slots are reused in turn: after the sixth batch, handed_ % 6 is 0 and the pass waits for
  // the slowest sink to finish with slot 0. In the first round Pending is still 0 and nothing
  // waits.
  filling_ = static_cast<std::size_t>(handed_ % kBatches);
  for (;;) {
    freed_.wait(lock, [&] { return ring_[filling_].Pending == 0 || failure_ || request_ != nullptr; });
    // A request also ends the wait. It has to be served here, since the sink that made it is
    // blocked and may be the one whose batch the pass is waiting for.
    if (request_ == nullptr) break;
    Serve(lock);
  }
  if (failure_) std::rethrow_exception(failure_);
  ring_[filling_].Clear();
}

// The request is cleared before it runs, so that the waits do not take it up twice, and the mutex
// is released so that other sinks can go on taking batches. An exception is kept for the sink that
// asked and does not end the pass by itself.
void SinkThreads::Serve(std::unique_lock<std::mutex>& lock) {
  const std::function<void()>* work = request_;
  request_ = nullptr;
  lock.unlock();
  std::exception_ptr failure;
  try {
    (*work)();
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  requestFailure_ = failure;
  requestDone_ = true;
  served_.notify_all();
}

void SinkThreads::OnPassThread(const std::function<void()>& work) {
  if (threads_.empty() || std::this_thread::get_id() == passThread_) {
    work();
    return;
  }
  std::lock_guard<std::mutex> one(oneRequest_);
  std::unique_lock<std::mutex> lock(mutex_);
  // Only the address is stored; the caller's object stays alive because this call does not return
  // before the work is done or the run is stopping.
  request_ = &work;
  requestDone_ = false;
  freed_.notify_all();
  served_.wait(lock, [&] { return requestDone_ || stopping_; });
  if (!requestDone_) {
    // The pass has ended without taking it up: nothing more is written.
    request_ = nullptr;
    throw std::runtime_error("the pass has ended");
  }
  if (requestFailure_) std::rethrow_exception(requestFailure_);
}

void SinkThreads::Begin(const ListStart& start) {
  start_.emplace(start);
  Add(Kind::Begin);
}

void SinkThreads::AreaBegin(const AreaHeading& area) {
  Batch& batch = ring_[filling_];
  Event& event = Add(Kind::AreaBegin);
  event.Number = area.Number;
  event.Lengths[0] = static_cast<std::uint16_t>(area.Name.size());
  event.Lengths[1] = static_cast<std::uint16_t>(area.FileName.size());
  Keep(area.Name, batch);
  Keep(area.FileName, batch);
}

void SinkThreads::Entry(const ListedEntry& entry) {
  Batch& batch = ring_[filling_];
  Event& event = Add(Kind::Entry);
  // The copied views still point at the caller's storage, which may change before the replay, so
  // they are cleared and their bytes kept in the batch. Description must not be null, as its lines
  // are copied below.
  event.Entry = entry;
  event.Entry.FileName = {};
  event.Entry.UploadDate = {};
  event.Entry.Uploader = {};
  event.Entry.IsoUploadDate = {};
  event.Entry.Description = nullptr;
  event.Lengths[0] = static_cast<std::uint16_t>(entry.FileName.size());
  event.Lengths[1] = static_cast<std::uint16_t>(entry.UploadDate.size());
  event.Lengths[2] = static_cast<std::uint16_t>(entry.Uploader.size());
  event.Lengths[3] = static_cast<std::uint16_t>(entry.IsoUploadDate.size());
  Keep(entry.FileName, batch);
  Keep(entry.UploadDate, batch);
  Keep(entry.Uploader, batch);
  Keep(entry.IsoUploadDate, batch);
  event.Lines = static_cast<std::uint32_t>(batch.Lines.size());
  batch.Lines.push_back(*entry.Description);
  if (batch.Events.size() >= kBatchEvents) Hand();
}

void SinkThreads::AreaEnd(const AreaTotals& totals) {
  Add(Kind::AreaEnd).Totals = totals;
  if (ring_[filling_].Events.size() >= kBatchEvents) Hand();
}

void SinkThreads::Statistics(const StatisticsTable& table) {
  table_.emplace(table);
  Add(Kind::Statistics);
}

void SinkThreads::End() {
  Add(Kind::End);
  Hand();
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits for the sinks even after a failure, so that the others can finish their output before
  // the exception is thrown. This ends because a failed sink still counts its batches as taken.
  const auto allTaken = [&] {
    for (std::uint64_t taken : taken_)
      if (taken < handed_) return false;
    return true;
  };
  for (;;) {
    freed_.wait(lock, [&] { return allTaken() || request_ != nullptr; });
    if (request_ == nullptr) break;
    Serve(lock);
  }
  if (failure_) std::rethrow_exception(failure_);
}

void SinkThreads::Run(std::size_t sink) {
  bool failed = false;
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      handedOn_.wait(lock, [&] { return stopping_ || taken_[sink] < handed_; });
      if (stopping_) return;
      batch = &ring_[static_cast<std::size_t>(taken_[sink] % kBatches)];
    }
    if (!failed) {
      try {
        Replay(*sinks_[sink], *batch);
      } catch (...) {
        // This sink takes no more; the pass ends at its next event.
        failed = true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
    // Read before Pending goes down: once it reaches 0, the pass may clear this batch and fill it
    // again.
    const bool last = !batch->Events.empty() && batch->Events.back().What == Kind::End;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++taken_[sink];
      --batch->Pending;
    }
    freed_.notify_all();
    if (last) return;
  }
}

void SinkThreads::Replay(ListingSink& sink, const Batch& batch) {
  const char* text = batch.Text.data();
  for (const Event& event : batch.Events) {
    const char* at = text + event.Text;
    switch (event.What) {
      case Kind::Begin:
        sink.Begin(*start_);
        break;
      case Kind::AreaBegin:
        sink.AreaBegin(AreaHeading{event.Number, std::string_view(at, event.Lengths[0]),
                                   std::string_view(at + event.Lengths[0], event.Lengths[1])});
        break;
      case Kind::Entry: {
        ListedEntry entry = event.Entry;
        entry.FileName = std::string_view(at, event.Lengths[0]);
        entry.UploadDate = std::string_view(at + event.Lengths[0], event.Lengths[1]);
        // The four strings lie end to end. With a name of 5 bytes and a date of 8, the uploader
        // starts 13 bytes after the event's text.
        at += event.Lengths[0] + event.Lengths[1];
        entry.Uploader = std::string_view(at, event.Lengths[2]);
        entry.IsoUploadDate = std::string_view(at + event.Lengths[2], event.Lengths[3]);
        entry.Description = &batch.Lines[event.Lines];
        sink.Entry(entry);
        break;
      }
      case Kind::AreaEnd:
        sink.AreaEnd(event.Totals);
        break;
      case Kind::Statistics:
        sink.Statistics(*table_);
        break;
      case Kind::End:
        sink.End();
        break;
    }
  }
}

}  // namespace listing
