// A .DIR file that the BBS rewrites while the run reads it: the area is
// listed as one state of the file, old or new, or, when the file never
// holds still, left out with a warning; never half one and half the other.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "E2eSupport.h"

namespace e2e {
namespace {

constexpr int kFiles = 25;  // 26 records, within one page

// The .DIR file of one state: its files are all named after `letter`.
std::string DirOf(char letter, const std::string& date, int files) {
  std::string dir = fixtures::EncodeHeader(static_cast<std::int16_t>(files));
  for (int i = 0; i < files; ++i) {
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

class ChangingDirTest : public E2eTest {
 protected:
  struct Outcome {
    int Listed = 0;
    int LeftOut = 0;
  };

  // Lists a board of one area `runs` times while the BBS rewrites the
  // area's .DIR of `files` files in place, at the same size, with `pause`
  // between two rewrites, and checks that each run lists one state of it
  // whole, or leaves it out with a warning. When `last` is given, the
  // writer stops after that many rewrites, and the runs begin as it stops.
  Outcome ListWhileRewritten(int files, std::chrono::milliseconds pause, int runs, int last = 0) {
    Build(std::string(kBbsSection) + "\n[area]\nName = Busy\nFileName = BUSY\nDir = data\n");
    const std::string date = fixtures::DateText(today_);
    const std::string states[2] = {DirOf('A', date, files), DirOf('B', date, files)};
    const std::string path = root_ + "/BBS/DATA/BUSY.DIR";
    fixtures::WriteFile(path, states[0]);

    // The BBS writes the file in place, each state with one write, so that
    // at rest it holds one state or the other; only a reading that meets a
    // write can mix them.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      // A write held up half done for longer than the clock's grain leaves
      // the file half old and half new at rest, with an old stamp: no
      // reader can tell that from a file written so. Where the host allows
      // it, the writer is not held up by a busy machine's other work.
      const sched_param priority{1};
      (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      for (int n = 1; !stop && (last == 0 || n <= last); ++n) {
        const std::string& state = states[n % 2];
        ASSERT_EQ(static_cast<ssize_t>(state.size()), ::pwrite(fd, state.data(), state.size(), 0));
        std::this_thread::sleep_for(pause);
      }
      ::close(fd);
    });
    if (last > 0) writer.join();

    Outcome outcome;
    for (int run = 0; run < runs; ++run) {
      const RunResult r = Run({"FILES.TXT"});
      EXPECT_EQ(0, r.ExitCode) << r.Err;
      const std::string list = List();
      const int a = Count(list, "State A of the area"), b = Count(list, "State B of the area");
      if (a + b == 0) {
        EXPECT_NE(std::string::npos,
                  r.Err.find("area 0 \"Busy\" is left out: its .DIR file C:\\BBS\\DATA\\BUSY.DIR changed"))
            << r.Err;
        ++outcome.LeftOut;
      } else {
        // One state, whole.
        EXPECT_TRUE((a == files && b == 0) || (a == 0 && b == files)) << a << " A, " << b << " B";
        ++outcome.Listed;
      }
    }
    stop = true;
    if (writer.joinable()) writer.join();
    EXPECT_EQ(runs, outcome.Listed + outcome.LeftOut);
    return outcome;
  }

  // On a file system whose clock keeps whole seconds or two: a large area
  // that the BBS rewrites all the while, which a reading meets mid-write
  // more often than not, is never listed half old and half new; and one
  // rewritten for the last time a moment ago is listed as that last state.
  void ListOnCoarseClock() {
    {
      SCOPED_TRACE("a large area rewritten without a pause");
      ListWhileRewritten(1000, std::chrono::milliseconds(0), 4);
    }
    {
      SCOPED_TRACE("a large area rewritten for the last time just before the run");
      const Outcome outcome = ListWhileRewritten(1000, std::chrono::milliseconds(0), 1, 41);
      EXPECT_EQ(1, outcome.Listed);
      EXPECT_EQ(1000, Count(List(), "State B of the area"));
    }
  }
};

TEST_F(ChangingDirTest, AnAreaRewrittenWhileItIsReadIsOneStateOrLeftOut) {
  struct Case {
    const char* what;
    std::chrono::milliseconds pause;  // between two rewrites
  };
  for (const Case c : {Case{"rewritten without a pause", std::chrono::milliseconds(0)},
                       Case{"rewritten every 80 ms", std::chrono::milliseconds(80)}}) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ListWhileRewritten(kFiles, c.pause, 12);
    if (c.pause.count() > 0) {
      EXPECT_GT(outcome.Listed, 0);
    }
  }
}

// A file system of its own, made in an image file by `mkfs` and mounted
// over a folder while the object lives; Why() says why not where this
// machine cannot (not root, no tool, no loop device, no driver).
class MountedImage {
 public:
  MountedImage(const std::string& mkfs, const std::string& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    image_ = folder + ".img";
    const std::string quiet = " >/dev/null 2>&1";
    if (std::system(("truncate -s 32M '" + image_ + "'" + quiet).c_str()) != 0 ||
        std::system((mkfs + " '" + image_ + "'" + quiet).c_str()) != 0) {
      why_ = "cannot make the file system: " + mkfs;
      return;
    }
    if (std::system(("mount -o loop '" + image_ + "' '" + folder + "'" + quiet).c_str()) != 0) {
      why_ = "this machine cannot mount the file system of " + mkfs;
      return;
    }
    mounted_ = true;
  }
  ~MountedImage() {
    if (mounted_) (void)std::system(("umount '" + folder_ + "'").c_str());
    if (!image_.empty()) ::unlink(image_.c_str());
  }
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;
  const std::string& Why() const { return why_; }

 private:
  std::string folder_;
  std::string image_;
  std::string why_;
  bool mounted_ = false;
};

// Where change times are kept to the second (ext4 with 128-byte inodes,
// ext3) or to two seconds (FAT, as a DOS board keeps its files), a rewrite
// at the same size within the tick leaves the file's stamp as it was.
TEST_F(ChangingDirTest, AnAreaRewrittenOnAFileSystemOfWholeSecondsIsOneStateOrLeftOut) {
  const MountedImage mounted("mkfs.ext4 -q -F -I 128", root_);
  if (!mounted.Why().empty()) GTEST_SKIP() << mounted.Why();
  ListOnCoarseClock();
}

TEST_F(ChangingDirTest, AnAreaRewrittenOnAFatFileSystemIsOneStateOrLeftOut) {
  const MountedImage mounted("mkfs.fat", root_);
  if (!mounted.Why().empty()) GTEST_SKIP() << mounted.Why();
  ListOnCoarseClock();
}

}  // namespace
}  // namespace e2e
