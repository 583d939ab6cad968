#include "listing/AreaSection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bbsdata/Records.h"
#include "listing/FileFilter.h"
#include "listing/IsoDate.h"
#include "listing/ListedEntry.h"
#include "support/Text.h"

namespace listing {

namespace {

using support::Text;

// A .DIR file is read whole, with one read, up to this size: more than
// the 32,767 files the header's count can list. A larger one is read in
// windows of this buffer's size or mapped.
constexpr std::size_t kSnapshotBytes = 8 * 1024 * 1024;
constexpr std::size_t kDirBufferBytes = 1024 * 1024;

Text DirFileName(std::string_view folder, std::string_view baseName) {
  Text name(folder);
  name += baseName;
  name += ".DIR";
  return name;
}

// Whether any record after the header is new, whatever the header's count,
// the status bits or the exclude list say.
bool AreaHasNewFile(bbsdata::RecordFile& dir, std::string_view today, const AreaLoopInput& input) {
  bool anyNew = false;
  dir.Seek(1);
  while (!dir.Eof()) {
    const bbsdata::FileRecordView file(dir.ReadRecord<bbsdata::FileRecordView::kSize>());
    if (IsNewFile(file.UploadDate(), today, input.Options.NewDays, input.Dates)) anyNew = true;
  }
  return anyNew;
}

void RecordAreaStats(AreaLoopResult& result, const Text& name, const AreaCounters& counters) {
  if (result.FilledAreaStats >= result.AreaStats.size()) {
    ++result.UnrecordedAreas;
    return;
  }
  AreaStat& stat = result.AreaStats[result.FilledAreaStats++];
  stat.Name = name;
  stat.FileCount = static_cast<std::uint16_t>(counters.OnlineCount & 0xFFFF);
  stat.ByteCount = counters.ByteTotal;
}

// The extended lines of a file, empty when its pointer names no record of
// VERBOSE.DAT.
std::array<std::string_view, bbsdata::verbose_layout::kLines> ExtendedLines(const bbsdata::FileRecordView& file,
                                                                             bbsdata::RecordFile& verbose) {
  const std::int32_t pointer = file.VerbosePointer();
  if (pointer < 0 || pointer >= verbose.RecordCount()) return {};
  verbose.Seek(pointer);
  return bbsdata::VerboseLines(verbose.ReadRecord<bbsdata::verbose_layout::kSize>());
}

// Lists the files of an area's open .DIR file, from record 1 to the count
// or the end of the file, and counts what it listed.
AreaCounters ListFiles(bbsdata::RecordFile& dir, std::int16_t fileCount, std::string_view today,
                       const AreaLoopInput& input, SelectionUse& use) {
  AreaCounters counters;
  for (std::int32_t index = 1; index <= fileCount && index < dir.RecordCount(); ++index) {
    // The record is read in place; it stays valid while only VERBOSE.DAT is read.
    dir.Seek(index);
    ListFile(bbsdata::FileRecordView(dir.ReadRecord<bbsdata::FileRecordView::kSize>()), today, input, counters, &use);
  }
  return counters;
}

// Whether the existence test and the open take `name` alike: no wildcard
// in its last part, and no more than the 79 characters the test looks at.
bool OpensAsTested(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return name.size() <= 79 && name.find_first_of("*?", cut == std::string_view::npos ? 0 : cut + 1) == std::string_view::npos;
}

// An area on its way through the loop: what was found when its .DIR file
// was opened and read, and what its section counted.
struct AreaWork {
  std::int16_t Index = 0;
  Text Name;
  support::PString<12> FileName;
  Text DirName;
  Text Today;
  bbsdata::RecordFile::Snapshot Snapshot;
  AreaCounters Counters;
};

// Opens the area's .DIR file into `dir`, or counts the area as skipped for
// want of it; whether it opened.
bool OpenArea(const AreaLoopInput& input, const bbsdata::AreaRecord& area, bbsdata::RecordFile& dir,
              platform::Files& files, platform::Clock& clock, AreaLoopResult& result, AreaWork& work) {
  const Text inDataPath = DirFileName(input.DataPath, area.AreaFileName);
  const Text inAreaPath = DirFileName(area.AreaPath, area.AreaFileName);
  // The file is opened where DirInAreaPath says, even when only the other
  // place has it: the BBS itself would look there, and a listing that
  // silently took the other copy could show a stale area. Mostly it is
  // there, and the open is the existence test too; only when it does not
  // open are both places tested.
  const Text& dirName = area.DirInAreaPath() ? inAreaPath : inDataPath;
  platform::OpenResult opened;
  if (OpensAsTested(dirName.View())) opened = files.OpenInput(files.Resolve(dirName));
  if (!opened.File) {
    if (!platform::FileExists(files, inDataPath) && !platform::FileExists(files, inAreaPath)) {
      if (++result.SkippedAreas <= kNamedWarnings)
        result.Skipped.push_back(SkippedArea{work.Index, work.Name, inDataPath, inAreaPath});
      return false;
    }
    opened.File = platform::OpenInputOrFail(files, files.Resolve(dirName));
  }
  dir.Open(std::move(opened.File), std::string(dirName.View()));
  work.DirName = dirName;
  work.FileName = area.AreaFileName;
  // One date for the whole area, so that the new-file scan and the entries
  // agree even when the run passes midnight.
  work.Today = support::TodayText(clock.Today());
  return true;
}

// Reads the open .DIR file whole: its records are one state of the file,
// so that a BBS writing the file meanwhile cannot leave the area half old,
// half new.
void ReadDirFile(bbsdata::RecordFile& dir, AreaWork& work) { work.Snapshot = dir.ReadSnapshot(kSnapshotBytes); }

// A file that never held still while it was read.
bool NeverHeldStill(const AreaWork& work) {
  return work.Snapshot.Whole && !work.Snapshot.Settled && !work.Snapshot.Cut;
}

// Counts what the reading of the .DIR file found; whether the area is
// listed. An area whose file never held still is left out, its file closed.
bool AdmitArea(bbsdata::RecordFile& dir, const AreaWork& work, AreaLoopResult& result) {
  if (NeverHeldStill(work)) {
    result.Changed.push_back(
        ChangedArea{work.Index, work.Name, work.DirName, work.Snapshot.Readings, ChangedArea::Outcome::LeftOut});
    dir.Close();
    return false;
  }
  if (work.Snapshot.Moved && work.Snapshot.Settled)
    result.Changed.push_back(
        ChangedArea{work.Index, work.Name, work.DirName, work.Snapshot.Readings, ChangedArea::Outcome::ReadAgain});
  ++result.ListedAreas;
  return true;
}

// The area's section, when it has files to show, into input.Out; reads
// only the .DIR file and VERBOSE.DAT.
void FormatArea(const AreaLoopInput& input, bbsdata::RecordFile& dir, AreaWork& work, SelectionUse& use) {
  dir.Seek(0);
  std::int16_t fileCount = bbsdata::HeaderFileCount(dir.ReadRecord<bbsdata::file_layout::kSize>());
  if (input.Options.NewOnly && !AreaHasNewFile(dir, work.Today, input)) fileCount = 0;
  work.Counters = AreaCounters{};
  if (fileCount > 0) {
    AreaHeading heading;
    heading.Number = work.Index;
    heading.Name = work.Name.View();
    heading.FileName = work.FileName;
    input.Out.AreaBegin(heading);
    work.Counters = ListFiles(dir, fileCount, work.Today, input, use);
    input.Out.AreaEnd(work.Counters);
  }
}

// Counts the area's section in the run's totals and closes its .DIR file.
void FinishArea(const AreaWork& work, bbsdata::RecordFile& dir, AreaLoopResult& result) {
  result.ListedOnlineFiles += work.Counters.OnlineCount;
  result.ListedOfflineFiles += work.Counters.OfflineCount;
  result.ListedBytes += work.Counters.ByteTotal;
  RecordAreaStats(result, work.Name, work.Counters);
  // A file too large to be read whole was read as the records were wanted.
  if (!work.Snapshot.Whole && dir.ChangedSinceOpen())
    result.Changed.push_back(ChangedArea{work.Index, work.Name, work.DirName, 1, ChangedArea::Outcome::MayMix});
  dir.Close();
}

// The area record at `index` and what the selection lists make of it.
struct AreaAtIndex {
  bbsdata::AreaRecord Record;
  Text Name;
  bool Selected = false;
};
AreaAtIndex ReadArea(const AreaLoopInput& input, std::int64_t index, AreaLoopResult& result) {
  AreaAtIndex at;
  input.Uploads.Seek(index);
  at.Record = bbsdata::DecodeAreaRecord(input.Uploads.ReadRecord<bbsdata::AreaRecord::kSize>());
  const AreaSelection selection = SelectArea(static_cast<std::int16_t>(index), at.Record, input.Lists);
  if (selection.ExcludeEntry >= 0) result.Use.Exclude[static_cast<std::size_t>(selection.ExcludeEntry)] = true;
  if (selection.IncludeEntry >= 0) result.Use.Include[static_cast<std::size_t>(selection.IncludeEntry)] = true;
  at.Name = support::StripColorCodes(at.Record.AreaName);
  at.Selected = selection.AreaNotExcluded && selection.AreaIncluded;
  return at;
}

AreaLoopResult ListAreasInTurn(const AreaLoopInput& input, platform::Files& files, platform::Clock& clock) {
  AreaLoopResult result;
  bbsdata::RecordFile dir(bbsdata::file_layout::kSize, kDirBufferBytes);
  // The area number is a signed 16-bit record index, so at most 32768 areas.
  const std::int64_t areas = std::min<std::int64_t>(input.Uploads.RecordCount(), 32768);
  result.Areas = static_cast<std::int32_t>(areas);
  for (std::int64_t index = 0; index < areas; ++index) {
    const AreaAtIndex at = ReadArea(input, index, result);
    input.Out.Progress(AreaProgress{index, areas, at.Name.View()});
    if (!at.Selected) continue;
    ++result.SelectedAreas;
    AreaWork work;
    work.Index = static_cast<std::int16_t>(index);
    work.Name = at.Name;
    if (!OpenArea(input, at.Record, dir, files, clock, result, work)) continue;
    ReadDirFile(dir, work);
    if (!AdmitArea(dir, work, result)) continue;
    FormatArea(input, dir, work, result.Use);
    FinishArea(work, dir, result);
  }
  return result;
}

// The areas side by side. The loop opens each area's .DIR file ahead of
// its turn, in the order of the areas, so that every call on the files and
// the clock comes in the order it would come in turn. The workers read the
// files the loop opened and make the sections as events: a large area's
// into chunks that wait, at most kChunksPerArea of them, for its turn; a
// small area's whole, from its file read into the area's slot and closed
// at once. Small areas go to a worker a run of several at a time. The
// loop hands the areas to the fan-out in their order, each after its
// progress, and a failure of an area's reading or formatting ends the run
// at that area's turn, as it would in turn. So every sink gets the events,
// and the console, the warnings and the exit code are, those of the areas
// in turn, and memory stays bounded however many files the board has.
//
// No wait can close a cycle: the loop waits for the oldest area it has not
// handed on, a worker for a job or for room for a chunk of the area it is
// making, which only the loop frees once that area's turn comes. So the
// oldest area must always be in a job that a worker has taken, or will
// take before any other: jobs go to the workers in the order of their
// areas (HandOver checks it, and AreaWorkersTest runs the boards where a
// job out of order would hold the pass up for ever), and each worker takes
// the oldest job.
class AreaPipeline {
 public:
  static constexpr std::size_t kChunksPerArea = 2;
  // A worker hands on a chunk of a large area's section when it holds this
  // many events (some 50 KB). The pool keeps at most kPoolChunks emptied
  // chunks: as many as can be in flight, in the areas' queues and in the
  // fan-out's batches, so that once the pass is under way no chunk is made
  // or dropped.
  static constexpr std::size_t kChunkEvents = 256;
  static constexpr std::size_t kPoolChunks = 48;
  // The large areas' .DIR files opened ahead and not yet written are at
  // most this much, unless one file alone is more. Each is read whole into
  // the buffer of the worker that makes its section, which the worker
  // keeps for its next area, so that only the chunks of a made section wait
  // for its turn.
  static constexpr std::size_t kReadAheadBytes = 4 * 1024 * 1024;
  // Areas whose .DIR file is smaller (some 450 files) are small: read into
  // their slot, and held there only while their sections wait.
  static constexpr std::size_t kSmallAreaBytes = 64 * 1024;
  // Small areas ahead of the one being handed on, so that the workers have
  // made an area's section well before its turn comes, and the .DIR bytes
  // they may hold in all: a small area's section is some times its file,
  // and it waits whole for its turn.
  static constexpr std::size_t kSmallAreasAhead = 128;
  static constexpr std::size_t kSmallBytesAhead = 512 * 1024;
  // Small areas handed over together: one hand-over, one wake and one
  // report back for the run, not one for each area.
  static constexpr std::size_t kRunAreas = 32;
  // A small area's buffers are kept for the slot's next area up to this size.
  static constexpr std::size_t kKeptBufferBytes = 16 * 1024;

