// The pass with its areas' sections made by worker threads and its sinks
// on threads of their own, against the plain loop of the areas in turn
// with every sink on the pass's thread: the same list, JSON data, progress,
// warnings, counts and failure, on a board of large areas (read by the
// workers) between small ones (read by the loop), with the options that
// change what an area shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "Fixture.h"
#include "MemoryFiles.h"
#include "app/Options.h"
#include "bbsdata/RecordFile.h"
#include "listing/AreaSection.h"
#include "listing/JsonSink.h"
#include "listing/SinkFanOut.h"
#include "listing/TextList.h"
#include "support/IoFailure.h"

namespace listing {
namespace {

using testing_support::FakePlatform;
using testing_support::MemoryOutputFile;

struct AreaSpec {
  const char* name;
  int files;              // -1: no .DIR file
  bool unreadable = false;
};

// The board on C:\BBS\DATA\: each area's files alternate between new and
// old, online and offline, with and without an extended description.
FakePlatform Board(const std::vector<AreaSpec>& areas) {
  FakePlatform host;
  std::string uploads, verbose;
  std::int32_t pointer = 0;
  for (std::size_t a = 0; a < areas.size(); ++a) {
    const std::string fileName = "AREA" + std::to_string(a);
    uploads += fixtures::EncodeArea(areas[a].name, fileName, "C:\\FILES\\", 0);
    if (areas[a].files < 0) continue;
    std::string dir = fixtures::EncodeHeader(static_cast<std::int16_t>(areas[a].files));
    for (int f = 0; f < areas[a].files; ++f) {
      fixtures::FileSpec file;
      file.Name = "F" + std::to_string(a) + "X" + std::to_string(f) + (f % 3 == 0 ? ".ZIP" : ".ARJ");
      file.Description = "File " + std::to_string(f) + " of " + areas[a].name + ", a description long enough to wrap";
      file.Blocks = static_cast<std::int16_t>(f % 17 == 0 ? -(f + 1) : f + 1);
      file.Date = f % 4 == 0 ? "03/10/93" : "01/02/90";
      file.Downloads = static_cast<std::int16_t>(f);
      file.Uploader = "Sysop";
      if (f % 2 == 0) {
        file.VerbosePointer = pointer++;
        verbose += fixtures::EncodeVerbose({"An extended line", "and another one"});
      }
      dir += fixtures::EncodeFile(file);
    }
    const std::string dirName = "C:\\BBS\\DATA\\" + fileName + ".DIR";
    host.Files[dirName] = dir;
    if (areas[a].unreadable) host.Unreadable.insert(dirName);
  }
  host.Files["C:\\BBS\\DATA\\UPLOADS.DAT"] = uploads;
  host.Files["C:\\BBS\\DATA\\VERBOSE.DAT"] = verbose;
  host.Files["EXCL.TXT"] = "F3X1*.*\r\nF0X2.ZIP\r\nAREA5\r\n";
  return host;
}

struct Outcome {
  std::string List, Json, Console, Errors, Failure;
  AreaLoopResult Result;
};

// The progress of the areas, as the pass's thread gets it.
class ProgressLog final : public ListingSink {
 public:
  explicit ProgressLog(std::string& log) : log_(log) {}
  void Begin(const ListStart&) override {}
  void Progress(const AreaProgress& area) override { log_ += std::to_string(area.Index) + " of " + std::to_string(area.Count) + "\n"; }
  void AreaBegin(const AreaHeading&) override {}
  void Entry(const ListedEntry&) override {}
  void AreaEnd(const AreaTotals&) override {}
  void Statistics(const StatisticsTable&) override {}
  void End() override {}

