// The list's writer, whose full buffers a thread of its own may write while
// the next one fills: the file gets the same bytes in the same order as
// from a writer that writes them itself, and a failure of the file comes
// out of the writer, not lost on the other thread.
#include "listing/ListWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "MemoryFiles.h"
#include "support/IoFailure.h"

namespace listing {
namespace {

using testing_support::MemoryOutputFile;
using WriteOn = ListWriter::WriteOn;

// Lines of every length up to twice the buffer, single characters, and
// text built in the buffer itself.
void WriteLines(ListWriter& list) {
  for (int i = 0; i < 3000; ++i) {
    list.Line(std::string(static_cast<std::size_t>(i % 150), static_cast<char>('a' + i % 26)));
    list.Put('#');
    char* at = list.Reserve(8);
    for (int k = 0; k < 8; ++k) *at++ = static_cast<char>('0' + k);
    list.Commit(at);
  }
}

TEST(ListWriterTest, AThreadOfItsOwnWritesTheSameBytes) {
  std::string own, caller;
  {
    MemoryOutputFile file(caller);
    ListWriter list(file, 64);
    WriteLines(list);
    list.Flush();
  }
  MemoryOutputFile file(own);
  ListWriter list(file, 64, WriteOn::OwnThread);
  WriteLines(list);
  list.Flush();
  EXPECT_GT(own.size(), 200000u);
  EXPECT_EQ(caller, own);
  EXPECT_EQ(own.size(), list.BytesWritten());
}

// A file that is full after `room` bytes.
class FullFile final : public platform::OutputFile {
 public:
  explicit FullFile(std::size_t room) : room_(room) {}
  void Write(std::span<const char> bytes) override {
    if (bytes.size() > room_) throw support::IoFailure(101, "writing", "FILES.TXT", "No space left on device");
    room_ -= bytes.size();
  }
  platform::OutputProblem Finish() override { return std::nullopt; }

 private:
  std::size_t room_;
};

TEST(ListWriterTest, AFailureOfTheFileComesOutOfTheWriter) {
  for (const WriteOn where : {WriteOn::Caller, WriteOn::OwnThread}) {
    SCOPED_TRACE(where == WriteOn::OwnThread ? "a thread of its own" : "the caller");
    FullFile file(5000);
    ListWriter list(file, 64, where);
    try {
      WriteLines(list);
      list.Flush();
      ADD_FAILURE() << "the list was written whole";
    } catch (const support::IoFailure& e) {
      EXPECT_EQ("I/O error 101 writing FILES.TXT (No space left on device).", std::string(e.what()));
    }
  }
}

}  // namespace
}  // namespace listing
