// The drive map of the POSIX host: QUORVANE_DRIVE_X and the emulator's
// configuration, where each drive came from, and the warnings about them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/PosixPlatform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    Save(name);
    ::setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    ::unsetenv(name);
  }
  // Undone newest first, because a name can be saved more than once. QUORVANE_DRIVE_D is unset in
  // SetUp and then set by a test: the second entry holds "not set", the first the value from
  // outside, and that one must be applied last.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  // Called before each change. The value is copied, since the pointer from getenv may not outlive
  // the next change to that variable; nullopt keeps an unset variable apart from an empty one.
  void Save(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Each test builds its own PosixPlatform after setting its variables, so the environment is
// complete before the host can look at it. The variables go back when env_ is destroyed, after
// TearDown has removed the folder.
class PosixDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qvdrivesXXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(name));
    root_ = name;
    fs::create_directories(root_ + "/dos/BBS");
    // The temporary stream closes at the end of the statement, so the byte is on disk before any
    // lookup.
    std::ofstream(root_ + "/dos/BBS/STATUS.DAT") << "x";
    fs::create_directories(root_ + "/d");
    // No drive of the test's own environment may leak in.
    for (char letter = 'A'; letter <= 'Z'; ++letter) env_.Unset((std::string("QUORVANE_DRIVE_") + letter).c_str());
    env_.Unset("QUORVANE_EMULATOR_CONF");
    // Makes "~/dos" in a configuration mean the dos folder made above.
    env_.Set("HOME", root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Overwrites the one dosbox.conf of the test and returns its path, which the expected warnings
  // repeat word for word.
  std::string WriteConfig(const std::string& text) {
    const std::string path = root_ + "/dosbox.conf";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string root_;
  ScopedEnv env_;
};

TEST_F(PosixDrivesTest, ConfigurationAndVariablesMakeOneMap) {
  const std::string conf = WriteConfig(
      "[sdl]\nfullscreen=false\n\n[autoexec]\n# the board\nmount c ~/dos\nmount d /srv/not/this\n"
      "imgmount e " + root_ + "/cd.iso -t iso\nmount f \"" + root_ + "/gone\"\nc:\n");
  env_.Set("QUORVANE_EMULATOR_CONF", conf);
  env_.Set("QUORVANE_DRIVE_D", root_ + "/d");

  ::testing::internal::CaptureStderr();
  PosixPlatform host;
  const std::vector<DriveMapping> map = host.MappedDrives();
  const ResolvedName status = host.Resolve("C:\\BBS\\STATUS.DAT");
  // Two different files on the missing drive, one with a small drive letter, so that a warning
  // given per lookup or per spelling would show up as extra text.
  EXPECT_FALSE(host.IsRegularFile(host.Resolve("F:\\BBS\\UPLOADS.DAT")));
  EXPECT_FALSE(host.IsRegularFile(host.Resolve("f:\\BBS\\VERBOSE.DAT")));
  const ResolvedName gone = host.Resolve("F:\\BBS\\UPLOADS.DAT");
  const ResolvedName goneAgain = host.Resolve("f:\\BBS\\VERBOSE.DAT");
  const ResolvedName image = host.Resolve("E:\\FILES\\A.DIR");
  const ResolvedName plain = host.Resolve("DATA\\A.DIR");
  // Looking names up tells of nothing; the run tells of the map, once.
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  ::testing::internal::CaptureStderr();
  // The second call must add nothing, neither to the captured text nor to the count checked at the
  // end.
  WarnOfDriveMap(host, host);
  WarnOfDriveMap(host, host);
  const std::string errors = ::testing::internal::GetCapturedStderr();

  // The variable wins for D:, and each drive says where it came from.
  ASSERT_EQ(3u, map.size());
  EXPECT_EQ('C', map[0].Letter);
  EXPECT_EQ(root_ + "/dos", map[0].Folder);
  // The source is the configuration's path, the line number and the line as written, with "~" not
  // expanded, while Folder holds the expanded path.
  EXPECT_EQ(conf + ":6: mount c ~/dos", map[0].Source);
  EXPECT_TRUE(map[0].FolderExists);
  EXPECT_EQ('D', map[1].Letter);
  EXPECT_EQ(root_ + "/d", map[1].Folder);
  EXPECT_EQ("QUORVANE_DRIVE_D", map[1].Source);
  EXPECT_EQ('F', map[2].Letter);
  EXPECT_FALSE(map[2].FolderExists);

  EXPECT_EQ(root_ + "/dos/BBS/STATUS.DAT", status.Path);
  // On a file system that tells case apart, the DOS name must be matched to the spelling on disk,
  // BBS/STATUS.DAT.
  EXPECT_EQ(root_ + "/dos/BBS/STATUS.DAT", host.Resolve("c:\\bbs\\status.dat").Path);
  EXPECT_EQ("", status.DriveProblem());
  // With no folder to match against, the rest of the name keeps the spelling it was given.
  EXPECT_EQ(root_ + "/gone/BBS/UPLOADS.DAT", gone.Path);
  EXPECT_EQ("drive F: folder " + root_ + "/gone does not exist", gone.DriveProblem());
  EXPECT_EQ(gone.DriveProblem(), goneAgain.DriveProblem());
  // An unmapped drive still yields a path: the letter stays in front and the backslashes become
  // slashes, while DriveProblem() tells why nothing can be there.
  EXPECT_EQ("E:/FILES/A.DIR", image.Path);
  EXPECT_EQ("drive E: is not mapped", image.DriveProblem());
  // A name without a drive letter has drive 0 and so no drive problem.
  EXPECT_EQ(0, plain.Drive);
  EXPECT_EQ("", plain.DriveProblem());

  // The image line and the missing folder, this one once for its letter.
  EXPECT_EQ("quorvane: warning: " + conf + ":8: \"imgmount e " + root_ +
                "/cd.iso -t iso\" is not mapped: a CD-ROM image holds no FAT file system\n"
                "quorvane: warning: drive F: folder " + root_ + "/gone does not exist (set by " + conf + ":9: mount f \"" +
                root_ + "/gone\")\n",
            errors);
  // One for the image and one for F:, despite three lookups of F: names and two calls of
  // WarnOfDriveMap.
  EXPECT_EQ(2, host.WarningCount());
}

TEST_F(PosixDrivesTest, ConfigurationThatCannotBeRead) {
  struct Case {
    const char* Name;
    std::string Path;
    std::string Reason;
  };
  const Case cases[] = {
      {"missing", root_ + "/none.conf", "No such file or directory"},
      {"a folder", root_ + "/d", "Is a directory"},
      {"a FIFO", root_ + "/fifo", "not a regular file"},
  };
  // A blocking open for reading of a FIFO that has no writer would wait forever, so a host that
  // opened it that way would hang here instead of failing.
  ASSERT_EQ(0, ::mkfifo((root_ + "/fifo").c_str(), 0600));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    env_.Set("QUORVANE_EMULATOR_CONF", c.Path);
    ::testing::internal::CaptureStderr();
    // A new host for each case, so the count of one warning belongs to that case alone.
    PosixPlatform host;
    EXPECT_TRUE(host.MappedDrives().empty());
    WarnOfDriveMap(host, host);
    EXPECT_EQ("quorvane: warning: QUORVANE_EMULATOR_CONF: " + c.Path + ": " + c.Reason +
                  "; none of its drives is mapped\n",
              ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, host.WarningCount());
  }

  // A configuration that mounts nothing at all is worth a word too.
  env_.Set("QUORVANE_EMULATOR_CONF", WriteConfig("[autoexec]\n@echo off\n"));
  ::testing::internal::CaptureStderr();
  // The file was read and has its section, so this warning names the configuration by its path and
  // not by the variable, as the unreadable ones do.
  PosixPlatform host;
  EXPECT_TRUE(host.MappedDrives().empty());
  WarnOfDriveMap(host, host);
  EXPECT_EQ("quorvane: warning: " + root_ + "/dosbox.conf: its [autoexec] section mounts no drive\n",
            ::testing::internal::GetCapturedStderr());
}