 private:
  std::string& log_;
};

struct Engine {
  int Workers = 0;
  bool SinkThreads = false;
  bool Json = false;
};

Outcome ListBoard(const std::vector<AreaSpec>& areas, const std::vector<std::string>& params, Engine engine) {
  FakePlatform host = Board(areas);
  const ListOptions options = app::ParseOptions(params);
  const auto lists = std::make_unique<SelectionLists>(LoadSelectionLists(options, SelectionHost{host, host, host}));
  bbsdata::RecordFile uploads(bbsdata::AreaRecord::kSize, 4096);
  uploads.Open(platform::OpenInputOrFail(host, host.Resolve("C:\\BBS\\DATA\\UPLOADS.DAT")), "C:\\BBS\\DATA\\UPLOADS.DAT");
  bbsdata::RecordFile verbose(bbsdata::verbose_layout::kSize, 4096);
  verbose.Open(platform::OpenInputOrFail(host, host.Resolve("C:\\BBS\\DATA\\VERBOSE.DAT")), "C:\\BBS\\DATA\\VERBOSE.DAT");
  const support::DateSettings dates = support::MakeDateSettings();

  Outcome outcome;
  MemoryOutputFile file(outcome.List), jsonFile(outcome.Json);
  ListWriter list(file);
  TextListSink text(list, {});
  JsonSink json(jsonFile, CompanionSettings{});
  ProgressLog progress(outcome.Console);
  const auto where = engine.SinkThreads ? SinkFanOut::Where::OwnThread : SinkFanOut::Where::PassThread;
  {
    SinkFanOut pass;
    pass.Add(progress);
    pass.Add(text, where);
    if (engine.Json) pass.Add(json, where);
    EXPECT_TRUE(pass.Start());
    const AreaLoopInput input{"C:\\BBS\\DATA\\", uploads, verbose, options, *lists, dates, pass, engine.Json ? 2026 : 0};
    AreaWorkers pool;
    pool.Count = engine.Workers;
    pool.Sections = &pass;
    try {
      pass.Begin(ListStart{options, {}});
      outcome.Result = ListAreas(input, host, host, &pool);
      pass.End();
    } catch (const support::IoFailure& e) {
      outcome.Failure = e.what();
    }
  }
  list.Flush();
  outcome.Console += host.Console;
  outcome.Errors = host.Errors;
  return outcome;
}

TEST(AreaWorkersTest, WorkersListTheBoardAsTheAreasInTurnDo) {
  // Areas of 600 files and more have .DIR files past what the loop keeps
  // for itself, so they go to the workers.
  const std::vector<AreaSpec> board = {{"Big one", 600},   {"Tiny", 3},       {"Empty", 0},  {"Bigger", 900},
                                       {"Gone", -1},       {"Excluded", 700}, {"Small", 5},  {"Last big", 650}};
  struct Case {
    const char* what;
    std::vector<AreaSpec> areas;
    std::vector<std::string> params;
    bool fails = false;
  };
  std::vector<AreaSpec> unreadable = board;
  unreadable[6].unreadable = true;
  // Many small areas, which the loop reads and hands to the workers in
  // runs: more than the areas it holds ahead, some of 400 files, so that
  // the bytes it may hold ahead run out, and large ones between them whose
  // sections are more chunks than wait for their turn.
  std::vector<AreaSpec> manySmall;
  for (int a = 0; a < 400; ++a) {
    static const int kFiles[] = {3, 0, 10, 400, 7, -1, 1, 2, 5, 4, 6, 8};
    manySmall.push_back({"Small", a % 97 == 50 ? 3000 : kFiles[a % 12]});
  }
  std::vector<AreaSpec> manySmallUnreadable = manySmall;
  manySmallUnreadable[301].unreadable = true;
  const Case cases[] = {
      {"many small areas", manySmall, {"/#", "/U"}},
      {"many small areas, one unreadable among them", manySmallUnreadable, {"/#"}, true},
      {"/# /U", board, {"/#", "/U"}},
      {"plain", board, {}},
      {"/N /D:30", board, {"/N", "/D:30"}},
      {"/O and an exclude file", board, {"/O", "/X:EXCL.TXT"}},
      {"a .DIR file that cannot be opened after large areas", unreadable, {"/#"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool json : {false, true}) {
    const Outcome inTurn = ListBoard(c.areas, c.params, Engine{0, false, json});
    for (const Engine engine : {Engine{1, false, json}, Engine{3, false, json}, Engine{0, true, json}, Engine{1, true, json},
                                Engine{3, true, json}}) {
      SCOPED_TRACE(std::to_string(engine.Workers) + " workers, sinks on " + (engine.SinkThreads ? "threads of their own" : "the pass's thread") +
                   (json ? ", with the JSON data" : ""));
      const Outcome beside = ListBoard(c.areas, c.params, engine);
      // A failed pass's outputs are dropped; those of sinks on threads of
      // their own may stop short of it.
      if (!c.fails || !engine.SinkThreads) {
        EXPECT_EQ(inTurn.List, beside.List);
        EXPECT_EQ(inTurn.Json, beside.Json);
      }
      EXPECT_EQ(inTurn.Console, beside.Console);
      EXPECT_EQ(inTurn.Errors, beside.Errors);
      EXPECT_EQ(inTurn.Failure, beside.Failure);
      EXPECT_EQ(inTurn.Result.ListedAreas, beside.Result.ListedAreas);
      EXPECT_EQ(inTurn.Result.SkippedAreas, beside.Result.SkippedAreas);
      EXPECT_EQ(inTurn.Result.ListedOnlineFiles, beside.Result.ListedOnlineFiles);
      EXPECT_EQ(inTurn.Result.ListedOfflineFiles, beside.Result.ListedOfflineFiles);
      EXPECT_EQ(inTurn.Result.ListedBytes, beside.Result.ListedBytes);
      EXPECT_EQ(inTurn.Result.FilledAreaStats, beside.Result.FilledAreaStats);
      EXPECT_EQ(inTurn.Result.Use.Exclude, beside.Result.Use.Exclude);
    }
    EXPECT_GT(inTurn.List.size(), 100000u);
    EXPECT_EQ(c.fails, !inTurn.Failure.empty());
    }
  }
}

}  // namespace
}  // namespace listing
