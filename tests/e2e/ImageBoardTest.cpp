// A board kept in the emulator's hard disk image: the drive maps to the
// image, which is read through the library and never written. The images
// are made with mkfs.fat, mtools and qemu-img from the same trees the
// folder runs read, so that each run is held against the board in folders.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "DiskImages.h"
#include "E2eSupport.h"
#include "platform/posix/DiskImage.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The time a run made its companions, which two runs cannot share, and
// the feed's id, which is made of where the board lies: in the folders or
// in the image.
std::string WithoutTimes(const std::string& text) {
  static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}");
  static const std::regex feed("urn:quorvane:feed:[0-9a-f]{16}");
  return std::regex_replace(std::regex_replace(text, stamp, "TIME"), feed, "FEED");
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The outputs of one run, as the sample's run makes them.
const char* const kOutputs[] = {"FILES.TXT", "FILES.HTML", "FILES-UTF8.TXT", "FILES.JSON", "FILES.ATOM"};

class ImageBoardTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (!platform::DiskImage::Supported()) GTEST_SKIP() << "built without The Sleuth Kit's library";
    if (!fixtures::HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed (dosfstools, mtools)";
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // Moves the board's folders (every entry of the scratch folder but the
  // runs' own) below `folder`, so that a run can only read the image.
  void MoveBoardTo(const std::string& folder) {
    fs::create_directories(Path(folder));
    for (const char* entry : {"BBS", "FILES", "AREAS"})
      if (fs::exists(Path(entry))) fs::rename(Path(entry), Path(folder + "/" + entry));
  }

  // A raw image of `kiB` with one FAT16 primary partition at sector 2048
  // holding the entries of `tree`.
  std::string PartitionedImage(const std::string& tree, const std::string& name = "hdd.img") {
    const std::string img = Path(name);
    fixtures::MakePartitioned(img, 48 * 1024, {{2048, 40000, 16}});
    fixtures::CopyTreeIn(img, tree, 2048);
    return img;
  }

  // Runs the sample's command with every companion, into the folder `out`.
  RunResult RunSample(const std::string& out, const std::vector<std::string>& env) {
    fs::create_directories(Path(out));
    return Run({"--html", out + "/FILES.HTML", "--utf8", out + "/FILES-UTF8.TXT", "--json", out + "/FILES.JSON",
                "--atom", out + "/FILES.ATOM", out + "/FILES.TXT", "/T\"The Sample Board\"", "/D:14", "/#", "/U"},
               env);
  }
  void ExpectSameOutputs(const std::string& a, const std::string& b) {
    for (const char* output : kOutputs) {
      SCOPED_TRACE(output);
      const std::string mine = ReadFile(Path(b + "/" + output));
      EXPECT_FALSE(mine.empty());
      EXPECT_EQ(WithoutTimes(ReadFile(Path(a + "/" + output))), WithoutTimes(mine));
    }
  }
};