  AreaPipeline(const AreaLoopInput& input, SinkFanOut& sections, platform::Files& files, platform::Clock& clock)
      : input_(input), sections_(sections), files_(files), clock_(clock) {}
  ~AreaPipeline() { Stop(); }

  // Opens a VERBOSE.DAT reader for each worker and starts them; false when
  // one cannot be opened, and the areas are to be listed in turn.
  bool Start(int workers) {
    for (int i = 0; i < workers; ++i) {
      platform::OpenResult opened = files_.OpenInput(files_.Resolve(input_.Verbose.Name()));
      if (!opened.File) return false;
      auto verbose = std::make_unique<bbsdata::RecordFile>(bbsdata::verbose_layout::kSize, 128 * 1024);
      verbose->NeverMap();
      verbose->Open(std::move(opened.File), input_.Verbose.Name());
      verbose_.push_back(std::move(verbose));
    }
    largeAhead_ = static_cast<std::size_t>(workers + 2);
    slots_.resize(largeAhead_ + kSmallAreasAhead);
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
    // Without room for the threads (a tight limit on the address space),
    // the areas are listed in turn.
    try {
      for (int i = 0; i < workers; ++i)
        threads_.push_back(platform::StartWorkerThread([this, i] { Work(*verbose_[static_cast<std::size_t>(i)]); }));
    } catch (const std::system_error&) {
      Stop();
      for (auto& verbose : verbose_) verbose->Close();
      return false;
    }
    return true;
  }

