#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listing/ListingSink.h"

namespace listing {

/// Hands the events of the pass to each of its sinks on a thread of the
/// sink's own, so that the renderings are made beside each other. Each sink
/// gets every event in the order of the pass, from copies gathered into
/// batches, a few of which wait at most: memory stays bounded however long
/// the pass. Progress is not handed on (the console's line stays with the
/// pass). A sink's failure ends the pass at the next event or at End, which
/// waits for every sink and throws the first failure; the destructor stops
/// the threads without waiting for the rest.
class SinkThreads final : public ListingSink {
 public:
  SinkThreads() = default;
  SinkThreads(const SinkThreads&) = delete;
  SinkThreads& operator=(const SinkThreads&) = delete;
  ~SinkThreads() override;

  void Add(ListingSink& sink) { sinks_.push_back(&sink); }
  /// Starts a thread for each sink; false when they cannot be made, and
  /// nothing was started.
  bool Start();

  /// Runs `work` on the thread of the pass, the one that hands the events
  /// on, for a sink that needs the host (which only that thread uses): the
  /// pass takes it up at its next batch, or while it waits for the sinks.
  /// Returns when it is done and throws what it threw. On the thread of the
  /// pass, or before Start, it runs at once.
  void OnPassThread(const std::function<void()>& work);

  void Begin(const ListStart& start) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

 private:
  enum class Kind : std::uint8_t { Begin, AreaBegin, Entry, AreaEnd, Statistics, End };
  struct Event {
    Kind What;
    std::uint32_t Text = 0;     // where its strings begin in the batch's text
    std::uint32_t Lines = 0;    // its description, for an entry
    ListedEntry Entry;          // with the views cleared; rebuilt from Text
    std::int32_t Number = 0;    // of an area heading
    std::uint16_t Lengths[4] = {0, 0, 0, 0};
    AreaTotals Totals;
  };
  struct Batch {
    std::vector<Event> Events;
    std::string Text;
    std::vector<DescLines> Lines;
    std::size_t Pending = 0;  // sinks yet to take it
    void Clear() {
      Events.clear();
      Text.clear();
      Lines.clear();
    }
  };
  static constexpr std::size_t kBatches = 6;
  static constexpr std::size_t kBatchEvents = 512;

  std::uint32_t Keep(std::string_view text, Batch& batch);
  Event& Add(Kind what);
  void Hand();
  void Run(std::size_t sink);
  void Replay(ListingSink& sink, const Batch& batch);
  void Stop();
  // Runs the request of a sink; `lock` holds the mutex, and is given up
  // while the request runs.
  void Serve(std::unique_lock<std::mutex>& lock);

  std::vector<ListingSink*> sinks_;
  std::vector<std::thread> threads_;
  std::optional<ListStart> start_;
  std::optional<StatisticsTable> table_;
  std::vector<Batch> ring_ = std::vector<Batch>(kBatches);
  std::size_t filling_ = 0;    // the batch being filled, under the pass
  std::uint64_t handed_ = 0;   // batches handed over so far
  std::vector<std::uint64_t> taken_;  // by each sink
  std::mutex mutex_;
  std::condition_variable handedOn_;  // a batch for the sinks, or the end
  std::condition_variable freed_;     // a batch taken by every sink
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread::id passThread_;
  std::mutex oneRequest_;                         // one sink's request at a time
  const std::function<void()>* request_ = nullptr;  // for the pass to run
  bool requestDone_ = false;
  std::exception_ptr requestFailure_;
  std::condition_variable served_;
};

}  // namespace listing