// The count goes 1 for "one", 2 for the missing folder of X:, and 3 for "three", the only one
// written because quiet was turned off before it.
TEST_F(PosixDrivesTest, QuietCountsWarningsWithoutWritingThem) {
  env_.Set("QUORVANE_DRIVE_X", root_ + "/nowhere");
  ::testing::internal::CaptureStderr();
  PosixPlatform host;
  host.SetQuiet(true);
  host.Warning("one");
  WarnOfDriveMap(host, host);
  host.SetQuiet(false);
  host.Warning("three");
  EXPECT_EQ("quorvane: warning: three\n", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(3, host.WarningCount());
}

TEST_F(PosixDrivesTest, TheListNeverReplacesTheConfiguration) {
  const std::string conf = WriteConfig("[autoexec]\nmount c " + root_ + "/dos\n");
  env_.Set("QUORVANE_EMULATOR_CONF", conf);
  PosixPlatform host;
  // The protected files passed are empty, so the refusal has to come from the host's own knowledge
  // of which configuration it uses.
  const CreateResult created = host.CreateOutput(conf, {});
  EXPECT_EQ(nullptr, created.File);
  EXPECT_EQ(EEXIST, created.Error);
  // Reading the file back shows that the refused call did not truncate it; the temporary stream
  // lives until the whole expression is done, so its buffer stays valid while the string is built.
  EXPECT_EQ("[autoexec]\nmount c " + root_ + "/dos\n",
            std::string(std::istreambuf_iterator<char>(std::ifstream(conf).rdbuf()), {}));
}

}  // namespace
}  // namespace platform