  AreaLoopResult Run() {
    AreaLoopResult result;
    const std::int64_t areas = std::min<std::int64_t>(input_.Uploads.RecordCount(), 32768);
    result.Areas = static_cast<std::int32_t>(areas);
    for (std::int64_t index = 0; index < areas; ++index) {
      if (count_ == slots_.size()) WriteOldest(result, areas);
      Slot& slot = *slots_[(head_ + count_) % slots_.size()];
      slot.Reset();
      const AreaAtIndex at = ReadArea(input_, index, result);
      slot.Work.Index = static_cast<std::int16_t>(index);
      slot.Work.Name = at.Name;
      ++count_;
      if (!at.Selected) continue;
      ++result.SelectedAreas;
      try {
        slot.Listed = OpenArea(input_, at.Record, slot.Dir, files_, clock_, result, slot.Work);
      } catch (...) {
        slot.Failure = std::current_exception();
        break;
      }
      if (!slot.Listed) continue;
      slot.Bytes = static_cast<std::size_t>(slot.Dir.RecordCount()) * bbsdata::file_layout::kSize;
      slot.Small = slot.Bytes < kSmallAreaBytes;
      if (slot.Small) {
        smallAhead_ += slot.Bytes;
        run_.Slots[run_.Count++] = &slot;
        if (run_.Count == kRunAreas) HandOverRun();
        while (smallAhead_ > kSmallBytesAhead && count_ > 1) WriteOldest(result, areas);
        continue;
      }
      readAhead_ += slot.Bytes;
      ++largeInFlight_;
      // The jobs go in the order of their areas, the small areas before
      // this one first: a worker that waits with a large area's chunks for
      // the loop must never hold up an earlier area that no worker took.
      HandOverRun();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The chunks of the large areas come from one pool, made whole at
        // the first and kept to the end: memory that does not come and go
        // with each chunk, the same for a board of 64 such areas and of
        // thousands.
        if (!poolMade_) {
          for (std::size_t i = 0; i < kChunksPerArea * (largeAhead_ + 1); ++i) {
            spare_.emplace_back();
            spare_.back().reserve(kChunkEvents);
          }
          poolMade_ = true;
        }
        Job job;
        job.Slots[0] = &slot;
        job.Count = 1;
        HandOver(job, lock);
      }
      jobReady_.notify_one();
      while ((readAhead_ > kReadAheadBytes || largeInFlight_ > largeAhead_) && count_ > 1) WriteOldest(result, areas);
    }
    while (count_ > 0) WriteOldest(result, areas);
    Stop();
    for (const SelectionUse& use : uses_) {
      for (std::size_t i = 0; i < use.Exclude.size(); ++i) result.Use.Exclude[i] = result.Use.Exclude[i] || use.Exclude[i];
      for (std::size_t i = 0; i < use.Include.size(); ++i) result.Use.Include[i] = result.Use.Include[i] || use.Include[i];
    }
    for (auto& verbose : verbose_) verbose->Close();
    return result;
  }

