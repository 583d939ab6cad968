// The drives of a DOS emulator's configuration: its [autoexec] mount lines,
// read from a file written the way a real one is.
#include <gtest/gtest.h>

#include <string>

#include "platform/EmulatorConfig.h"

namespace platform {
namespace {

// A configuration as a sysop keeps one: many sections, comments in both
// styles, options, and other commands around the mounts.
constexpr std::string_view kRealConfig =
    "# This is the configuration file for the emulator.\n"
    "# Lines starting with a # are comment lines and are ignored.\n"
    "\n"
    "[sdl]\n"
    "fullscreen=false\n"
    "output=surface\n"
    "# mount x /not/this/one\n"
    "\n"
    "[dosbox]\n"
    "machine=svga_s3\n"
    "memsize=16\n"
    "mount q /wrong/section\n"
    "\n"
    "[serial]\n"
    "serial1=nullmodem port:5000\n"
    "\n"
    "[autoexec]\n"
    "# Lines in this section will be run at startup.\r\n"
    "; the board\r\n"
    "@echo off\r\n"
    "MOUNT C /srv/dos\r\n"
    "mount d \"/srv/dos/cd images\" -t cdrom -label BBSCD\n"
    "  mount   e:   ~/floppy  -t floppy\n"
    "Z:\\MOUNT.COM F ~ -freesize 1024\n"
    "mount g relative/folder\n"
    "imgmount h /srv/dos/disk.img -t hdd -size 512,63,16,1023\n"
    "mount c /srv/other\n"
    "mount i /srv/i -t overlay\n"
    "mount j \"/srv/unclosed\n"
    "mount k /srv/with blanks\n"
    "mount -u d\n"
    "mount\n"
    "rem mount l /srv/remark\n"
    "set BBS=C:\\BBS\n"
    "c:\n"
    "cd \\BBS\n"
    "BBS.EXE\n"
    "\n"
    "[AutoExec]\n"
    "mount m /srv/m\n"
    "[ipx]\n"
    "ipx=false\n"
    "mount n /srv/n\n";

TEST(EmulatorConfigTest, ReadsTheMountsOfARealConfiguration) {
  const EmulatorConfig config = ReadEmulatorConfig(kRealConfig, std::string("/home/sysop"));

  std::string mounts;
  for (const ConfigMount& m : config.Mounts)
    mounts += std::string(1, m.Letter) + " " + m.Folder + " @" + std::to_string(m.Line) + " " + m.Text +
              (m.Image ? " (image)\n" : "\n");
  EXPECT_EQ(
      "C /srv/dos @21 MOUNT C /srv/dos\n"
      "E /home/sysop/floppy @23 mount   e:   ~/floppy  -t floppy\n"
      "F /home/sysop @24 Z:\\MOUNT.COM F ~ -freesize 1024\n"
      "H /srv/dos/disk.img @26 imgmount h /srv/dos/disk.img -t hdd -size 512,63,16,1023 (image)\n"
      "K /srv/with @30 mount k /srv/with blanks\n"
      "M /srv/m @40 mount m /srv/m\n",
      mounts);

  std::string problems;
  for (const ConfigProblem& p : config.Problems)
    problems += std::to_string(p.Line) + " " + p.Text + (p.Mapped ? " (mapped): " : ": ") + p.Reason + "\n";
  EXPECT_EQ(
      "25 mount g relative/folder: a relative folder depends on where the emulator starts\n"
      "27 mount c /srv/other: drive C: is mounted already, by line 21, which the emulator keeps\n"
      "28 mount i /srv/i -t overlay: an overlay drive keeps its changes apart from the host folder\n"
      "29 mount j \"/srv/unclosed: a double quote is not closed\n"
      "30 mount k /srv/with blanks (mapped): the words after the folder are ignored; a folder with blanks needs "
      "double quotes\n",
      problems);
}

TEST(EmulatorConfigTest, OneMountLine) {
  struct Case {
    const char* Line;
    const char* Folder;  // the folder of drive C:, or the problem
  };
  // The options may stand before or after the letter and folder, and an option's value is not
  // taken for either of them. "~" stands for the home folder when it is alone or followed by a
  // slash, so "~other/dos" counts as relative, as does "C:\DOS". For "imgmount 2 ... -fs none" the
  // reason given is the option, not the drive number.
  const Case cases[] = {
      {"mount c /srv/dos", "/srv/dos"},
      {"mount C: /srv/dos/", "/srv/dos/"},
      {"@mount c /srv/dos", "/srv/dos"},
      {"\tMoUnT\tc\t/srv/dos\t", "/srv/dos"},
      {"mount -t dir c /srv/dos", "/srv/dos"},
      {"mount c /srv/dos -T CDROM -usecd 0 -ioctl -label \"MY CD\"", "/srv/dos"},
      {"mount c \"/srv/my dos\"", "/srv/my dos"},
      {"mount c /srv/\"my dos\"", "/srv/my dos"},
      {"mount c ~", "/home/sysop"},
      {"mount c ~/dos", "/home/sysop/dos"},
      {"mount c ~other/dos", "problem: a relative folder depends on where the emulator starts"},
      {"mount c C:\\DOS", "problem: a relative folder depends on where the emulator starts"},
      {"mount c", "problem: no host folder"},
      {"mount cd /srv/dos", "problem: \"cd\" is not a drive letter"},
      {"mount 1 /srv/dos", "problem: \"1\" is not a drive letter"},
      {"mount c /srv/dos -label", "problem: the option -label lacks its value"},
      {"mount -t cdrom", "problem: no drive letter"},
      {"imgmount c /srv/dos/c.img", "image /srv/dos/c.img"},
      {"imgmount c /srv/dos/c.img -t hdd -fs fat -size 512,63,16,1023", "image /srv/dos/c.img"},
      {"IMGMOUNT A: ~/floppy.img -t floppy", "image /home/sysop/floppy.img"},
      {"imgmount c \"/srv/my dos/c.img\" -t hdd", "image /srv/my dos/c.img"},
      {"imgmount c /srv/a.img /srv/b.img", "image /srv/a.img, problem: only the first image is read; the others are "
                                          "the drive's swap list"},
      {"imgmount d /srv/cd.iso -t iso", "problem: a CD-ROM image holds no FAT file system"},
      {"imgmount d /srv/cd.img -t cdrom", "problem: a CD-ROM image holds no FAT file system"},
      {"imgmount d /srv/cd.img -fs iso", "problem: a CD-ROM image holds no FAT file system"},
      {"imgmount 2 /srv/hdd.img -fs none", "problem: \"-fs none\" mounts the image as a BIOS disk, not as a DOS drive"},
      {"imgmount c /srv/hdd.img -t vhd", "problem: \"-t vhd\" is no disk image type (hdd or floppy)"},
      {"imgmount c hdd.img", "problem: a relative image path depends on where the emulator starts"},
      {"imgmount c", "problem: no disk image"},
      {"imgmount c /srv/c.img -size", "problem: the option -size lacks its value"},
      {"mounted c /srv/dos", "nothing"},
      {"echo mount c /srv/dos", "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // The header is put before the line because mounts are read from [autoexec] alone. A home
    // folder is passed so that the "~" cases resolve.
    const EmulatorConfig config =
        ReadEmulatorConfig("[autoexec]\n" + std::string(c.Line) + "\n", std::string("/home/sysop"));
    // This text remains when the line gives neither a mount nor a problem, as for "mounted" and
    // "echo mount".
    std::string got = "nothing";
    if (!config.Mounts.empty())
      got = (config.Mounts.front().Image ? "image " : "") + config.Mounts.front().Folder;
    // A line may give both. Two images after imgmount give "image /srv/a.img, problem: only the
    // first image is read; ...".
    if (!config.Problems.empty())
      got = (config.Mounts.empty() ? "" : got + ", ") + "problem: " + config.Problems.front().Reason;
    EXPECT_EQ(c.Folder, got);
    // The comparison above looks at the first entry of each list, so these two limits catch a line
    // that yields more.
    EXPECT_LE(config.Mounts.size(), 1u);
    EXPECT_LE(config.Problems.size(), 1u);
  }
}

TEST(EmulatorConfigTest, HomeMissingAndUnmounting) {
  EmulatorConfig config = ReadEmulatorConfig("[autoexec]\nmount c ~/dos\n", std::nullopt);
  // An assertion that stops the test, since the next line indexes the list and must not do so when
  // it is empty.
  ASSERT_EQ(1u, config.Problems.size());
  EXPECT_EQ("\"~\" names the home folder, and HOME is not set", config.Problems[0].Reason);

  // An unmounted letter may be mounted again; the last mount stands.
  config = ReadEmulatorConfig("[autoexec]\nmount c /a\nmount -u c\nmount c /b\n", std::nullopt);
  ASSERT_EQ(1u, config.Mounts.size());
  EXPECT_EQ("/b", config.Mounts[0].Folder);
  EXPECT_EQ(4, config.Mounts[0].Line);
  EXPECT_TRUE(config.Problems.empty());

  // No [autoexec] section: nothing at all.
  config = ReadEmulatorConfig("[dosbox]\nmount c /srv/dos\n", std::nullopt);
  EXPECT_TRUE(config.Mounts.empty());
  // A mount line outside the section is not reported as a problem either.
  EXPECT_TRUE(config.Problems.empty());
}

}  // namespace
}  // namespace platform
