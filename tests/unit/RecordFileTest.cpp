// The buffered reader of fixed-size record files, over files held in memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "bbsdata/RecordFile.h"
#include "platform/Platform.h"
#include "platform/posix/PosixPlatform.h"
#include "support/IoFailure.h"

namespace bbsdata {
namespace {

using testing_support::MemoryFile;

// `count` records of `size` bytes; every byte of record n is n + 1 (mod 256),
// so a record read from the wrong place shows at once.
std::string Records(std::size_t count, std::size_t size, std::size_t extra = 0) {
  std::string bytes;
  for (std::size_t n = 0; n < count; ++n) bytes.append(size, static_cast<char>(n + 1));
  bytes.append(extra, '\xEE');
  return bytes;
}

// The record number a record read back stands for, or -1 when its bytes
// are not all alike.
int RecordNumber(std::span<const std::uint8_t> record) {
  for (std::uint8_t b : record)
    if (b != record[0]) return -1;
  return record[0] - 1;
}

// Runs `body` and expects the read failure (100) it throws.
template <typename Body>
void ExpectReadPastEnd(Body body, const std::string& name) {
  try {
    body();
    ADD_FAILURE() << "no IoFailure";
  } catch (const support::IoFailure& e) {
    EXPECT_EQ(support::kReadFailure, e.Code());
    EXPECT_EQ("reading", e.Operation());
    EXPECT_EQ(name, e.FileName());
    EXPECT_EQ("I/O error 100 reading " + name + " (read past end of file).", std::string(e.what()));
  }
}

TEST(RecordFileTest, CountsOnlyWholeRecords) {
  struct Case {
    std::size_t bytes;
    std::int64_t records;
  };
  for (const Case c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{10, 2}, Case{53, 10}}) {
    RecordFile f(5, 64);
    f.Open(std::make_unique<MemoryFile>(std::string(c.bytes, '\x01')), "ODD.DAT");
    EXPECT_EQ(c.records, f.RecordCount()) << c.bytes << " bytes";
    EXPECT_EQ(c.records == 0, f.Eof()) << c.bytes << " bytes";
  }
}

TEST(RecordFileTest, SeekReadAndEof) {
  RecordFile f(7, 7 * 4);
  f.Open(std::make_unique<MemoryFile>(Records(5, 7, 3)), "AREA.DIR");
  EXPECT_EQ("AREA.DIR", f.Name());
  ASSERT_EQ(5, f.RecordCount());
  for (int n = 0; n < 5; ++n) {
    EXPECT_FALSE(f.Eof());
    const auto record = f.Read();
    EXPECT_EQ(7u, record.size());
    EXPECT_EQ(n, RecordNumber(record));
  }
  EXPECT_TRUE(f.Eof());

  f.Seek(2);
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(2, RecordNumber(f.ReadRecord<7>()));
  f.Seek(4);
  EXPECT_EQ(4, RecordNumber(f.Read()));
  EXPECT_TRUE(f.Eof());
  f.Seek(0);
  EXPECT_EQ(0, RecordNumber(f.Read()));
  f.Seek(-1);
  EXPECT_TRUE(f.Eof());
  f.Seek(5);
  EXPECT_TRUE(f.Eof());
}

TEST(RecordFileTest, ReadWithNoWholeRecordIsAReadFailure) {
  RecordFile f(7, 64);
  f.Open(std::make_unique<MemoryFile>(Records(2, 7, 6)), "VERBOSE.DAT");
  f.Seek(2);  // only the six trailing bytes lie there
  ExpectReadPastEnd([&] { f.Read(); }, "VERBOSE.DAT");
  f.Seek(-1);
  ExpectReadPastEnd([&] { f.Read(); }, "VERBOSE.DAT");
  f.Seek(1000);
  ExpectReadPastEnd([&] { f.Read(); }, "VERBOSE.DAT");
  // The reader is still usable after the failure.
  f.Seek(1);
  EXPECT_EQ(1, RecordNumber(f.Read()));
}

TEST(RecordFileTest, TruncatedAtEveryLength) {
  const std::size_t size = 6;
  const std::string whole = Records(5, size);
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    RecordFile f(size, 2 * size);
    f.Open(std::make_unique<MemoryFile>(whole.substr(0, length)), "CUT.DIR");
    const auto expected = static_cast<int>(length / size);
    EXPECT_EQ(expected, f.RecordCount());
    int n = 0;
    while (!f.Eof()) EXPECT_EQ(n++, RecordNumber(f.Read()));
    EXPECT_EQ(expected, n);
    ExpectReadPastEnd([&] { f.Read(); }, "CUT.DIR");
  }
}