TEST_F(ImageBoardTest, TheSampleBoardInAnImageListsAsInFolders) {
  Build(ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/sample/bbs.txt"));
  // Both runs write to out/, so that their console text is the same.
  const RunResult folders = RunSample("out", {});
  ASSERT_EQ(0, folders.ExitCode) << folders.Err;
  fs::rename(Path("out"), Path("folders"));
  MoveBoardTo("board");
  const std::string raw = PartitionedImage(Path("board"));
  struct Case {
    const char* What;
    std::string Image;
  };
  std::vector<Case> cases = {{"raw, FAT16 in an MBR partition", raw}};
  // A floppy of FAT12 with no partition table, as imgmount -t floppy takes.
  const std::string floppy = Path("floppy.img");
  fixtures::MakeSuperfloppy(floppy, 1440, 12);
  fixtures::CopyTreeIn(floppy, Path("board"));
  cases.push_back({"a FAT12 floppy image", floppy});
  if (fixtures::HaveQemuImg()) {
    fixtures::ConvertImage(raw, Path("fixed.vhd"), "vpc", "fixed");
    fixtures::ConvertImage(raw, Path("dynamic.vhd"), "vpc", "dynamic");
    fixtures::ConvertImage(raw, Path("hdd.vmdk"), "vmdk");
    cases.push_back({"VHD, fixed", Path("fixed.vhd")});
    cases.push_back({"VHD, dynamic", Path("dynamic.vhd")});
    cases.push_back({"VMDK", Path("hdd.vmdk")});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string before = ReadFile(c.Image);
    const RunResult image = RunSample("out", {"QUORVANE_DRIVE_C=" + c.Image});
    EXPECT_EQ(0, image.ExitCode) << image.Err;
    EXPECT_EQ("", image.Err);
    EXPECT_EQ(folders.Out, image.Out);
    ExpectSameOutputs("folders", "out");
    // The image is never written.
    EXPECT_EQ(before, ReadFile(c.Image));
    fs::remove_all(Path("out"));
  }
}

// DOS names found in an image by a long name's 8.3 form, in another letter
// case and as DOS stored a longer one, on two partitions: the list is the
// one the folders give.
TEST_F(ImageBoardTest, NamesInAnyCaseLongAnd83OnTwoPartitions) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Utilities
FileName = UTILITIES
Path = C:\FILES\UTILS\

[file]
Name = PKTOOLS.ZIP
Description = Archive helpers
Blocks = 10
Date = today-3

[area]
Name = Games
FileName = GAMES
Path = C:\FILES\LONGFO~1\
Flags = 4

[file]
Name = DOOM.ZIP
Description = A game
Blocks = 8
Date = today-2

[area]
Name = Texts
FileName = TEXTS
Path = D:\AREAS\TEXTS\
Flags = 4

[file]
Name = READ.TXT
Description = Something to read
Blocks = 2
Date = today-1
)");
  const RunResult folders = Run({"folders.txt", "/#"}, {"QUORVANE_DRIVE_D=" + root_});
  ASSERT_EQ(0, folders.ExitCode) << folders.Err;
  // As the board's DOS made them: UTILITIE.DIR for UTILITIES.DIR; a folder
  // that a later system gave a long name, known to DOS by its 8.3 name; a
  // data file in lower case.
  fs::rename(Path("BBS/DATA/UTILITIES.DIR"), Path("BBS/DATA/UTILITIE.DIR"));
  fs::rename(Path("FILES/LONGFO~1"), Path("FILES/Long Folder Name"));
  fs::rename(Path("BBS/DATA/UPLOADS.DAT"), Path("BBS/DATA/uploads.dat"));
  MoveBoardTo("board");
  const std::string img = Path("hdd.img");
  fixtures::MakePartitioned(img, 48 * 1024, {{2048, 30000, 16}, {32048, 30000, 16}});
  fixtures::RunTool("mcopy -s -Q -i " + fixtures::MtoolsImage(img, 2048) + " " + fixtures::ShellQuoted(Path("board/BBS")) +
                    " " + fixtures::ShellQuoted(Path("board/FILES")) + " ::/");
  fixtures::RunTool("mcopy -s -Q -i " + fixtures::MtoolsImage(img, 32048) + " " +
                    fixtures::ShellQuoted(Path("board/AREAS")) + " ::/");
  const RunResult image =
      Run({"image.txt", "/#"}, {"QUORVANE_DRIVE_C=" + img, "QUORVANE_DRIVE_D=" + img + ":2"});
  EXPECT_EQ(0, image.ExitCode) << image.Err;
  EXPECT_EQ("", image.Err);
  EXPECT_EQ(ReadFile(Path("folders.txt")), ReadFile(Path("image.txt")));
  EXPECT_NE(std::string::npos, ReadFile(Path("image.txt")).find("READ.TXT"));
  EXPECT_NE(std::string::npos, ReadFile(Path("image.txt")).find("DOOM.ZIP"));
}

