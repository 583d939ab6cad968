// What the host adds around the DOS program's text: typed arguments turned
// into CP437, and drives taken from the emulator's own configuration.
#include <unistd.h>

#include <algorithm>

#include "E2eSupport.h"

namespace e2e {
namespace {

class HostTextTest : public E2eTest {
 protected:
  // The title line of the list made by the last run.
  std::string TitleLine() {
    const std::string list = List();
    const std::size_t quote = list.find('"');
    if (quote == std::string::npos) return "";
    const std::size_t start = list.rfind('\n', quote) + 1;
    return list.substr(start, list.find('\n', quote) - start);
  }
};

TEST_F(HostTextTest, TitleTypedInUtf8LandsInTheListAsCp437) {
  Build(OneAreaTree());
  struct Case {
    const char* Name;
    const char* Locale;
    std::string Title;  // as the shell passes it
    std::string Line;   // the list's title line, as UTF-8
    std::string Err;
  };
  const Case cases[] = {
      {"UTF-8", "C.UTF-8", "/T\"Café Müller\"", std::string(34, ' ') + "\"CAFé MüLLER\"", ""},
      {"a character CP437 lacks", "C.UTF-8", "/T\"Snow ☃ € here\"", std::string(33, ' ') + "\"SNOW ? ? HERE\"",
       "quorvane: warning: argument '/T\"Snow ☃ € here\"': 2 characters that code page 437 lacks, written as "
       "\"?\"\n"},
      {"not valid UTF-8", "C.UTF-8", "/T\"Caf\x82\"", std::string(37, ' ') + "\"CAFé\"", ""},
      // Under LC_ALL=C the bytes are what the sysop meant: é arrives as two
      // bytes, each a CP437 character.
      {"LC_ALL=C", "C", "/T\"Café\"", std::string(37, ' ') + "\"CAF├⌐\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = Run({"FILES.TXT", "/S", c.Title}, {std::string("LC_ALL=") + c.Locale});
    EXPECT_EQ(0, r.ExitCode) << r.Err;
    EXPECT_EQ(c.Err, r.Err);
    EXPECT_EQ(c.Line, TitleLine());
  }
}

TEST_F(HostTextTest, ListNameKeepsTheBytesAsTyped) {
  Build(OneAreaTree());
  const RunResult r = Run({"Café.txt", "/S"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_EQ("", r.Err);
  EXPECT_TRUE(PathExists(root_ + "/Café.txt"));
}

// A configuration as a sysop has one, with the board's drive mounted in its
// [autoexec] section among other commands.
std::string EmulatorConfig(const std::string& root) {
  return "# the board's emulator\n"
         "[sdl]\nfullscreen=false\n\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n\n"
         "[autoexec]\n"
         "# Lines in this section will be run at startup.\n"
         "@echo off\n"
         "mount c \"" + root + "\" -label BBS\n"
         "imgmount d " + root + "/cd.iso -t iso\n"
         "c:\n"
         "cd \\BBS\n"
         "BBS.EXE\n";
}

TEST_F(HostTextTest, DrivesComeFromTheEmulatorConfiguration) {
  Build(OneAreaTree());
  fixtures::WriteFile(root_ + "/dosbox.conf", EmulatorConfig(root_));
  const RunResult r = Run({"FILES.TXT", "/S"}, {"QUORVANE_DRIVE_C=", "QUORVANE_EMULATOR_CONF=" + root_ + "/dosbox.conf"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  EXPECT_NE(std::string::npos, List().find("PKTOOLS.ZIP"));
  EXPECT_EQ("quorvane: warning: " + root_ + "/dosbox.conf:13: \"imgmount d " + root_ +
                "/cd.iso -t iso\" is not mapped: a CD-ROM image holds no FAT file system\n",
            r.Err);

  // QUORVANE_DRIVE_C wins over the configuration's mount for its letter.
  fixtures::WriteFile(root_ + "/wrong.conf", "[autoexec]\nmount c /nonexistent/board\n");
  const RunResult won = Run({"FILES.TXT", "/S"}, {"QUORVANE_EMULATOR_CONF=" + root_ + "/wrong.conf"});
  EXPECT_EQ(0, won.ExitCode) << won.Err;
  EXPECT_EQ("", won.Err);
}

TEST_F(HostTextTest, MappedDriveFolderThatDoesNotExistIsNamed) {
  Build(OneAreaTree());
  const RunResult r = Run({"FILES.TXT"}, {"QUORVANE_DRIVE_C=" + root_ + "/gone"});
  EXPECT_EQ(5, r.ExitCode);
  // Once for the letter, however many names use it.
  // Once for the letter, however many names use it; the line on STATUS.DAT
  // gives it as the reason.
  EXPECT_EQ("quorvane: warning: drive C: folder " + root_ + "/gone does not exist (set by QUORVANE_DRIVE_C)\n"
            "quorvane: STATUS.DAT: " + root_ + "/gone/BBS/STATUS.DAT: drive C: folder " + root_ +
                "/gone does not exist\n",
            r.Err.substr(0, r.Err.find("quorvane: BBS is")));
}

TEST_F(HostTextTest, HostTextInWarningsCannotDriveTheTerminal) {
  // Escape sequences in the drive variables, the configuration's name and
  // its lines: each warning that quotes them shows their control bytes as
  // "?", and standard error holds no control byte but the line ends.
  Build(OneAreaTree());
  const std::string esc = "\x1b[2J\x1b]0;owned\x07";
  const std::string shown = "?[2J?]0;owned?";
  fixtures::WriteFile(root_ + "/dosbox.conf", "[autoexec]\nmount c \"" + root_ + "\"\nimgmount d cd" + esc + ".iso\n");
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::string warning;  // a line of standard error
  };
  const Case cases[] = {
      {"a drive variable", {"QUORVANE_DRIVE_C=" + root_ + "/gone" + esc},
       "quorvane: warning: drive C: folder " + root_ + "/gone" + shown + " does not exist (set by QUORVANE_DRIVE_C)\n"},
      {"a configuration that is not there", {"QUORVANE_EMULATOR_CONF=" + root_ + "/no" + esc + ".conf"},
       "quorvane: warning: QUORVANE_EMULATOR_CONF: " + root_ + "/no" + shown +
           ".conf: No such file or directory; none of its drives is mapped\n"},
      {"a line of the configuration", {"QUORVANE_DRIVE_C=", "QUORVANE_EMULATOR_CONF=" + root_ + "/dosbox.conf"},
       "quorvane: warning: " + root_ + "/dosbox.conf:3: \"imgmount d cd" + shown +
           ".iso\" is not mapped: a relative image path depends on where the emulator starts\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run({"FILES.TXT", "/S"}, c.env);
    EXPECT_NE(std::string::npos, r.Err.find(c.warning)) << r.Err;
    EXPECT_EQ(0, std::count_if(r.Err.begin(), r.Err.end(),
                               [](char ch) { return ch != '\n' && static_cast<unsigned char>(ch) < 32; }))
        << r.Err;
  }
}

}  // namespace
}  // namespace e2e
