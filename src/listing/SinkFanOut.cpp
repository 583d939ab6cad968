/*
 * Passes each event of the listing pass to two groups of sinks: some are called directly on the
 * pass's thread, the others each replay events on a thread of their own. For the latter, events
 * are gathered into batches in a ring, which the pass fills and the threads read. Sinks are added
 * first, then Start, then Begin before any other event. A failure on a sink's thread is stored and
 * thrown again on the pass's thread.
 */
#include "listing/SinkFanOut.h"

#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/Platform.h"

namespace listing {

void Replay(const PassEvent& event, const ListStart& start, ListingSink& sink) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // The last branch takes whatever is not named above, now only PassEnd; a new alternative
        // in PassEvent needs its own branch or it would call End.
        if constexpr (std::is_same_v<E, PassBegin>) sink.Begin(start);
        else if constexpr (std::is_same_v<E, AreaHeading>) sink.AreaBegin(e);
        else if constexpr (std::is_same_v<E, ListedEntry>) sink.Entry(e);
        else if constexpr (std::is_same_v<E, AreaTotals>) sink.AreaEnd(e);
        else if constexpr (std::is_same_v<E, StatisticsTable>) sink.Statistics(e);
        else sink.End();
      },
      event);
}

SinkFanOut::~SinkFanOut() { Stop(); }

void SinkFanOut::Add(ListingSink& sink, Where where) {
  (where == Where::OwnThread ? ownSinks_ : passSinks_).push_back(&sink);
}

bool SinkFanOut::Start() {
  if (ownSinks_.empty()) return true;
  // Sized before the first thread starts, because Run reads its own slot at once.
  taken_.assign(ownSinks_.size(), 0);
  try {
    for (std::size_t i = 0; i < ownSinks_.size(); ++i)
      threads_.push_back(platform::StartWorkerThread([this, i] { Run(i); }));
  } catch (const std::system_error&) {
    // Threads that did start are joined before ownSinks_ changes, since they index it. The sinks
    // then run on the pass's thread, so false means slower, not incomplete.
    Stop();
    passSinks_.insert(passSinks_.end(), ownSinks_.begin(), ownSinks_.end());
    ownSinks_.clear();
    return false;
  }
  return true;
}

void SinkFanOut::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that a thread about to wait cannot miss it. Run tests this flag
    // first, so batches not yet taken are dropped.
    stopping_ = true;
  }
  handedOn_.notify_all();
  freed_.notify_all();
  // Joined without holding the mutex, which the threads need in order to leave.
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void SinkFanOut::ToPassSinks(const PassEvent& event) {
  for (ListingSink* sink : passSinks_) Replay(event, *start_, *sink);
}

// One event of the pass's own, into the batch for the sinks on threads.
template <typename Event>
void SinkFanOut::Put(const Event& event) {
  if (!Threaded()) return;
  Batch& batch = ring_[filling_];
  // Own says that the newest run was opened here. After Sections has added a run it is false, so a
  // fresh run starts and the order of events is kept.
  if (!batch.Own) {
    batch.Runs.push_back(Spare());
    batch.Own = true;
  }
  batch.Runs.back().emplace_back(event);
  Counted(1);
}

void SinkFanOut::Counted(std::size_t events) {
  Batch& batch = ring_[filling_];
  batch.Events += events;
  // Tested after adding, so one large run from Sections may carry a batch past kBatchEvents; runs
  // are not split.
  if (batch.Events >= kBatchEvents || batch.Runs.size() >= kBatchRuns) Hand();
}

void SinkFanOut::Sections(PassEvents&& events) {
  for (const PassEvent& event : events) ToPassSinks(event);
  if (!Threaded()) {
    Keep(std::move(events));
    return;
  }
  Batch& batch = ring_[filling_];
  const std::size_t count = events.size();
  batch.Runs.push_back(std::move(events));
  batch.Own = false;
  Counted(count);
}

PassEvents SinkFanOut::Spare() {
  if (spare_.empty()) return {};
  PassEvents events = std::move(spare_.back());
  spare_.pop_back();
  // Takes off what Keep added: clear() leaves the capacity as it was, so both sides count the same
  // bytes.
  spareBytes_ -= events.capacity() * sizeof(PassEvent);
  return events;
}