// --check and the reports name the image and the path inside it; the
// outputs are refused there, the guard's promise holding trivially: nothing
// in an image is ever written.
TEST_F(ImageBoardTest, ReportsNameTheImageAndOutputsThereAreRefused) {
  Build(OneAreaTree());
  MoveBoardTo("board");
  fs::remove(Path("board/BBS/DATA/UTILS.DIR"));
  const std::string img = PartitionedImage(Path("board"));
  const std::string shown = img + ", partition 1: ";
  const std::vector<std::string> env = {"QUORVANE_DRIVE_C=" + img};
  const std::string before = ReadFile(img);

  const RunResult check = Run({"--check", "FILES.TXT"}, env);
  EXPECT_EQ(3, check.ExitCode) << check.Err;
  EXPECT_NE(std::string::npos, check.Err.find("quorvane: warning: area 0 \"Utilities\" is skipped: its .DIR file is "
                                              "neither " + shown + "\\BBS\\DATA\\UTILS.DIR nor " + shown +
                                              "\\FILES\\UTILS\\UTILS.DIR\n"))
      << check.Err;
  EXPECT_NE(std::string::npos, check.Err.find("quorvane: check: drive C: is the disk image " + img +
                                              ", partition 1 (QUORVANE_DRIVE_C)\n"))
      << check.Err;

  fixtures::RunTool("mdel -i " + fixtures::MtoolsImage(img, 2048) + " ::/BBS/DATA/VERBOSE.DAT");
  const RunResult missing = Run({"FILES.TXT"}, env);
  EXPECT_EQ(5, missing.ExitCode) << missing.Err;
  EXPECT_EQ("quorvane: VERBOSE.DAT: " + shown + "\\BBS\\DATA\\VERBOSE.DAT: No such file or directory\n", missing.Err);

  // A list or a companion on the image's drive, a BBS file's name among
  // them: refused before anything is opened, the image as it was.
  struct Case {
    std::vector<std::string> Args;
    std::string Name;
  } cases[] = {{{"C:\\FILES.TXT"}, "C:\\FILES.TXT"},
               {{"C:\\BBS\\DATA\\UTILS.DIR"}, "C:\\BBS\\DATA\\UTILS.DIR"},
               {{"--check", "--html", "c:\\files.htm", "FILES.TXT"}, "c:\\files.htm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = Run(c.Args, env);
    EXPECT_EQ(2, r.ExitCode);
    EXPECT_EQ("", r.Out);
    EXPECT_EQ("quorvane: " + c.Name + ": lists are written to host folders, and drive C: is the disk image " + img +
                  ", partition 1\n",
              r.Err);
  }
  EXPECT_EQ(before.size(), ReadFile(img).size());
  EXPECT_FALSE(PathExists(Path("FILES.TXT")));
}

TEST_F(ImageBoardTest, ImgmountLinesMapDrivesAsMountLinesDo) {
  Build(OneAreaTree());
  ASSERT_EQ(0, Run({"folders.txt"}).ExitCode);
  MoveBoardTo("board");
  const std::string img = PartitionedImage(Path("board"));
  fixtures::WriteFile(Path("dosbox.conf"), "[autoexec]\nimgmount c \"" + img + "\" -t hdd\nc:\nBBS.EXE\n");
  const RunResult r = Run({"image.txt"}, {"QUORVANE_DRIVE_C=", "QUORVANE_EMULATOR_CONF=" + Path("dosbox.conf")});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  EXPECT_EQ(ReadFile(Path("folders.txt")), ReadFile(Path("image.txt")));
}

// Images no run can read: each is refused, with its reason, before
// anything is opened; one whose clusters are gone ends the run as a read
// past the end of the file does.
TEST_F(ImageBoardTest, ImagesThatCannotBeReadGiveTheirReasonAndExitCode) {
  Build(OneAreaTree());
  MoveBoardTo("board");
  const std::string img = PartitionedImage(Path("board"));
  ASSERT_EQ(0, ::mkfifo(Path("fifo.img").c_str(), 0600));
  fs::copy_file(img, Path("cut.img"));
  fs::resize_file(Path("cut.img"), 512 * 1024);
  fs::copy_file(img, Path("half.img"));
  fs::resize_file(Path("half.img"), 6 * 1024 * 1024);
  fixtures::WriteFile(Path("text.img"), std::string(8192, 'x'));
  struct Case {
    std::string Drive;
    int ExitCode;
    std::string Err;
  } cases[] = {
      {Path("fifo.img"), 2, "quorvane: drive C: " + Path("fifo.img") + ": not a regular file, so not a disk image"},
      {"/dev/zero", 2, "quorvane: drive C: /dev/zero: not a regular file, so not a disk image"},
      {Path("cut.img"), 2,
       "quorvane: drive C: " + Path("cut.img") +
           ": its partition table points past the end of the image (524288 bytes): the image is cut short or its "
           "table is damaged"},
      {Path("half.img"), 2,
       "quorvane: drive C: " + Path("half.img") +
           ": partition 1 lies past the end of the image (6291456 bytes): the image is cut short or its table is damaged"},
      {Path("text.img"), 2, "quorvane: drive C: " + Path("text.img") + ": no partition table and no FAT file system"},
      {img + ":3", 2, "quorvane: drive C: " + img + ": its partition table has no partition 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Drive);
    const RunResult r = Run({"FILES.TXT"}, {"QUORVANE_DRIVE_C=" + c.Drive});
    EXPECT_EQ(c.ExitCode, r.ExitCode);
    EXPECT_EQ("", r.Out);
    EXPECT_EQ(0u, r.Err.find(c.Err)) << r.Err;
    EXPECT_NE(std::string::npos, r.Err.find("(set by QUORVANE_DRIVE_C)\n")) << r.Err;
  }
  // UPLOADS.DAT's folder entry gives a size past its clusters, as when the
  // emulator had written the entry but not yet the chain: its records end
  // early, as a file cut short on the host does.
  std::string bytes = ReadFile(img);
  const std::size_t entry = bytes.find("UPLOADS DAT");
  ASSERT_NE(std::string::npos, entry);
  bytes[entry + 29] = static_cast<char>(bytes[entry + 29] + 0x40);  // 16 KiB more
  fixtures::WriteFile(img, bytes);
  const RunResult cut = Run({"FILES.TXT"}, {"QUORVANE_DRIVE_C=" + img});
  EXPECT_EQ(100, cut.ExitCode) << cut.Err;
  EXPECT_NE(std::string::npos, cut.Err.find("UPLOADS.DAT")) << cut.Err;
  EXPECT_NE(std::string::npos, cut.Out.find("read past end of file")) << cut.Out;
}

// --watch follows the image file: the emulator's write to it wakes the
// watch, and the next run lists what it wrote.
TEST_F(ImageBoardTest, AWriteToTheImageWakesTheWatch) {
  Build(OneAreaTree());
  MoveBoardTo("board");
  const std::string img = PartitionedImage(Path("board"));
  const int console = ::open(Path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_LE(0, console);
  int readEnd = -1;
  const pid_t pid = Start({"--watch=1", "FILES.TXT"}, readEnd,
                          StartOptions{false, {}, console, {"QUORVANE_DRIVE_C=" + img}});
  ::close(console);
  ASSERT_LT(0, pid);
  const auto listHas = [&](const std::string& name) { return ReadFile(Path("FILES.TXT")).find(name) != std::string::npos; };
  EXPECT_TRUE(WaitFor([&] { return listHas("PKTOOLS.ZIP"); }, 10)) << ReadFile(Path("err.txt"));

  // The board's .DIR file as a later upload left it, written into the
  // image as the emulator would.
  const std::string later = Path("later");
  fixtures::BuildTree(OneAreaTree() + "\n[file]\nName = NEWTOOL.ZIP\nDescription = New\nBlocks = 4\nDate = today\n", later,
                      today_);
  fixtures::PutFile(img, "/BBS/DATA/UTILS.DIR", ReadFile(later + "/BBS/DATA/UTILS.DIR"), 2048);
  // The run's report comes once the list is in place.
  EXPECT_TRUE(WaitFor([&] { return ReadFile(Path("err.txt")).find("a change to " + img) != std::string::npos; }, 1 + 9))
      << ReadFile(Path("err.txt"));
  EXPECT_TRUE(listHas("NEWTOOL.ZIP")) << ReadFile(Path("err.txt"));

  ::kill(pid, SIGTERM);
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

}  // namespace
}  // namespace e2e