TEST(RecordFileTest, FileThatShrankAfterOpeningIsAReadFailure) {
  // The host said 5 records when the file was opened; 2 are left.
  RecordFile f(4, 4 * 8);
  f.Open(std::make_unique<MemoryFile>(MemoryFile(Records(2, 4)).ReportSize(20)), "GONE.DIR");
  EXPECT_EQ(5, f.RecordCount());
  EXPECT_EQ(0, RecordNumber(f.Read()));
  EXPECT_EQ(1, RecordNumber(f.Read()));
  ExpectReadPastEnd([&] { f.Read(); }, "GONE.DIR");
  f.Seek(4);
  ExpectReadPastEnd([&] { f.Read(); }, "GONE.DIR");
  f.Seek(0);
  EXPECT_EQ(0, RecordNumber(f.Read()));
}

TEST(RecordFileTest, BufferRefillsAcrossItsEdgesAndWhenSeekingBack) {
  // A buffer of 4 records over 23 records; 30 bytes are rounded down to 4
  // whole records of 7.
  const std::size_t size = 7;
  int reads = 0;
  RecordFile f(size, 30);
  f.Open(std::make_unique<MemoryFile>(MemoryFile(Records(23, size, 2)).Count(&reads, nullptr)), "BIG.DAT");
  ASSERT_EQ(23, f.RecordCount());

  for (int n = 0; n < 23; ++n) EXPECT_EQ(n, RecordNumber(f.Read())) << "record " << n;
  EXPECT_EQ(6, reads);  // 23 records in windows of 4

  // Back and forth across window edges, and single steps back, as the
  // listing does when it reads one extended description before another.
  const int order[] = {22, 0, 3, 4, 3, 8, 7, 6, 5, 4, 12, 11, 19, 20, 21, 22, 1, 0, 17, 16, 15, 14, 13, 2};
  for (int n : order) {
    f.Seek(n);
    EXPECT_EQ(n, RecordNumber(f.Read())) << "record " << n;
  }

  // A buffer smaller than one record still holds one.
  RecordFile tiny(size, 1);
  tiny.Open(std::make_unique<MemoryFile>(Records(3, size)), "TINY.DAT");
  for (int n : {2, 0, 1, 1, 0, 2}) {
    tiny.Seek(n);
    EXPECT_EQ(n, RecordNumber(tiny.Read())) << "record " << n;
  }
}

TEST(RecordFileTest, ReopenStartsAfresh) {
  RecordFile f(5, 5 * 10);
  f.Open(std::make_unique<MemoryFile>(Records(8, 5)), "ONE.DIR");
  f.Seek(3);
  EXPECT_EQ(3, RecordNumber(f.Read()));
  f.Close();
  EXPECT_FALSE(f.IsOpen());

  // The second file holds different bytes at the same records: nothing of
  // the first may be served from the buffer.
  const std::string other(3 * 5, '\x40');
  f.Open(std::make_unique<MemoryFile>(other), "TWO.DIR");
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(3, f.RecordCount());
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(0x3F, RecordNumber(f.Read()));
  f.Seek(2);
  EXPECT_EQ(0x3F, RecordNumber(f.Read()));
  EXPECT_TRUE(f.Eof());
}

TEST(RecordFileTest, CloseFailureOfTheHostIsPassedOn) {
  RecordFile f(5, 50);
  f.Open(std::make_unique<MemoryFile>(MemoryFile(Records(1, 5)).FailClose(5)), "MEM.DAT");
  try {
    f.Close();
    ADD_FAILURE() << "no IoFailure";
  } catch (const support::IoFailure& e) {
    EXPECT_EQ(5, e.Code());
    EXPECT_EQ("I/O error 5 closing MEM.DAT.", std::string(e.what()));
  }
  EXPECT_FALSE(f.IsOpen());
  f.Close();  // closing again does nothing
}