void SinkFanOut::Keep(PassEvents&& events) {
  const std::size_t bytes = events.capacity() * sizeof(PassEvent);
  if (bytes == 0 || spareBytes_ + bytes > kSpareBytes) return;
  events.clear();
  spareBytes_ += bytes;
  spare_.push_back(std::move(events));
}

// Hands the batch being filled to the sinks' threads and takes the next
// one once every thread is done with it; a sink's failure ends the pass
// here.
void SinkFanOut::Hand() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  // Set before handed_ rises, since each thread takes one off when it is done with the batch.
  ring_[filling_].Pending = ownSinks_.size();
  ++handed_;
  handedOn_.notify_all();
  filling_ = static_cast<std::size_t>(handed_ % kBatches);
  Batch& next = ring_[filling_];
  // Here the pass waits for the slowest sink once the ring is full. A failure also ends the wait.
  freed_.wait(lock, [&] { return next.Pending == 0 || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  lock.unlock();
  // No lock is needed: with Pending at 0 no thread reads this batch, and the spare buffers are
  // used on the pass's side only.
  for (PassEvents& run : next.Runs) Keep(std::move(run));
  next.Runs.clear();
  next.Events = 0;
  next.Own = false;
}

void SinkFanOut::Begin(const ListStart& start) {
  // Sinks for threads that were never started are run here.
  if (!Threaded()) {
    passSinks_.insert(passSinks_.end(), ownSinks_.begin(), ownSinks_.end());
    ownSinks_.clear();
  }
  options_ = start.Options;
  headerLines_.assign(start.HeaderLines.begin(), start.HeaderLines.end());
  // ListStart holds a reference and a span, so it is built on the fan-out's own copies. The
  // threads read it without the lock, so it must be complete before the first hand-over and stay
  // unchanged.
  start_.emplace(ListStart{options_, headerLines_});
  for (ListingSink* sink : passSinks_) sink->Begin(*start_);
  Put(PassBegin{});
}

void SinkFanOut::Progress(const AreaProgress& area) {
  // Only the direct sinks get this: PassEvent has no form for it, and the name is a view valid for
  // this call only.
  for (ListingSink* sink : passSinks_) sink->Progress(area);
}

template <typename Event>
void SinkFanOut::ToAll(const Event& event, void (ListingSink::*call)(const Event&)) {
  for (ListingSink* sink : passSinks_) (sink->*call)(event);
  Put(event);
}

void SinkFanOut::AreaBegin(const AreaHeading& area) { ToAll(area, &ListingSink::AreaBegin); }

void SinkFanOut::Entry(const ListedEntry& entry) { ToAll(entry, &ListingSink::Entry); }

void SinkFanOut::AreaEnd(const AreaTotals& totals) { ToAll(totals, &ListingSink::AreaEnd); }

void SinkFanOut::Statistics(const StatisticsTable& table) { ToAll(table, &ListingSink::Statistics); }

void SinkFanOut::End() {
  for (ListingSink* sink : passSinks_) sink->End();
  Put(PassEnd{});
  if (!Threaded()) return;
  Hand();
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] {
    for (std::uint64_t taken : taken_)
      if (taken < handed_) return false;
    return true;
  });
  // A sink may fail in the last batch, after the final check in Hand.
  if (failure_) std::rethrow_exception(failure_);
}

void SinkFanOut::Run(std::size_t sink) {
  bool failed = false;
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      handedOn_.wait(lock, [&] { return stopping_ || taken_[sink] < handed_; });
      if (stopping_) return;
      // The slot can be read outside the lock because the pass does not refill it until this
      // thread has lowered Pending.
      batch = &ring_[static_cast<std::size_t>(taken_[sink] % kBatches)];
    }
    bool last = false;
    if (!failed) {
      try {
        for (const PassEvents& run : batch->Runs)
          for (const PassEvent& event : run) {
            Replay(event, *start_, *ownSinks_[sink]);
            last = std::holds_alternative<PassEnd>(event);
          }
      } catch (...) {
        // This sink takes no more; the pass ends at its next hand-over.
        failed = true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Done for a failed sink too, which goes on taking batches without replaying them; otherwise
      // Pending would never reach 0. The batch must not be touched after this block.
      ++taken_[sink];
      --batch->Pending;
    }
    freed_.notify_all();
    if (last) return;
  }
}

}  // namespace listing
