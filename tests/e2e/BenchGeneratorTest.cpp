// The benchmark's board generator says what it made and how to point the
// tool at it, in lines a shell takes as settings.
#include <filesystem>
#include <string>
#include <vector>

#include "E2eSupport.h"

namespace e2e {
namespace {

using BenchGeneratorTest = E2eTest;

TEST_F(BenchGeneratorTest, SaysWhatItMadeAndTheSettingsThatListIt) {
  const std::string board = root_ + "/board";
  const RunResult made = RunProgram(QUORVANE_BENCH_GENERATE, {board, "2", "3"}, root_, {});
  ASSERT_EQ(0, made.ExitCode) << made.Err;
  const std::string where = std::filesystem::canonical(board).string();
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = made.Out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(made.Out.substr(at, end - at));
  ASSERT_EQ(3u, lines.size()) << made.Out;
  EXPECT_EQ("# a board of 2 areas of 3 files (6 file records) in " + where +
                "/BBS, with STATUS.DAT, UPLOADS.DAT, VERBOSE.DAT and the .DIR files",
            lines[0]);
  EXPECT_EQ("BBS=" + where + "/BBS", lines[1]);
  EXPECT_EQ("QUORVANE_DRIVE_C=" + where, lines[2]);

  // The settings alone are enough for a run.
  const RunResult r =
      RunProgram(QUORVANE_BINARY, {"FILES.TXT"}, root_, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", lines[1], lines[2]});
  EXPECT_EQ(0, r.ExitCode) << r.Out << r.Err;
  EXPECT_EQ("", r.Err);
  const std::string list = List();
  EXPECT_NE(std::string::npos, list.find("F0000000")) << list;
  EXPECT_NE(std::string::npos, list.find("F0100002")) << list;
}

}  // namespace
}  // namespace e2e
