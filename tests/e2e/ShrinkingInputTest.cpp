// A data file that shrinks while the run reads it ends the run as a read
// past its end does, whether the loss is seen when the next part of the
// file is taken up or only when the bytes already taken up are touched:
// the fatal report, exit code 100, the earlier list as it was and no
// temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "E2eSupport.h"

namespace e2e {
namespace {

constexpr int kAreas = 3000;
constexpr int kFilesPerArea = 4;
constexpr std::size_t kVerboseRecordSize = 204;

const std::string kEarlier = "An earlier list, byte for byte.\r\n";

class ShrinkingInputTest : public E2eTest {
 protected:
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // 3000 areas of 4 files, each file with its own extended description, so
  // that the run reads VERBOSE.DAT from its first area to its last.
  void BuildBoard() {
    Build(std::string(kBbsSection) + "\n[area]\nName = Placeholder\nFileName = NONE\nPath = C:\\NONE\\\nDir = none\n");
    std::string uploads, verbose;
    std::int32_t pointer = 0;
    char name[16];
    for (int area = 0; area < kAreas; ++area) {
      std::snprintf(name, sizeof name, "A%04d", area);
      uploads += fixtures::EncodeArea("An area with a name forty characters long", name, "C:\\NONE\\", 0);
      std::string dir = fixtures::EncodeHeader(kFilesPerArea);
      for (int file = 0; file < kFilesPerArea; ++file) {
        fixtures::FileSpec record;
        record.Name = "FILE" + std::to_string(file) + ".ZIP";
        record.Description = "A file of the board";
        record.Blocks = 10;
        record.Date = fixtures::DateText(today_);
        record.VerbosePointer = pointer++;
        verbose += fixtures::EncodeVerbose({"An extended description of the file"});
        dir += fixtures::EncodeFile(record);
      }
      fixtures::WriteFile(Path(std::string("BBS/DATA/") + name + ".DIR"), dir);
    }
    fixtures::WriteFile(Path("BBS/DATA/UPLOADS.DAT"), uploads);
    fixtures::WriteFile(Path("BBS/DATA/VERBOSE.DAT"), verbose);
    fixtures::WriteFile(Path("FILES.TXT"), kEarlier);
  }

};

TEST_F(ShrinkingInputTest, VerboseDatCutDuringTheRunEndsItWith100) {
  struct Case {
    const char* what;
    std::size_t keptRecords;  // of the 12,000
    const char* locale;
    bool terminal;  // the console is a colour terminal
    const char* report;
    bool oneCore = true;
  };
  // On one core the run lists the areas in turn and maps VERBOSE.DAT a
  // mebibyte (5,140 records) at a time. Cut to nothing, the part it has
  // taken up is gone under it; cut to 6,000 records, it finds the loss when
  // it takes up the next part. With more cores, worker threads format the
  // areas and read VERBOSE.DAT without mapping it. On a colour terminal the
  // report clears the progress line and ends with the colours reset, and
  // the terminal shows each line end as CR LF.
  const std::string lastReport = "I/O error 100 reading C:\\BBS\\DATA\\VERBOSE.DAT (read past end of file).";
  for (const Case c : {
           Case{"cut under the mapped part", 0, "LC_ALL=C.UTF-8", false, "\u25A0 "},
           Case{"cut under the mapped part, 8-bit console", 0, "LC_ALL=C", false, "\xFE "},
           Case{"cut after the mapped part", 6000, "LC_ALL=C.UTF-8", false, "\u25A0 "},
           Case{"cut under the mapped part, on a terminal", 0, "LC_ALL=C.UTF-8", true, "\x1b[K\u25A0 "},
           Case{"cut after the mapped part, on a terminal", 6000, "LC_ALL=C.UTF-8", true, "\x1b[K\u25A0 "},
           Case{"cut while workers format the areas", 0, "LC_ALL=C.UTF-8", false, "\u25A0 ", false},
           Case{"cut while workers format the areas, on a terminal", 0, "LC_ALL=C.UTF-8", true, "\x1b[K\u25A0 ", false},
       }) {
    SCOPED_TRACE(c.what);
    BuildBoard();
    int master = -1, terminal = -1;
    if (c.terminal) {
      master = ::posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(0, ::grantpt(master));
      ASSERT_EQ(0, ::unlockpt(master));
      terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
      ASSERT_GE(terminal, 0);
    }
    int readEnd = -1;
    StartOptions options = WithEnv({c.locale, "TERM=xterm"});
    options.Console = terminal;
    options.OneCore = c.oneCore;
    const pid_t pid = Start({"FILES.TXT"}, readEnd, options);
    ASSERT_GT(pid, 0);
    if (c.terminal) {
      ::close(terminal);
      ::close(readEnd);
      readEnd = master;
    }
    // Once five progress lines have come, the run is at most a page of
    // console text and so a few hundred areas further, since it stops at a
    // full pipe: far from its end and before record 5,000 of VERBOSE.DAT.
    std::string out;
    char buf[256];
    while (std::count(out.begin(), out.end(), '\r') < (c.terminal ? 12 : 5)) {
      const ssize_t n = ::read(readEnd, buf, sizeof buf);
      ASSERT_GT(n, 0) << out;
      out.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_FALSE(Leftovers().empty());
    ASSERT_EQ(0, ::truncate(Path("BBS/DATA/VERBOSE.DAT").c_str(), static_cast<off_t>(c.keptRecords * kVerboseRecordSize)));
    // A terminal's master side reports the end of its last user as EIO.
    ReadToEnd(readEnd, out);
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100) << status;
    const std::string report =
        std::string(c.report) + lastReport + (c.terminal ? "\r\n\x1b[0m" : "\n");
    EXPECT_TRUE(EndsWith(out, report)) << out.substr(out.size() - std::min<std::size_t>(out.size(), 300));
    // Standard error names the host file, whether the cut was seen before
    // the access or met in a mapped window.
    EXPECT_EQ("quorvane: C:\\BBS\\DATA\\VERBOSE.DAT: " + Path("BBS/DATA/VERBOSE.DAT") +
                  ": reading: read past end of file\n",
              ReadFile(Path("err.txt")));
    EXPECT_EQ(kEarlier, ReadFile(Path("FILES.TXT")));
    EXPECT_EQ(std::vector<std::string>{}, Leftovers());
  }
}

}  // namespace
}  // namespace e2e