 private:
  struct Cancelled {};

  struct Slot {
    AreaWork Work;
    bool Listed = false;
    bool Small = false;          // read into the slot, its file closed by the worker
    std::exception_ptr Failure;  // of its opening or reading, for its turn
    std::size_t Bytes = 0;
    bbsdata::RecordFile Dir{bbsdata::file_layout::kSize, kDirBufferBytes};
    // A large area's: shared with the worker, under the mutex.
    std::deque<PassEvents> Chunks;
    bool Formatted = false;
    // A small area's section, which its worker makes alone until Done;
    // for a large area, the chunk its worker is filling.
    PassEvents Section;
    std::atomic<bool> Done{false};
    std::exception_ptr FormatFailure;

    void Reset() {
      Work = AreaWork{};
      Listed = false;
      Small = false;
      Failure = nullptr;
      Bytes = 0;
      Chunks.clear();
      Formatted = false;
      Section.clear();
      Done.store(false, std::memory_order_relaxed);
      FormatFailure = nullptr;
    }
  };

  // A large area, or a run of small ones, for one worker.
  struct Job {
    std::array<Slot*, kRunAreas> Slots{};
    std::size_t Count = 0;
  };

  // The events of a worker's areas, made as values into each area's slot:
  // a small area's section whole, a large area's in chunks handed on as
  // they fill.
  class SectionMaker final : public ListingSink {
   public:
    explicit SectionMaker(AreaPipeline& pipeline) : pipeline_(pipeline) {}
    void Begin(const ListStart&) override {}
    void AreaBegin(const AreaHeading& area) override {
      // A small area's section is its heading, its files and its totals.
      if (slot_->Small) slot_->Section.reserve(static_cast<std::size_t>(slot_->Dir.RecordCount()) + 1);
      Add(area);
    }
    void Entry(const ListedEntry& entry) override { Add(entry); }
    void AreaEnd(const AreaTotals& totals) override { Add(totals); }
    void Statistics(const StatisticsTable&) override {}
    void End() override {}
    // Hands on what a large area's chunk holds.
    void Flush() {
      if (!slot_->Small && !slot_->Section.empty()) pipeline_.PutChunk(*slot_);
    }
    Slot* slot_ = nullptr;

