// A board of large areas, whose sections are formatted beside each other
// where there are cores for it: VERBOSE.DAT cut during the run still ends
// it as a read past its end, the report last on the console, exit code 100,
// the earlier list as it was and no temporary file.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Enough areas with names long enough that the console pipe (one page)
// fills long before the last; each .DIR file of some 67 KB is handed to
// the workers.
constexpr int kAreas = 120;
constexpr int kFilesPerArea = 460;
const std::string kAreaName = "A large area, with a name that runs on for sixty characters";

class LargeAreasCutTest : public E2eTest {};

TEST_F(LargeAreasCutTest, VerboseDatCutWhileLargeAreasAreListedEndsTheRunWith100) {
  Build(std::string(kBbsSection) + "\n[area]\nName = Placeholder\nFileName = NONE\nPath = C:\\NONE\\\nDir = none\n");
  std::string uploads, verbose;
  std::int32_t pointer = 0;
  char name[16];
  for (int area = 0; area < kAreas; ++area) {
    std::snprintf(name, sizeof name, "BIG%02d", area);
    uploads += fixtures::EncodeArea(kAreaName, name, "C:\\NONE\\", 0);
    std::string dir = fixtures::EncodeHeader(kFilesPerArea);
    for (int file = 0; file < kFilesPerArea; ++file) {
      fixtures::FileSpec record;
      record.Name = "FILE" + std::to_string(file) + ".ZIP";
      record.Description = "A file of a large area";
      record.Blocks = 10;
      record.Date = fixtures::DateText(today_);
      // Every fourth file has an extended description: VERBOSE.DAT is
      // read a part at a time, and the parts of the later areas are gone.
      if (file % 4 == 0) {
        record.VerbosePointer = pointer++;
        verbose += fixtures::EncodeVerbose({"An extended description of the file"});
      }
      dir += fixtures::EncodeFile(record);
    }
    fixtures::WriteFile(root_ + "/BBS/DATA/" + name + ".DIR", dir);
  }
  fixtures::WriteFile(root_ + "/BBS/DATA/UPLOADS.DAT", uploads);
  fixtures::WriteFile(root_ + "/BBS/DATA/VERBOSE.DAT", verbose);
  const std::string earlier = "An earlier list, byte for byte.\r\n";
  fixtures::WriteFile(root_ + "/FILES.TXT", earlier);

  int readEnd = -1;
  const pid_t pid = Start({"FILES.TXT"}, readEnd);
  ASSERT_GT(pid, 0);
  // Three progress lines in, the run is at most a page of console text and
  // a few areas read ahead further, far from the last.
  std::string out;
  char buf[256];
  while (std::count(out.begin(), out.end(), '\r') < 3) {
    const ssize_t n = ::read(readEnd, buf, sizeof buf);
    ASSERT_GT(n, 0) << out;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ASSERT_EQ(0, ::truncate((root_ + "/BBS/DATA/VERBOSE.DAT").c_str(), 0));
  ReadToEnd(readEnd, out);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100) << status;
  EXPECT_TRUE(EndsWith(out, "   \u2514 " + kAreaName.substr(0, 40) +
                                "\r\u25A0 I/O error 100 reading C:\\BBS\\DATA\\VERBOSE.DAT (read past end of file).\n"))
      << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  EXPECT_EQ(earlier, ReadFile(root_ + "/FILES.TXT"));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers());
}

}  // namespace
}  // namespace e2e
