#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace bbsdata {

/// A file of fixed-size records read in windows: record n begins at byte n
/// times the record size, and bytes after the last whole record are no
/// record. Seeking and reading is the interface; the window decides when the
/// host is asked. The window is a mapping of the file where the host can map
/// it and otherwise a buffer the records are read into, allocated only then.
/// One reader serves one file at a time and keeps its buffer across Open
/// calls, so listing area after area allocates nothing.
class RecordFile {
 public:
  /// The size of a mapped window.
  static constexpr std::size_t kMapWindow = 1024 * 1024;

  /// `bufferBytes` is the size of the read buffer, rounded to whole
  /// records, at least one.
  RecordFile(std::size_t recordSize, std::size_t bufferBytes);

  /// Reads every file through the buffer, never mapped: for a reader on a
  /// thread of its own, whose read past the end of a file that shrank must
  /// come as a failure it can hand on rather than as a fault.
  void NeverMap() { mappable_ = false; }

  /// Takes over an opened file; `name` is used in failure reports.
  void Open(std::unique_ptr<platform::InputFile> file, std::string name);
  bool IsOpen() const { return file_ != nullptr; }

  /// The number of whole records in the file.
  std::int64_t RecordCount() const { return count_; }
  /// The next Read returns record `index` (from 0).
  void Seek(std::int64_t index) { pos_ = index; }
  /// True when no whole record is left at the current position.
  bool Eof() const { return pos_ < 0 || pos_ >= count_; }
  /// The record at the current position, valid until the next Read; the
  /// position moves on by one. A read with no whole record there is a fatal
  /// read failure (100).
  std::span<const std::uint8_t> Read() {
    // The record in the window is the case of nearly every read, so it is inline.
    if (Eof()) ReadPastEnd();
    const std::uint64_t offset = static_cast<std::uint64_t>(pos_) * recordSize_;
    if (offset < windowStart_ || offset + recordSize_ > windowEnd_) Fill(offset);
    ++pos_;
    return {data_ + (offset - windowStart_), recordSize_};
  }
  /// Reads a whole record of known size.
  template <std::size_t N>
  std::span<const std::uint8_t, N> ReadRecord() {
    return Read().first<N>();
  }
  /// What ReadSnapshot found.
  struct Snapshot {
    /// Whether the file was read whole; false for a file over the limit,
    /// which is read in windows as the records are wanted.
    bool Whole = false;
    /// How many times it was read.
    int Readings = 0;
    /// Whether its size or change time moved, or a reading came short, at
    /// any of the readings.
    bool Moved = false;
    /// Whether the last reading came short of the size the file had.
    bool Cut = false;
    /// Whether the last reading is one state of the file: nothing moved
    /// while it was read. False when all kSnapshotReadings readings moved.
    bool Settled = false;
  };
  /// How many times ReadSnapshot reads a file that keeps changing.
  static constexpr int kSnapshotReadings = 4;
  /// Hosts keep change times to the clock tick, so a write in the tick of
  /// the change before it leaves the time as it was. A reading that begins
  /// this soon after the file's last change is therefore made again once
  /// the change is this old; the bytes are the same when nothing moved.
  static constexpr std::int64_t kSettledNs = 50'000'000;
  /// The grain taken for a change time in even whole seconds: FAT keeps
  /// times to two seconds (ext4 with small inodes and ext3 to one, which an
  /// odd second shows). There a rewrite at the same size leaves the stamp
  /// as it was for up to a grain, so a reading that begins within the grain
  /// of the last change is made again once the grain has passed; only
  /// a file changed that recently waits.
  static constexpr std::int64_t kCoarseGrainNs = 2'000'000'000;

  /// Reads the whole open file, when it holds at most `maxBytes` bytes,
  /// with one read, so that its records are one state of the file. When
  /// the file's size or change time moved while it was read, or the read
  /// came short, or when it changed too recently for its clock's grain to
  /// tell, the file is read again, a little later, up to
  /// kSnapshotReadings times in all. The record count is that of the last
  /// reading; records it did not get are read past the end of the file.
  Snapshot ReadSnapshot(std::size_t maxBytes);
  /// Whether the file's size or change time now differ from when it was
  /// opened; false where the host keeps no such times.
  bool ChangedSinceOpen();
  /// Closes the file; a failure of the host is fatal.
  void Close();
  /// Closes the file but keeps what a whole reading (ReadSnapshot) gave, so
  /// that its records can still be read once the file is let go.
  void CloseKeepingSnapshot();
  /// Lets go of the read buffer, so that a reader that read a large file
  /// holds no memory for it once its records are read; what was read there
  /// is gone with it.
  void ReleaseBuffer() {
    ForgetWindow();
    std::vector<std::uint8_t>().swap(buffer_);
  }
  /// The read buffer, taken away as ReleaseBuffer lets go of it, and one
  /// to read into from now on: a reader of many files in turn keeps one
  /// buffer for all of them.
  std::vector<std::uint8_t> TakeBuffer() {
    ForgetWindow();
    return std::move(buffer_);
  }
  void GiveBuffer(std::vector<std::uint8_t> buffer) { buffer_ = std::move(buffer); }
  const std::string& Name() const { return name_; }

 private:
  void Fill(std::uint64_t offset);
  void ForgetWindow();
  [[noreturn]] void ReadPastEnd() const;

  std::size_t recordSize_;
  std::size_t bufferBytes_;
  std::vector<std::uint8_t> buffer_;  // empty until a file cannot be mapped
  std::unique_ptr<platform::InputFile> file_;
  std::string name_;
  std::int64_t count_ = 0;
  std::int64_t pos_ = 0;
  bool mappable_ = true;  // false for a reader that never maps
  bool mapping_ = true;   // false once the open file turned out not to map
  bool whole_ = false;   // the window holds all the file gave at its last reading
  // Bytes windowStart_ .. windowEnd_ - 1 of the file are at data_.
  const std::uint8_t* data_ = nullptr;
  std::uint64_t windowStart_ = 0;
  std::uint64_t windowEnd_ = 0;
};

}  // namespace bbsdata
