// The run from start to exit code: banner, data files, usage, list creation,
// footer and the closing line, through the real binary.
#include <sys/stat.h>

#include <filesystem>

#include "E2eSupport.h"

namespace e2e {
namespace {

const std::string kUsage =
    "■ QUORVANE.EXE outfile [options]\n"
    "\n"
    "/H:<file>  Include header <file> at top of list   /O  Don't list OFFLINE files\n"
    "/I:<file>  Only include directories in <file>     /N  Only list NEW files\n"
    "/X:<file>  Exclude files/directories in <file>    /S  Don't list statistics\n"
    "/D:<days>  File <days> old listed as new          /#  Include download counter\n"
    "/T\"title\"  File list title                        /U  Include uploader name\n"
    "\n"
    "Refer to documentation for further help on commands.\n";

const std::string kStatusMissing =
    "■ Unable to open STATUS.DAT data file.  Please move NORBEQ.EXE into the main\n"
    "  BBS directory, or create a SET BBS= environment variable.\n";

using RunDriverTest = E2eTest;

TEST_F(RunDriverTest, NoParameterShowsBannerAndUsage) {
  Build(OneAreaTree());
  const RunResult r = Run({});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + kUsage, r.Out);
  EXPECT_FALSE(PathExists(root_ + "/FILES.TXT"));
}

TEST_F(RunDriverTest, OnlyBlankArgumentsCountAsNoParameter) {
  Build(OneAreaTree());
  const RunResult r = Run({"", "  \t"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + kUsage, r.Out);
}

TEST_F(RunDriverTest, HelpAndVersionNeedNoData) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(0, help.ExitCode);
  EXPECT_EQ(0u, help.Out.rfind("Usage: quorvane [host options] outfile [options]\n", 0)) << help.Out;
  const RunResult version = Run({"--version"});
  EXPECT_EQ(0, version.ExitCode);
  EXPECT_EQ("QUORVANE v3.00\n", version.Out);
}

TEST_F(RunDriverTest, MissingStatusDatEndsWithFiveBeforeUsage) {
  const RunResult r = Run({});
  EXPECT_EQ(5, r.ExitCode);
  EXPECT_EQ(Banner() + kStatusMissing, r.Out);
}

TEST_F(RunDriverTest, StatusDatIsFoundWithAndWithoutTrailingBackslash) {
  Build(OneAreaTree());
  for (const char* bbs : {"BBS=C:\\BBS", "BBS=C:\\BBS\\"}) {
    const RunResult r = Run({"FILES.TXT"}, {bbs});
    EXPECT_EQ(0, r.ExitCode) << bbs << r.Out;
  }
}

TEST_F(RunDriverTest, UndefinedBbsLooksInTheCurrentFolder) {
  Build(R"(
[bbs]
DataPath = C:\DATA\
[area]
Name = A
FileName = A
)");
  const RunResult r = Run({"FILES.TXT"}, {"BBS="});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
}

TEST_F(RunDriverTest, MissingDataFilesEndWithFive) {
  struct Case {
    const char* remove;
    const char* line;
  };
  for (const Case c : {Case{"/BBS/DATA/UPLOADS.DAT", "■ Unable to open C:\\BBS\\DATA\\UPLOADS.DAT data file.\n"},
                       Case{"/BBS/DATA/VERBOSE.DAT", "■ Unable to open C:\\BBS\\DATA\\VERBOSE.DAT data file.\n"}}) {
    Build(OneAreaTree());
    ASSERT_EQ(0, ::unlink((root_ + c.remove).c_str()));
    const RunResult r = Run({});
    EXPECT_EQ(5, r.ExitCode);
    EXPECT_EQ(Banner() + c.line, r.Out);
  }
}

TEST_F(RunDriverTest, DataPathWithoutBackslashIsJoinedAsStored) {
  Build(R"(
[bbs]
Home = C:\BBS\
DataPath = C:\BBSDATA
)");
  // The data really lie in C:\BBSDATA\; the joined name finds nothing.
  ASSERT_EQ(0, ::unlink((root_ + "/BBSDATAUPLOADS.DAT").c_str()));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(5, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Unable to open C:\\BBSDATAUPLOADS.DAT data file.\n", r.Out);
}

TEST_F(RunDriverTest, FolderInPlaceOfDataFileFailsToOpen) {
  Build(OneAreaTree());
  ASSERT_EQ(0, ::unlink((root_ + "/BBS/STATUS.DAT").c_str()));
  ASSERT_EQ(0, ::mkdir((root_ + "/BBS/STATUS.DAT").c_str(), 0755));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(5, r.ExitCode);
  EXPECT_EQ(Banner() + kStatusMissing, r.Out);
}

TEST_F(RunDriverTest, ShortStatusDatIsAFatalReadFailure) {
  Build(R"(
[bbs]
Home = C:\BBS\
DataPath = C:\BBS\DATA\
StatusBytes = 5665
)");
  const RunResult r = Run({});
  EXPECT_EQ(100, r.ExitCode);
  EXPECT_EQ(Banner() + "■ I/O error 100 reading C:\\BBS\\STATUS.DAT (read past end of file).\n", r.Out);
}

TEST_F(RunDriverTest, EmptyAreaTableGivesPreambleStatisticsAndFooter) {
  Build(R"(
[bbs]
Home = C:\BBS\
DataPath = C:\BBS\DATA\
)");
  const RunResult r = Run({"files.txt"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Creating file listing \"FILES.TXT\".\n■ QUORVANE v3.00; Done.\n", r.Out);
  EXPECT_EQ(
      "\n"
      " ┌─┐                       ┌────────────────────────────────────────────────┐\n"
      " │▒│ Directory Information │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│\n"
      " └─┘                       └────────────────────────────────────────────────┘\n"
      " Directory Name                                           # Files     # Bytes\n"
      " -------------------------------------------------------- ------- -----------\n"
      "                                                          ------- -----------\n"
      " > Directory Totals:                                            0           0\n"
      "\n" +
          Footer(),
      List("files.txt"));
}

TEST_F(RunDriverTest, ListFileInMissingFolderEndsWithTwo) {
  Build(OneAreaTree());
  const RunResult r = Run({"nowhere/files.txt"});
  EXPECT_EQ(2, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Unable to create file listing \"NOWHERE/FILES.TXT\".\n", r.Out);
}

TEST_F(RunDriverTest, ListFileThatIsAFolderEndsWithTwo) {
  Build(OneAreaTree());
  ASSERT_EQ(0, ::mkdir((root_ + "/OUT").c_str(), 0755));
  const RunResult r = Run({"OUT"});
  EXPECT_EQ(2, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Unable to create file listing \"OUT\".\n", r.Out);
}

TEST_F(RunDriverTest, ListFileNameIsReadForNoOptions) {
  // A host path holds slashes: /new/ must not turn on /N, nor /s/ clear /S.
  Build(OneAreaTree());
  ASSERT_EQ(0, ::mkdir((root_ + "/new").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((root_ + "/new/s").c_str(), 0755));
  const RunResult r = Run({root_ + "/new/s/files.txt"});
  EXPECT_EQ(0, r.ExitCode);
  const std::string list = List("new/s/files.txt");
  EXPECT_NE(std::string::npos, list.find("PKTOOLS.ZIP")) << list;
  EXPECT_NE(std::string::npos, list.find("Directory Information")) << list;
}

TEST_F(RunDriverTest, MappedDriveAndLowerCaseNamesOnDisk) {
  Build(OneAreaTree() + "\n[bbs]\nLowerCase = yes\n");
  ASSERT_TRUE(PathExists(root_ + "/bbs/data/utils.dir"));
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  EXPECT_NE(std::string::npos, List().find("PKTOOLS.ZIP"));
}

TEST_F(RunDriverTest, ListNamedInAnotherCaseReplacesTheFileThatIsThere) {
  // DOS names ignore case: files.txt is the FILES.TXT already on disk, and
  // the folder is found the same way.
  Build(OneAreaTree());
  ASSERT_EQ(0, ::mkdir((root_ + "/Lists").c_str(), 0755));
  fixtures::WriteFile(root_ + "/Lists/FILES.TXT", "old list\r\n");
  const RunResult r = Run({"lists/files.txt"});
  EXPECT_EQ(0, r.ExitCode) << r.Out;
  EXPECT_NE(std::string::npos, List("Lists/FILES.TXT").find("PKTOOLS.ZIP"));
  EXPECT_FALSE(PathExists(root_ + "/Lists/files.txt"));
  EXPECT_FALSE(PathExists(root_ + "/lists"));
}

TEST_F(RunDriverTest, UnmappedDriveGetsAHint) {
  Build(OneAreaTree());
  const RunResult r = Run({"FILES.TXT"}, {"QUORVANE_DRIVE_C="});
  EXPECT_EQ(5, r.ExitCode);
  EXPECT_EQ(Banner() + kStatusMissing, r.Out);
  EXPECT_EQ("quorvane: drive C: is not mapped; set QUORVANE_DRIVE_C to the host folder that holds it.\n"
            "quorvane: STATUS.DAT: C:\\BBS\\STATUS.DAT: drive C: is not mapped\n"
            "quorvane: BBS is C:\\BBS; set BBS to the folder that holds STATUS.DAT, as a host path (BBS=/srv/dos/BBS) "
            "or as the board names it (BBS='C:\\BBS' with QUORVANE_DRIVE_C set to the folder of drive C:)\n",
            r.Err);
}

TEST_F(RunDriverTest, WriteFailureOnTheListIsFatal) {
  Build(OneAreaTree());
  const RunResult r = Run({"/dev/full"});
  EXPECT_EQ(101, r.ExitCode);
  EXPECT_EQ(Banner() +
                "■ Creating file listing \"/DEV/FULL\".\n"
                "   └ Utilities\r"
                "■ I/O error 101 writing /dev/full (No space left on device).\n",
            r.Out);
}

TEST_F(RunDriverTest, FooterClosesTheListAndDoneReplacesTheProgressLine) {
  Build(OneAreaTree());
  const RunResult r = Run({"FILES.TXT", "/S"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Creating file listing \"FILES.TXT\".\n   └ Utilities\r■ QUORVANE v3.00; Done.\n", r.Out);
  const std::string list = List();
  ASSERT_GE(list.size(), Footer().size());
  EXPECT_EQ(Footer(), list.substr(list.size() - Footer().size()));
}

TEST_F(RunDriverTest, ClosedStandardInputChangesNothing) {
  // Cron and some daemons start a job with descriptor 0 free, so that the
  // first file the run opens gets it.
  Build(OneAreaTree());
  const RunResult plain = Run({"FILES.TXT", "/#"});
  ASSERT_EQ(0, plain.ExitCode) << plain.Err;
  const std::string list = ReadFile(root_ + "/FILES.TXT");
  std::filesystem::remove(root_ + "/FILES.TXT");
  const RunResult closed =
      RunProgram("/bin/sh", {"-c", "exec \"$0\" FILES.TXT /# <&-", QUORVANE_BINARY}, root_, Environment());
  EXPECT_EQ(0, closed.ExitCode) << closed.Err;
  EXPECT_EQ(plain.Out, closed.Out);
  EXPECT_EQ("", closed.Err);
  EXPECT_EQ(list, ReadFile(root_ + "/FILES.TXT"));
}

}  // namespace
}  // namespace e2e
