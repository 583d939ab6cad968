// A .DIR file that the BBS rewrites while the run reads it: the area is
// listed as one state of the file, old or new, or, when the file never
// holds still, left out with a warning; never half one and half the other.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

constexpr int kFiles = 25;  // 26 records, within one page

// The .DIR file of one state: its files are all named after `letter`.
std::string DirOf(char letter, const std::string& date) {
  std::string dir = fixtures::EncodeHeader(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    fixtures::FileSpec file;
    file.Name = std::string(1, letter) + std::to_string(10000 + i) + ".ZIP";
    file.Description = std::string("State ") + letter + " of the area";
    file.Blocks = 4;
    file.Date = date;
    dir += fixtures::EncodeFile(file);
  }
  return dir;
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

class ChangingDirTest : public E2eTest {};

TEST_F(ChangingDirTest, AnAreaRewrittenWhileItIsReadIsOneStateOrLeftOut) {
  struct Case {
    const char* what;
    std::chrono::milliseconds pause;  // between two rewrites
  };
  for (const Case c : {Case{"rewritten without a pause", std::chrono::milliseconds(0)},
                       Case{"rewritten every 80 ms", std::chrono::milliseconds(80)}}) {
    SCOPED_TRACE(c.what);
    Build(std::string(kBbsSection) + "\n[area]\nName = Busy\nFileName = BUSY\nDir = data\n");
    const std::string date = fixtures::DateText(today_);
    const std::string states[2] = {DirOf('A', date), DirOf('B', date)};
    const std::string path = root_ + "/BBS/DATA/BUSY.DIR";
    fixtures::WriteFile(path, states[0]);

    // The BBS writes the file in place, each state with one write of less
    // than a page, so that at rest it holds one state or the other; only a
    // reading that meets a write can mix them.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      for (int n = 1; !stop; ++n) {
        const std::string& state = states[n % 2];
        ASSERT_EQ(static_cast<ssize_t>(state.size()), ::pwrite(fd, state.data(), state.size(), 0));
        std::this_thread::sleep_for(c.pause);
      }
      ::close(fd);
    });

    int listed = 0, leftOut = 0;
    for (int run = 0; run < 12; ++run) {
      const RunResult r = Run({"FILES.TXT"});
      EXPECT_EQ(0, r.ExitCode) << r.Err;
      const std::string list = List();
      const int a = Count(list, "State A of the area"), b = Count(list, "State B of the area");
      if (a + b == 0) {
        EXPECT_NE(std::string::npos, r.Err.find("area 0 \"Busy\" is left out: its .DIR file C:\\BBS\\DATA\\BUSY.DIR changed"))
            << r.Err;
        ++leftOut;
      } else {
        // One state, whole.
        EXPECT_TRUE((a == kFiles && b == 0) || (a == 0 && b == kFiles)) << a << " A, " << b << " B";
        ++listed;
      }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(12, listed + leftOut);
    if (c.pause.count() > 0) {
      EXPECT_GT(listed, 0);
    }
  }
}

}  // namespace
}  // namespace e2e