   private:
    template <typename Event>
    void Add(const Event& event) {
      slot_->Section.emplace_back(event);
      if (!slot_->Small && slot_->Section.size() >= kChunkEvents) pipeline_.PutChunk(*slot_);
    }
    AreaPipeline& pipeline_;
  };

  // Queues a job for the workers, under the mutex: the one place jobs are
  // handed on, where the order that keeps the pipeline free of deadlock is
  // checked. A job out of the order of its areas is a fault of the loop.
  void HandOver(const Job& job, const std::unique_lock<std::mutex>& lock) {
    (void)lock;
    const std::int16_t first = job.Slots[0]->Work.Index;
    if (first <= lastHanded_) throw std::logic_error("area " + std::to_string(first) + " handed to the workers after area " +
                                                     std::to_string(lastHanded_));
    lastHanded_ = job.Slots[job.Count - 1]->Work.Index;
    jobs_.push_back(job);
  }

  void HandOverRun() {
    if (run_.Count == 0) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      HandOver(run_, lock);
    }
    run_ = Job{};
    jobReady_.notify_one();
  }

  // Hands the chunk a worker filled for a large area to the area, and
  // gives the worker an empty one.
  void PutChunk(Slot& slot) {
    PassEvents chunk = TakeSpare();
    chunk.swap(slot.Section);
    slot.Section.reserve(kChunkEvents);
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return cancelled_ || slot.Chunks.size() < kChunksPerArea; });
    if (cancelled_) throw Cancelled{};
    slot.Chunks.push_back(std::move(chunk));
    lock.unlock();
    written_.notify_one();
  }

  // Keeps an emptied chunk in the pool, under the mutex, while the pool
  // has fewer than it was made with.
  void GiveBack(PassEvents&& chunk) {
    if (chunk.capacity() >= kChunkEvents && spare_.size() < kPoolChunks) {
      chunk.clear();
      spare_.push_back(std::move(chunk));
    }
  }

  PassEvents TakeSpare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return {};
    PassEvents chunk = std::move(spare_.back());
    spare_.pop_back();
    return chunk;
  }

  // Makes the events of one area of a job into its slot; false when it
  // failed, and the run ends at that area.
  // A large area's file is read into `records`, the worker's own buffer,
  // which it keeps from one area to the next.
  bool FormatJobArea(Slot& slot, SectionMaker& out, const AreaLoopInput& local, SelectionUse& use,
                     std::vector<std::uint8_t>& records) {
    out.slot_ = &slot;
    std::exception_ptr failure;
    try {
      if (slot.Small) {
        // Read into the slot's own buffer, and closed here.
        ReadDirFile(slot.Dir, slot.Work);
        slot.Dir.CloseKeepingSnapshot();
      } else {
        slot.Dir.GiveBuffer(std::move(records));
        ReadDirFile(slot.Dir, slot.Work);
        slot.Section = TakeSpare();
        slot.Section.reserve(kChunkEvents);
      }
      if (!NeverHeldStill(slot.Work)) FormatArea(local, slot.Dir, slot.Work, use);
      out.Flush();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (slot.Small) {
      slot.FormatFailure = failure;
      slot.Done.store(true, std::memory_order_release);
    } else {
      // A large area's records are not read again: only the chunks of its
      // section wait for its turn, not its file as well.
      records = slot.Dir.TakeBuffer();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The emptied chunk goes back to the pool, not to wait in the slot.
        GiveBack(std::move(slot.Section));
        slot.Section = PassEvents();
        slot.Formatted = true;
        slot.FormatFailure = failure;
      }
      written_.notify_one();
    }
    return !failure;
  }

  void Work(bbsdata::RecordFile& verbose) {
    SectionMaker out(*this);
    SelectionUse use;
    AreaLoopInput local{input_.DataPath, input_.Uploads, verbose, input_.Options, input_.Lists, input_.Dates, out,
                        input_.IsoYear};
    std::vector<std::uint8_t> records;
    bool failed = false;
    while (!failed) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        jobReady_.wait(lock, [&] { return cancelled_ || !jobs_.empty(); });
        if (cancelled_) break;
        job = jobs_.front();
        jobs_.pop_front();
      }
      // The slots of a run may be written and used again once Done.
      const bool smallRun = job.Slots[0]->Small;
      try {
        // The run ends at an area that failed.
        for (std::size_t i = 0; i < job.Count && !failed; ++i)
          failed = !FormatJobArea(*job.Slots[i], out, local, use, records);
      } catch (const Cancelled&) {
        break;
      }
      // The loop may be waiting for a small area of the run: the lock
      // orders its test of Done against this wake.
      if (smallRun) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        written_.notify_one();
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    uses_.push_back(use);
  }

  // The oldest area's turn: its progress line, its section, its totals.
  void WriteOldest(AreaLoopResult& result, std::int64_t areas) {
    Slot& slot = *slots_[head_];
    head_ = (head_ + 1) % slots_.size();
    --count_;
    input_.Out.Progress(AreaProgress{slot.Work.Index, areas, slot.Work.Name.View()});
    if (slot.Failure) std::rethrow_exception(slot.Failure);
    if (!slot.Listed) return;
    if (slot.Small) WriteSmall(slot);
    else WriteLarge(slot);
    if (slot.FormatFailure) std::rethrow_exception(slot.FormatFailure);
    if (AdmitArea(slot.Dir, slot.Work, result)) FinishArea(slot.Work, slot.Dir, result);
    if (!slot.Small || slot.Bytes > kKeptBufferBytes) slot.Dir.ReleaseBuffer();
  }

  void WriteSmall(Slot& slot) {
    if (!slot.Done.load(std::memory_order_acquire)) {
      // Its run may still be the loop's own, not yet handed over.
      HandOverRun();
      std::unique_lock<std::mutex> lock(mutex_);
      written_.wait(lock, [&] { return slot.Done.load(std::memory_order_acquire); });
    }
    smallAhead_ -= slot.Bytes;
    if (slot.FormatFailure) {
      slot.Section.clear();
      return;
    }
    // The section goes on as it is; the slot takes back an emptied one
    // small enough to be kept for its next area.
    if (!slot.Section.empty()) sections_.Sections(std::move(slot.Section));
    slot.Section = sections_.Spare();
    if (slot.Section.capacity() * sizeof(PassEvent) > kKeptBufferBytes) slot.Section = PassEvents();
  }

  void WriteLarge(Slot& slot) {
    for (;;) {
      PassEvents chunk;
      bool wasFull = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        written_.wait(lock, [&] { return !slot.Chunks.empty() || slot.Formatted; });
        if (slot.Chunks.empty()) break;
        wasFull = slot.Chunks.size() == kChunksPerArea;
        chunk = std::move(slot.Chunks.front());
        slot.Chunks.pop_front();
      }
      if (wasFull) room_.notify_all();
      sections_.Sections(std::move(chunk));
      // The pool gets back a vector the sinks are done with.
      PassEvents emptied = sections_.Spare();
      std::lock_guard<std::mutex> lock(mutex_);
      GiveBack(std::move(emptied));
    }
    readAhead_ -= slot.Bytes;
    --largeInFlight_;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    jobReady_.notify_all();
    room_.notify_all();
    written_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const AreaLoopInput& input_;
  SinkFanOut& sections_;
  platform::Files& files_;
  platform::Clock& clock_;
  std::vector<std::unique_ptr<bbsdata::RecordFile>> verbose_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t readAhead_ = 0;      // of the large areas in flight
  std::size_t smallAhead_ = 0;     // of the small areas in flight
  std::size_t largeAhead_ = 0;     // large areas in flight at most
  std::size_t largeInFlight_ = 0;  // opened and not yet written
  Job run_;                        // small areas not yet handed over
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable jobReady_;  // a job for the workers, or the end
  std::condition_variable room_;      // room for a chunk of a full area
  std::condition_variable written_;   // a chunk or the end of an area, for the loop
  std::deque<Job> jobs_;
  std::vector<PassEvents> spare_;
  bool poolMade_ = false;
  std::vector<SelectionUse> uses_;
  std::int32_t lastHanded_ = -1;  // the last area of the last job handed on
  bool cancelled_ = false;
};


}  // namespace

