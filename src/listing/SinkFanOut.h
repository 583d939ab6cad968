#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listing/ListOptions.h"
#include "listing/ListingSink.h"

namespace listing {

/// The one way every event of the pass reaches every sink: the console's
/// progress line, the text list and each companion. A sink is run on the
/// thread of the pass, or, once Start has made one, on a thread of its own,
/// so that the renderings are made beside each other and beside the pass.
///
/// A sink on a thread of its own gets every event in the order of the pass
/// as a value (PassEvent), gathered into batches, a few of which wait at
/// most: memory stays bounded however long the pass. Sections made
/// elsewhere as values (by the area workers) are handed on as they are,
/// without a copy. Progress goes only to the sinks on the pass's thread. A
/// sink's failure ends the pass at the next hand-over or at End, which
/// waits for every sink and throws the first failure; the destructor stops
/// the threads without waiting for the rest.
///
/// The sinks on the pass's thread get each event before those on threads
/// of their own, so a sink there may make ready what those will need for
/// the same event. No sink's thread ever waits for the pass's thread other
/// than for events: the pass waits for the sinks, never the other way, so
/// there is no cycle of waits.
class SinkFanOut final : public ListingSink {
 public:
  enum class Where : std::uint8_t { PassThread, OwnThread };

  SinkFanOut() = default;
  SinkFanOut(const SinkFanOut&) = delete;
  SinkFanOut& operator=(const SinkFanOut&) = delete;
  ~SinkFanOut() override;

  void Add(ListingSink& sink, Where where = Where::PassThread);
  /// Starts a thread for each sink added with Where::OwnThread; false when
  /// they cannot be made, and each is then run on the pass's thread.
  bool Start();

  void Begin(const ListStart& start) override;
  void Progress(const AreaProgress& area) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

  /// Events of whole area sections, in the order of the pass, made as
  /// values elsewhere; taken as they are.
  void Sections(PassEvents&& events);
  /// An emptied vector of events that a sink is done with, for the maker
  /// of sections to fill again; empty when there is none.
  PassEvents Spare();

 private:
  // A batch: runs of events in order, each run a vector made by the pass
  // (its own events) or handed over whole (Sections).
  struct Batch {
    std::vector<PassEvents> Runs;
    std::size_t Events = 0;
    bool Own = false;         // the last run is the fan-out's own
    std::size_t Pending = 0;  // threads yet to take it
  };
  static constexpr std::size_t kBatches = 6;
  static constexpr std::size_t kBatchEvents = 1024;
  static constexpr std::size_t kBatchRuns = 64;
  // Emptied vectors are kept for Spare up to this many bytes in all.
  static constexpr std::size_t kSpareBytes = 1024 * 1024;

  bool Threaded() const { return !threads_.empty(); }
  template <typename Event>
  void Put(const Event& event);
  // To the sinks here at once, and into the batch for those on threads.
  template <typename Event>
  void ToAll(const Event& event, void (ListingSink::*call)(const Event&));
  void ToPassSinks(const PassEvent& event);
  void Counted(std::size_t events);
  void Keep(PassEvents&& events);
  void Hand();
  void Run(std::size_t sink);
  void Stop();

  std::vector<ListingSink*> passSinks_;
  std::vector<ListingSink*> ownSinks_;
  std::vector<std::thread> threads_;
  // Begin's values, kept for the whole pass.
  ListOptions options_;
  std::vector<std::string> headerLines_;
  std::optional<ListStart> start_;
  std::vector<Batch> ring_ = std::vector<Batch>(kBatches);
  std::size_t filling_ = 0;           // the batch being filled, under the pass
  std::uint64_t handed_ = 0;          // batches handed over so far
  std::vector<std::uint64_t> taken_;  // by each sink's thread
  std::vector<PassEvents> spare_;
  std::size_t spareBytes_ = 0;
  std::mutex mutex_;
  std::condition_variable handedOn_;  // a batch for the sinks, or the end
  std::condition_variable freed_;     // a batch taken by every sink
  std::exception_ptr failure_;
  bool stopping_ = false;
};

}  // namespace listing