// A host file of `count` records of `size` bytes, each beginning with its
// number as 4 bytes, removed at the end. Opened through the host layer, it
// is read through mapped windows.
class HostRecords {
 public:
  HostRecords(std::size_t count, std::size_t size) : size_(size) {
    char name[] = "/tmp/qvrecordsXXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    std::vector<std::uint8_t> bytes(count * size, 0x20);
    for (std::size_t n = 0; n < count; ++n)
      for (std::size_t b = 0; b < 4; ++b) bytes[n * size + b] = static_cast<std::uint8_t>(n >> (8 * b));
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) throw std::runtime_error("write failed");
  }
  ~HostRecords() { ::unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }
  void Open(RecordFile& records) {
    platform::OpenResult opened = host_.OpenInput(host_.Resolve(path_));
    ASSERT_NE(nullptr, opened.File) << opened.Error;
    records.Open(std::move(opened.File), "C:\\BBS\\VERBOSE.DAT");
  }
  void CutTo(std::size_t records) const { ASSERT_EQ(0, ::truncate(path_.c_str(), static_cast<off_t>(records * size_))); }
  static std::int64_t Number(std::span<const std::uint8_t> record) {
    std::uint32_t n = 0;
    for (std::size_t b = 0; b < 4; ++b) n |= static_cast<std::uint32_t>(record[b]) << (8 * b);
    return n;
  }

 private:
  std::string path_;
  std::size_t size_;
  platform::PosixPlatform host_;
};

// 20,000 records of 146 bytes are nearly three windows, and records lie
// across the edges of each.
TEST(RecordFileTest, MappedWindowsServeEveryRecordForwardsAndBack) {
  HostRecords file(20000, 146);
  RecordFile f(146, 146 * 4);
  file.Open(f);
  ASSERT_EQ(20000, f.RecordCount());
  for (std::int64_t n = 0; n < 20000; ++n) ASSERT_EQ(n, HostRecords::Number(f.Read())) << "record " << n;
  for (std::int64_t n : {19999, 0, 7181, 7182, 7181, 7180, 14362, 14363, 3, 19998, 7183, 1}) {
    f.Seek(n);
    EXPECT_EQ(n, HostRecords::Number(f.Read())) << "record " << n;
  }
  f.Close();
}

// The size is checked before each window: what is gone is a read past the
// end, and what is left can still be read.
TEST(RecordFileTest, MappedFileThatShrankIsAReadFailureAtTheNextWindow) {
  HostRecords file(20000, 146);
  RecordFile f(146, 146 * 4);
  file.Open(f);
  EXPECT_EQ(0, HostRecords::Number(f.Read()));
  file.CutTo(9000);
  f.Seek(12000);
  ExpectReadPastEnd([&] { f.Read(); }, "C:\\BBS\\VERBOSE.DAT");
  f.Seek(8999);
  EXPECT_EQ(8999, HostRecords::Number(f.Read()));
  ExpectReadPastEnd([&] { f.Read(); }, "C:\\BBS\\VERBOSE.DAT");
  EXPECT_EQ(20000, f.RecordCount());
}

// A file that shrinks under a window already mapped faults at the next
// access; the run ends there as it does for a read past the end (the
// report is on standard output, so only the exit code is seen here).
TEST(RecordFileDeathTest, MappedWindowOfAFileThatShrankEndsTheRunWith100) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Read by the thread of the run, and by a worker of the area loop, whose
  // mask leaves the fault to the same handler.
  for (const bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "on a worker" : "in turn");
    EXPECT_EXIT(
        {
          // As in main: the guard takes the fault of a window past the end.
          const platform::AbruptEndGuard abruptEnd;
          HostRecords file(5000, 146);
          RecordFile f(146, 146 * 4);
          file.Open(f);
          EXPECT_EQ(0, HostRecords::Number(f.Read()));
          file.CutTo(0);
          f.Seek(4000);
          std::int64_t number = 0;
          if (onWorker) platform::StartWorkerThread([&] { number = HostRecords::Number(f.Read()); }).join();
          else number = HostRecords::Number(f.Read());
          std::exit(static_cast<int>(number & 1));
        },
        testing::ExitedWithCode(100), "read past end of file");
  }
}

