// A .DIR file that the BBS rewrites while the run reads it: the area is
// listed as one state of the file, old or new, or, when the file never
// holds still, left out with a warning; never half one and half the other.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "DiskImages.h"
#include "E2eSupport.h"
#include "platform/posix/DiskImage.h"

namespace e2e {
namespace {

constexpr int kFiles = 25;  // 26 records, within one page

// The .DIR file of one state: its files are all named after `letter`.
std::string DirOf(char letter, const std::string& date, int files = kFiles) {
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
  // Rewrites the state `at` bytes into `path` in place, one state then the
  // other, each with one write, every `pause`, until `stop` or, when `last`
  // is given, after that many rewrites.
  std::thread Rewriter(const std::string& path, std::uint64_t at, const std::string (&states)[2],
                       std::chrono::milliseconds pause, std::atomic<bool>& stop, int last = 0) {
    return std::thread([&states, &stop, path, at, pause, last] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      for (int n = 1; !stop && (last == 0 || n <= last); ++n) {
        const std::string& state = states[n % 2];
        ASSERT_EQ(static_cast<ssize_t>(state.size()), ::pwrite(fd, state.data(), state.size(), static_cast<off_t>(at)));
        std::this_thread::sleep_for(pause);
      }
      ::close(fd);
    });
  }
  // Runs the list `runs` times while the area is rewritten: each run lists
  // one state of it, whole, or leaves it out with a warning. How many
  // listed it, and how many met a write (a warning names the file).
  struct Runs {
    int Listed = 0;
    int MetAWrite = 0;
  };
  Runs ListedRuns(int runs, const std::vector<std::string>& env = {}, int files = kFiles) {
    Runs counted;
    int& listed = counted.Listed;
    for (int run = 0; run < runs; ++run) {
      const RunResult r = Run({"FILES.TXT"}, env);
      EXPECT_EQ(0, r.ExitCode) << r.Err;
      if (r.Err.find("BUSY.DIR") != std::string::npos) ++counted.MetAWrite;
      const std::string list = List();
      const int a = Count(list, "State A of the area"), b = Count(list, "State B of the area");
      if (a + b == 0) {
        EXPECT_NE(std::string::npos, r.Err.find("area 0 \"Busy\" is left out: its .DIR file C:\\BBS\\DATA\\BUSY.DIR changed"))
            << r.Err;
      } else {
        // One state, whole.
        EXPECT_TRUE((a == files && b == 0) || (a == 0 && b == files)) << a << " A, " << b << " B";
        ++listed;
      }
    }
    return counted;
  }

  // On a file system whose clock keeps whole seconds or two, where a
  // rewrite at the same size within the tick leaves the file's stamp as it
  // was: a large area that the BBS rewrites all the while, which a reading
  // meets mid-write more often than not, is never listed half old and half
  // new; and one rewritten for the last time a moment ago is listed as that
  // last state.
  void ListOnCoarseClock() {
    constexpr int kLargeArea = 1000;
    Build(std::string(kBbsSection) + "\n[area]\nName = Busy\nFileName = BUSY\nDir = data\n");
    const std::string date = fixtures::DateText(today_);
    const std::string states[2] = {DirOf('A', date, kLargeArea), DirOf('B', date, kLargeArea)};
    const std::string path = root_ + "/BBS/DATA/BUSY.DIR";
    fixtures::WriteFile(path, states[0]);
    {
      SCOPED_TRACE("a large area rewritten without a pause");
      std::atomic<bool> stop{false};
      std::thread writer = Rewriter(path, 0, states, std::chrono::milliseconds(0), stop);
      ListedRuns(4, {}, kLargeArea);
      stop = true;
      writer.join();
    }
    {
      SCOPED_TRACE("a large area rewritten for the last time just before the run");
      std::atomic<bool> stop{false};
      Rewriter(path, 0, states, std::chrono::milliseconds(0), stop, 41).join();
      EXPECT_EQ(1, ListedRuns(1, {}, kLargeArea).Listed);
      EXPECT_EQ(kLargeArea, Count(List(), "State B of the area"));
    }
  }
};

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

// Change times to the second: ext4 with 128-byte inodes, as ext3 keeps
// them; to two seconds: FAT, as a DOS board keeps its files.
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
    std::thread writer = Rewriter(path, 0, states, c.pause, stop);
    const Runs runs = ListedRuns(12);
    stop = true;
    writer.join();
    if (c.pause.count() > 0) {
      EXPECT_GT(runs.Listed, 0);
    }
  }
}

// The emulator flushes the drive while the run reads it: the image's size
// and change time move around the reading of the area's .DIR file, which
// is read again, and the area is one state of it or left out, never half
// one and half the other.
TEST_F(ChangingDirTest, AnAreaInADiskImageWrittenWhileItIsReadIsOneStateOrLeftOut) {
  if (!platform::DiskImage::Supported()) GTEST_SKIP() << "built without The Sleuth Kit's library";
  if (!fixtures::HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed (dosfstools, mtools)";
  Build(std::string(kBbsSection) + "\n[area]\nName = Busy\nFileName = BUSY\nDir = data\n");
  const std::string date = fixtures::DateText(today_);
  const std::string states[2] = {DirOf('A', date), DirOf('B', date)};
  // As in folders, each state is one write within one page, so that at
  // rest the image holds one state or the other: BUSY.DIR's clusters (of
  // one sector) are put at a page's start, after a file that fills up to
  // there.
  std::filesystem::remove(root_ + "/BBS/DATA/BUSY.DIR");
  const std::string img = root_ + "/hdd.img";
  const auto makeImage = [&](std::size_t filler) {
    fixtures::MakePartitioned(img, 32 * 1024, {{2048, 40000, 16}});
    fixtures::RunTool("mcopy -s -Q -i " + fixtures::MtoolsImage(img, 2048) + " " + fixtures::ShellQuoted(root_ + "/BBS") +
                      " ::/");
    if (filler > 0) fixtures::PutFile(img, "/FILLER.BIN", std::string(filler, 'f'), 2048);
    fixtures::PutFile(img, "/BBS/DATA/BUSY.DIR", states[0], 2048);
    return ReadFile(img).find(states[0]);
  };
  std::size_t at = makeImage(0);
  ASSERT_NE(std::string::npos, at);
  if (at % 4096 != 0) at = makeImage(4096 - at % 4096);
  ASSERT_EQ(0u, at % 4096);
  ASSERT_LT(states[0].size(), 4096u);
  std::filesystem::remove_all(root_ + "/BBS");
  // Written without a pause, the runs meet writes and say so; with pauses,
  // some run finds the area holding still.
  for (const int pause : {0, 80}) {
    SCOPED_TRACE(pause);
    std::atomic<bool> stop{false};
    std::thread writer = Rewriter(img, at, states, std::chrono::milliseconds(pause), stop);
    const Runs runs = ListedRuns(6, {"QUORVANE_DRIVE_C=" + img});
    stop = true;
    writer.join();
    if (pause == 0) EXPECT_GT(runs.MetAWrite, 0);
    else EXPECT_GT(runs.Listed, 0);
  }
}

}  // namespace
}  // namespace e2e
