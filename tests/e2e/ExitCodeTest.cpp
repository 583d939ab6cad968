// The exit code of a finished run: under /N, 1 tells a batch file that no
// new file was listed anywhere in the run, with or without /S; otherwise 0.
#include <cerrno>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "support/ExitCode.h"

namespace e2e {
namespace {

const std::string kDone = "■ QUORVANE v3.00; Done.\n";

// Three areas, each with one file of the given upload date; the middle one
// always holds an old file only.
std::string ThreeAreas(const std::string& earlyDate, const std::string& lastDate) {
  return std::string(kBbsSection) + R"(
[area]
Name = Early
FileName = EARLY
[file]
Name = EARLY.ZIP
Blocks = 4
Date = )" + earlyDate +
         R"(
[area]
Name = Middle
FileName = MIDDLE
[file]
Name = MIDDLE.ZIP
Blocks = 4
Date = today-30
[area]
Name = Last
FileName = LAST
[file]
Name = LAST.ZIP
Blocks = 4
Date = )" + lastDate +
         "\n";
}

using ExitCodeTest = E2eTest;
constexpr support::ExitCode kSuccess = support::ExitCode::Success;
constexpr support::ExitCode kNoNewFiles = support::ExitCode::NoNewFiles;

TEST_F(ExitCodeTest, NewOnlyRunsTellWhetherAnyNewFileWasListed) {
  struct Case {
    const char* what;
    const char* earlyDate;
    const char* lastDate;
    std::vector<std::string> options;
    support::ExitCode exitCode;
  };
  const Case cases[] = {
      {"new only in an early area", "today-2", "today-30", {"/N"}, kSuccess},
      {"new only in an early area, /S", "today-2", "today-30", {"/N", "/S"}, kSuccess},
      {"new only in the last area", "today-30", "today-2", {"/N"}, kSuccess},
      {"new only in the last area, /S", "today-30", "today-2", {"/N", "/S"}, kSuccess},
      {"new nowhere", "today-30", "today-30", {"/N"}, kNoNewFiles},
      {"new nowhere, /S", "today-30", "today-30", {"/N", "/S"}, kNoNewFiles},
      {"new in the future counts", "today+3", "today-30", {"/N", "/S"}, kSuccess},
      {"/D: widens the limit", "today-30", "today-30", {"/N", "/D:30"}, kSuccess},
      {"/D: narrows the limit", "today-2", "today-30", {"/N", "/S", "/D:1"}, kNoNewFiles},
      {"no file is new with /D:-1", "today", "today", {"/N", "/D:-1"}, kNoNewFiles},
      {"without /N, files listed", "today-30", "today-30", {}, kSuccess},
      {"without /N, /D: and nothing new", "today-30", "today-30", {"/D:3"}, kSuccess},
      {"without /N, /S", "today-30", "today-30", {"/S"}, kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(ThreeAreas(c.earlyDate, c.lastDate));
    std::vector<std::string> args{"FILES.TXT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    EXPECT_EQ(support::ExitStatus(c.exitCode), r.ExitCode);
    EXPECT_TRUE(EndsWith(r.Out, "\r" + kDone)) << r.Out;
  }
}

TEST_F(ExitCodeTest, WithoutNewOnlyNothingListedIsStillZero) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Empty
FileName = EMPTY
[area]
Name = Offline
FileName = OFFLINE
[file]
Name = GONE.ZIP
Blocks = 4
Date = today-30
Status = offline
)");
  for (const char* option : {"/O", "/S/O", "/X:NOTHING.TXT"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(support::ExitStatus(kSuccess), Run({"FILES.TXT", option}).ExitCode);
  }
}

TEST_F(ExitCodeTest, NewFilesThatAreNotListedOnlineDoNotCount) {
  // The only new file is offline, left out by /X:, or not validated: the
  // area shows a banner, but no online file is listed.
  struct Case {
    const char* what;
    const char* file;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"offline and listed", "Status = offline", {"/N"}},
      {"offline and listed, /S", "Status = offline", {"/N", "/S"}},
      {"offline and left out", "Status = offline", {"/N", "/O"}},
      {"not validated", "Status = notvalidated", {"/N", "/S"}},
      {"excluded by pattern", "Status = 0", {"/N", "/X:EXCL.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(std::string(kBbsSection) + std::string(R"(
[area]
Name = Uploads
FileName = UPLOADS
[file]
Name = NEW.ZIP
Blocks = 4
Date = today-1
)") + c.file + "\n[text EXCL.TXT]\nNEW.*\n[end]\n");
    std::vector<std::string> args{"FILES.TXT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(support::ExitStatus(kNoNewFiles), Run(args).ExitCode);
  }
}

TEST_F(ExitCodeTest, AreasMissingFromTheStatisticsStillCount) {
  // The only new file lies in an area whose name is empty, so it gets no row
  // and adds nothing to the totals, yet it was listed.
  Build(std::string(kBbsSection) + R"(
[area]
Name = Old files
FileName = OLD
[file]
Name = OLD.ZIP
Blocks = 4
Date = today-30
[area]
Name = ""
FileName = NONAME
[file]
Name = NEW.ZIP
Blocks = 4
Date = today-1
)");
  for (const char* option : {"/N", "/N/S"}) {
    SCOPED_TRACE(option);
    const RunResult r = Run({"FILES.TXT", option});
    EXPECT_EQ(support::ExitStatus(kSuccess), r.ExitCode);
    EXPECT_NE(std::string::npos, List().find("\n NEW.ZIP 512 ")) << List();
  }
  Run({"FILES.TXT", "/N"});
  EXPECT_NE(std::string::npos,
            List().find("\n > Directory Totals:" + std::string(38, ' ') + "      0           0\n"))
      << List();
}

TEST_F(ExitCodeTest, AnAreaPastTheTwoHundredFiftySixthStillCounts) {
  std::string d = std::string(kBbsSection) + R"(
)";
  for (int i = 1; i <= 257; ++i) {
    d += "[area]\nName = Area " + std::to_string(i) + "\nFileName = A" + std::to_string(i) +
         "\n[file]\nName = F.ZIP\nBlocks = 1\nDate = " + (i == 257 ? "today-1" : "today-30") + "\n";
  }
  Build(d);
  for (const char* option : {"/N", "/N/S"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(support::ExitStatus(kSuccess), Run({"FILES.TXT", option}).ExitCode);
  }
  // The 257th area is listed but has no statistics entry.
  Run({"FILES.TXT", "/N"});
  const std::string list = List();
  EXPECT_NE(std::string::npos, list.find("\n │▒│ Area 257 │")) << list;
  EXPECT_NE(std::string::npos,
            list.find("\n > Directory Totals:" + std::string(38, ' ') + "      0           0\n"))
      << list;
}

TEST_F(ExitCodeTest, HostErrorNumbersThatAreCodesOfTheToolAreGivenCodesOfTheirOwn) {
  // EPERM is 1, "no new file" to a batch file, ESRCH 3 "warnings", EIO 5
  // "a data file cannot be opened", ENETDOWN 100 "a read failed" and
  // ENETUNREACH 101 "a write failed": a failed open of a .DIR file must
  // read as none of them. The host refuses the area's .DIR file with the
  // number through a preloaded library, since no file system here gives
  // them on demand.
  Build(OneAreaTree());
  struct Case {
    int error;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {{EPERM, EACCES, "Operation not permitted"},
                        {ENOENT, 202, "No such file or directory"},
                        {ESRCH, 203, "No such process"},
                        {EIO, 205, "Input/output error"},
                        {ENETDOWN, 200, "Network is down"},
                        {ENETUNREACH, 201, "Network is unreachable"},
                        {EKEYREJECTED, 229, "Key was rejected by service"},
                        {EACCES, EACCES, "Permission denied"},
                        {ETIMEDOUT, ETIMEDOUT, "Connection timed out"}};
  for (const Case& c : cases) {
    for (const char* check : {"", "--check"}) {
      SCOPED_TRACE(std::string(c.reason) + " " + check);
      std::vector<std::string> args{"FILES.TXT", "/N"};
      if (*check != '\0') args.insert(args.begin(), check);
      const RunResult r = Run(args, {"LD_PRELOAD=" FAILING_OPEN_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                                     "FAILING_OPEN=" + std::to_string(c.error) + ":/UTILS.DIR"});
      EXPECT_EQ(c.exitCode, r.ExitCode) << r.Out << r.Err;
      EXPECT_TRUE(EndsWith(r.Out, "■ I/O error " + std::to_string(c.exitCode) +
                                      " opening C:\\BBS\\DATA\\UTILS.DIR (" + c.reason + ").\n"))
          << r.Out;
    }
  }
}

}  // namespace
}  // namespace e2e