TEST(RecordFileDeathTest, AnEndingSignalSentFromAWorkerStillRemovesTheTemporaryFiles) {
  // The workers hold the signals that others send, so the thread of the
  // run takes it: the temporary files go, and the run ends by the signal.
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's runtime loses a signal that a thread holding it sends to its own process";
#endif
  GTEST_FLAG_SET(death_test_style, "fast");
  char folder[] = "/tmp/qvsignalXXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(folder));
  EXPECT_EXIT(
      {
        const platform::AbruptEndGuard abruptEnd;
        std::string path = std::string(folder) + "/LIST.XXXXXX";
        int slot = -1;
        if (platform::CreateTemporaryFile(path, slot) < 0) std::exit(3);
        platform::StartWorkerThread([] { ::kill(::getpid(), SIGTERM); }).join();
        // Only if no thread took it: SIGALRM ends the run instead.
        ::alarm(10);
        sigset_t none;
        sigemptyset(&none);
        for (;;) ::sigsuspend(&none);
      },
      testing::KilledBySignal(SIGTERM), "");
  // Nothing is left in the folder.
  EXPECT_EQ(0, ::rmdir(folder)) << folder << " is not empty";
}

TEST(RecordFileTest, ASnapshotReadsTheFileWholeWithOneRead) {
  struct Case {
    const char* what;
    std::size_t limit;
    bool whole;
  };
  for (const Case c : {Case{"under the limit", 1024, true}, Case{"at the limit", 7 * 30 + 3, true},
                       Case{"over the limit", 7 * 30, false}}) {
    SCOPED_TRACE(c.what);
    int reads = 0;
    RecordFile f(7, 7 * 4);
    auto file = std::make_unique<MemoryFile>(Records(30, 7, 3));
    file->Count(&reads, nullptr);
    f.Open(std::move(file), "AREA.DIR");
    const RecordFile::Snapshot snapshot = f.ReadSnapshot(c.limit);
    EXPECT_EQ(c.whole, snapshot.Whole);
    EXPECT_EQ(c.whole, snapshot.Settled);
    EXPECT_FALSE(snapshot.Moved);
    EXPECT_EQ(c.whole ? 1 : 0, snapshot.Readings);
    ASSERT_EQ(30, f.RecordCount());
    for (int n : {0, 29, 3, 17}) {
      f.Seek(n);
      EXPECT_EQ(n, RecordNumber(f.Read()));
    }
    // Read whole, the records ask the host for nothing more; otherwise they
    // come in windows.
    if (c.whole) EXPECT_EQ(1, reads);
    else EXPECT_GT(reads, 1);
    f.Seek(30);
    ExpectReadPastEnd([&] { f.Read(); }, "AREA.DIR");
  }
}

TEST(RecordFileTest, ASnapshotOfAFileCutSinceItWasOpenedIsReadAgainAndStaysShort) {
  int reads = 0;
  RecordFile f(7, 7 * 4);
  auto file = std::make_unique<MemoryFile>(Records(6, 7));
  file->ReportSize(7 * 10).Count(&reads, nullptr);
  f.Open(std::move(file), "CUT.DIR");
  const RecordFile::Snapshot snapshot = f.ReadSnapshot(1024);
  EXPECT_TRUE(snapshot.Whole);
  EXPECT_TRUE(snapshot.Moved);
  EXPECT_TRUE(snapshot.Cut);
  EXPECT_FALSE(snapshot.Settled);
  EXPECT_EQ(RecordFile::kSnapshotReadings, snapshot.Readings);
  EXPECT_EQ(RecordFile::kSnapshotReadings, reads);
  // What is there is read; what the size promised and the file lost ends
  // the run as a read past its end.
  f.Seek(5);
  EXPECT_EQ(5, RecordNumber(f.Read()));
  ExpectReadPastEnd([&] { f.Read(); }, "CUT.DIR");
}

}  // namespace
}  // namespace bbsdata
