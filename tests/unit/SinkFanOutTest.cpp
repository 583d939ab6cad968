// The one fan-out of the pass: every sink, on the pass's thread or on one
// of its own, gets the events of the pass in order and whole, however many
// batches they fill and whether they come one by one or as sections made
// elsewhere; a sink's failure ends the pass.
#include "listing/SinkFanOut.h"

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
  explicit RecordingSink(int failAt = -1) : failAt_(failAt) {}
  std::string Seen;

  void Begin(const ListStart& start) override {
    Seen += "begin " + std::string(start.Options.Title.View()) + " " + std::to_string(start.HeaderLines.size()) + "\n";
  }
  void AreaBegin(const AreaHeading& area) override {
    Seen += "area " + std::to_string(area.Number) + " " + std::string(area.Name.View()) + " " +
            std::string(area.FileName.View()) + "\n";
  }
  void Entry(const ListedEntry& e) override {
    if (entries_++ == failAt_) throw support::IoFailure(101, "writing", "PAGE.HTM", "No space left on device");
    Seen += std::string(e.FileName.View()) + "|" + std::string(e.UploadDate.View()) + "|" +
            std::string(e.IsoUploadDate.View()) + "|" + std::string(e.Uploader.View()) + "|" +
            std::to_string(e.Size) + "|" + std::to_string(e.Downloads) + "|" + std::to_string(e.Offline) +
            std::to_string(e.IsNew) + std::to_string(e.DownloadsLine) + std::to_string(e.UploaderLine);
    for (std::size_t line = 1; line <= kDescLines; ++line) Seen += "|" + e.Description.Line(line);
    Seen += "\n";
  }
  void AreaEnd(const AreaTotals& t) override {
    Seen += "end " + std::to_string(t.OnlineCount) + " " + std::to_string(t.OfflineCount) + " " +
            std::to_string(t.ByteTotal) + "\n";
  }
  void Statistics(const StatisticsTable& table) override {
    Seen += "statistics";
    for (const StatisticsRow& row : table.Rows) Seen += " " + std::string(row.Name.View()) + ":" + std::to_string(row.FileCount);
    Seen += " " + std::to_string(table.ByteTotal) + "\n";
  }
  void End() override { Seen += "the end\n"; }

 private:
  int failAt_;
  int entries_ = 0;
};

// A pass of three areas, 1,500 files in all, to `out`: the second area as
// a section made as values elsewhere, in chunks, when `out` takes them.
void Pass(ListingSink& out) {
  ListOptions options;
  options.Title = "Night files";
  const std::vector<std::string> header = {"Welcome", "to the board"};
  out.Begin(ListStart{options, header});
  std::vector<std::string> names;
  for (int area = 0; area < 3; ++area) {
    const std::string name = "Area number " + std::to_string(area);
    SinkFanOut* fanOut = area == 1 ? dynamic_cast<SinkFanOut*>(&out) : nullptr;
    PassEvents section;
    const auto put = [&](PassEvent event) {
      if (fanOut == nullptr) {
        Replay(event, ListStart{ListOptions{}, {}}, out);
        return;
      }
      section.push_back(std::move(event));
      if (section.size() == 100) {
        fanOut->Sections(std::move(section));
        section = fanOut->Spare();
      }
    };
    put(AreaHeading{area * 7, std::string_view(name), std::string_view("AREA" + std::to_string(area))});
    for (int file = 0; file < 500; ++file) {
      const std::string fileName = "F" + std::to_string(area) + "_" + std::to_string(file) + ".ZIP";
      const std::string uploader = file % 3 == 0 ? "" : "Uploader " + std::to_string(file);
      const std::string description = "A file with a description of some length, number " + std::to_string(file);
      const std::string_view extended[] = {"and an extended line", "that runs on"};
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
      PourDescription(description, std::span(extended, static_cast<std::size_t>(file % 3)), entry.Description);
      put(entry);
    }
    put(AreaTotals{500 - area, area, 64000 + area});
    if (!section.empty()) fanOut->Sections(std::move(section));
  }
  const std::string statsName = "Area number 1";
  out.Statistics(StatisticsTable{{StatisticsRow{std::string_view(statsName), 12, 3400}}, 12, 3400});
  out.End();
}

TEST(SinkFanOutTest, EachSinkGetsThePassAsItIsMade) {
  // The pass given to the sink itself, one call for each event.
  RecordingSink alone;
  Pass(alone);

  // Through the fan-out: two sinks on the pass's thread, three on threads
  // of their own.
  std::vector<RecordingSink> here(2), own(3);
  {
    SinkFanOut fanOut;
    for (RecordingSink& sink : here) fanOut.Add(sink);
    for (RecordingSink& sink : own) fanOut.Add(sink, SinkFanOut::Where::OwnThread);
    ASSERT_TRUE(fanOut.Start());
    Pass(fanOut);
  }
  EXPECT_GT(alone.Seen.size(), 100000u);
  for (const RecordingSink& sink : here) EXPECT_EQ(alone.Seen, sink.Seen);
  for (const RecordingSink& sink : own) EXPECT_EQ(alone.Seen, sink.Seen);
}

TEST(SinkFanOutTest, ASinksFailureEndsThePass) {
  struct Case {
    const char* what;
    int failAt;
  };
  for (const Case c : {Case{"in the first batch", 3}, Case{"in the last batch", 1499}}) {
    SCOPED_TRACE(c.what);
    RecordingSink good, failing(c.failAt);
    SinkFanOut fanOut;
    fanOut.Add(good, SinkFanOut::Where::OwnThread);
    fanOut.Add(failing, SinkFanOut::Where::OwnThread);
    ASSERT_TRUE(fanOut.Start());
    try {
      Pass(fanOut);
      ADD_FAILURE() << "the pass went through";
    } catch (const support::IoFailure& e) {
      EXPECT_EQ("I/O error 101 writing PAGE.HTM (No space left on device).", std::string(e.what()));
    }
  }
}

}  // namespace
}  // namespace listing