bool ListFile(const bbsdata::FileRecordView& file, std::string_view today, const AreaLoopInput& input,
              AreaCounters& counters, SelectionUse* use) {
  const ListOptions& options = input.Options;
  const bool isNew = IsNewFile(file.UploadDate(), today, options.NewDays, input.Dates);
  const FileVerdict verdict = FilterFile(file, options, input.Lists, isNew);
  if (verdict != FileVerdict::Listed) {
    if (verdict == FileVerdict::Excluded && use != nullptr)
      use->Exclude[static_cast<std::size_t>(ExcludeEntryFor(input.Lists, file.FileName()))] = true;
    return false;
  }

  const auto extended = ExtendedLines(file, input.Verbose);
  ListedEntry entry;
  MakeListedEntry(file, isNew ? FileAge::New : FileAge::Old, extended, options, entry);
  if (input.IsoYear != 0) entry.IsoUploadDate = IsoDate(entry.UploadDate, input.Dates, input.IsoYear);
  input.Out.Entry(entry);

  if (entry.Offline) {
    ++counters.OfflineCount;
  } else {
    ++counters.OnlineCount;
    counters.ByteTotal += entry.Size;
  }
  return true;
}

AreaLoopResult ListAreas(const AreaLoopInput& input, platform::Files& files, platform::Clock& clock,
                         const AreaWorkers* workers) {
  if (workers != nullptr && workers->Count > 0 && workers->Sections != nullptr) {
    AreaPipeline pipeline(input, *workers->Sections, files, clock);
    if (pipeline.Start(workers->Count)) return pipeline.Run();
  }
  return ListAreasInTurn(input, files, clock);
}

}  // namespace listing
