// The renderings each on a thread of its own: every sink gets the events of
// the pass as the fan-out hands them, in order and whole, however many
// batches they fill; a sink's failure ends the pass.
#include "listing/SinkThreads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/IoFailure.h"

namespace listing {
namespace {

// Writes down every event as text, with every field of an entry and its
// description; fails at entry `failAt` when it is 0 or more.
class RecordingSink final : public ListingSink {
 public:
  // The default of -1 can't equal the entry counter, which starts at 0 and goes up, so such a sink
  // does not fail.
  explicit RecordingSink(int failAt = -1) : failAt_(failAt) {}
  std::string Seen;

  void Begin(const ListStart& start) override {
    Seen += "begin " + std::string(start.Options.Title.View()) + " " + std::to_string(start.HeaderLines.size()) + "\n";
  }
  void AreaBegin(const AreaHeading& area) override {
    Seen += "area " + std::to_string(area.Number) + " " + std::string(area.Name) + " " + std::string(area.FileName) + "\n";
  }
  void Entry(const ListedEntry& e) override {
    // The counter runs on across areas, so `failAt` is a zero-based position in the whole pass.
    // The throw comes before anything is written for that entry.
    if (entries_++ == failAt_) throw support::IoFailure(101, "writing", "PAGE.HTM", "No space left on device");
    Seen += std::string(e.FileName) + "|" + std::string(e.UploadDate) + "|" + std::string(e.IsoUploadDate) + "|" +
            std::string(e.Uploader) + "|" +
            std::to_string(e.Size) + "|" + std::to_string(e.Downloads) + "|" + std::to_string(e.Offline) +
            std::to_string(e.IsNew) + std::to_string(e.DownloadsLine) + std::to_string(e.UploaderLine);
    // Writes all kDescLines lines, numbered from 1, even when they are empty, so a line that is
    // lost or moved changes the text.
    for (std::size_t line = 1; line <= kDescLines; ++line) Seen += "|" + e.Description->Line(line);
    Seen += "\n";
  }
  void AreaEnd(const AreaTotals& t) override {
    Seen += "end " + std::to_string(t.OnlineCount) + " " + std::to_string(t.OfflineCount) + " " +
            std::to_string(t.ByteTotal) + "\n";
  }
  void Statistics(const StatisticsTable& table) override {
    Seen += "statistics";
    for (const StatisticsRow& row : table.Rows) Seen += " " + std::string(row.Name) + ":" + std::to_string(row.FileCount);
    Seen += " " + std::to_string(table.ByteTotal) + "\n";
  }
  void End() override { Seen += "the end\n"; }

 private:
  int failAt_;
  int entries_ = 0;
};

// A pass of three areas, 1,500 files in all, to `out`.
void Pass(ListingSink& out) {
  ListOptions options;
  options.Title = "Night files";
  const std::vector<std::string> header = {"Welcome", "to the board"};
  out.Begin(ListStart{options, header});
  std::vector<std::string> names;
  for (int area = 0; area < 3; ++area) {
    const std::string name = "Area number " + std::to_string(area);
    // The file name is a temporary that is gone once AreaBegin returns, so a sink that handles the
    // event later needs its own copy.
    out.AreaBegin(AreaHeading{area * 7, name, "AREA" + std::to_string(area)});
    for (int file = 0; file < 500; ++file) {
      const std::string fileName = "F" + std::to_string(area) + "_" + std::to_string(file) + ".ZIP";
      const std::string uploader = file % 3 == 0 ? "" : "Uploader " + std::to_string(file);
      const std::string description = "A file with a description of some length, number " + std::to_string(file);
      const std::string_view extended[] = {"and an extended line", "that runs on"};
      // file % 3 picks how many extended lines are poured in: file 3 has none, file 4 one and file
      // 5 both.
      const DescLines lines = PourDescription(description, std::span(extended, static_cast<std::size_t>(file % 3)));
      ListedEntry entry;
      entry.FileName = fileName;
      entry.UploadDate = file % 2 == 0 ? "03/14/93" : "12/31/99";
      // One date of the two is no calendar date here: the ISO form is empty.
      entry.IsoUploadDate = file % 2 == 0 ? "1993-03-14" : "";
      entry.Uploader = uploader;
      entry.Size = file * 128;
      entry.Downloads = static_cast<std::int16_t>(file);
      entry.Offline = file % 11 == 0;
      entry.IsNew = file % 5 == 0;
      entry.DownloadsLine = file % 2 == 0;
      entry.UploaderLine = file % 3 == 1;
      // `lines`, like the name and uploader strings, lives for one turn of the loop. An entry
      // delivered on another thread after Entry returns must not point back to it.
      entry.Description = &lines;
      out.Entry(entry);
    }
    // The totals are not added up from the entries. They differ by area, 499, 1 and 64001 for area
    // 1, so totals given to the wrong area would show.
    out.AreaEnd(AreaTotals{500 - area, area, 64000 + area});
  }
  const std::string statsName = "Area number 1";
  out.Statistics(StatisticsTable{{StatisticsRow{statsName, 12, 3400}}, 12, 3400});
  out.End();
}

TEST(SinkThreadsTest, EachSinkGetsThePassAsTheFanOutHandsIt) {
  RecordingSink alone;
  SinkFanOut fanOut;
  fanOut.Add(alone);
  Pass(fanOut);

  // All three sinks are created up front and the vector does not grow, so the references given to
  // Add stay valid.
  std::vector<RecordingSink> sinks(3);
  {
    SinkThreads threads;
    for (RecordingSink& sink : sinks) threads.Add(sink);
    // Sinks are added before Start and events follow it. If the threads can't be started, the test
    // stops here instead of running the pass.
    ASSERT_TRUE(threads.Start());
    Pass(threads);
  }
  // Guards the comparison below, since empty texts would also be equal. 1,500 entries of about 70
  // characters or more pass this mark.
  EXPECT_GT(alone.Seen.size(), 100000u);
  for (const RecordingSink& sink : sinks) EXPECT_EQ(alone.Seen, sink.Seen);
}

TEST(SinkThreadsTest, ASinksFailureEndsThePass) {
  struct Case {
    const char* what;
    int failAt;
  };
  // Three areas of 500 files number the entries 0 to 1499, so 1499 is the last one. Only the
  // area's end, the statistics and End() follow it, and the failure still has to come out of one
  // of these calls.
  for (const Case c : {Case{"in the first batch", 3}, Case{"in the last batch", 1499}}) {
    SCOPED_TRACE(c.what);
    // New sinks for each case, because the entry counter of a used one would not start at 0 again.
    RecordingSink good, failing(c.failAt);
    SinkThreads threads;
    threads.Add(good);
    threads.Add(failing);
    ASSERT_TRUE(threads.Start());
    try {
      // The exception is thrown inside a sink and has to reach the caller of the pass with its
      // type and message intact. `threads` is declared outside the try block, so the error must
      // come from a call within Pass and not from the clean-up.
      Pass(threads);
      ADD_FAILURE() << "the pass went through";
    } catch (const support::IoFailure& e) {
      EXPECT_EQ("I/O error 101 writing PAGE.HTM (No space left on device).", std::string(e.what()));
    }
  }
}

}  // namespace
}  // namespace listing
