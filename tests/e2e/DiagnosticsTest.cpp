// What a host adds on standard error: a line naming the host path and the
// reason after each console line about a file, and warnings for what the
// DOS program passed over in silence. Standard output and the list stay as
// they are.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "E2eSupport.h"

namespace e2e {
namespace {

using DiagnosticsTest = E2eTest;

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  // A last piece without a line end still counts, and a line end at the very end adds no empty
  // line: "a\nb" and "a\nb\n" both give a and b. Empty text gives no lines, so callers check for
  // that before they use front() or back().
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Build runs again for each case, so a file taken away for one case is back for the next. The exit
// codes fall into three groups: 5 when a database of the board is missing, 2 when the list or a
// companion cannot be made, and 0 when the header or exclude file is missing, since the run goes
// on without it.
TEST_F(DiagnosticsTest, EachFileTheRunCannotUseIsNamedWithItsHostPath) {
  struct Case {
    const char* what;
    std::string missing;  // a file of the tree taken away, or empty
    std::vector<std::string> args;
    int exitCode;
    std::string line;  // the line on standard error, {root} for the tree
  };
  const Case cases[] = {
      {"UPLOADS.DAT", "BBS/DATA/UPLOADS.DAT", {"FILES.TXT"}, 5,
       "quorvane: UPLOADS.DAT: {root}/BBS/DATA/UPLOADS.DAT: No such file or directory"},
      {"VERBOSE.DAT", "BBS/DATA/VERBOSE.DAT", {"FILES.TXT"}, 5,
       "quorvane: VERBOSE.DAT: {root}/BBS/DATA/VERBOSE.DAT: No such file or directory"},
      {"STATUS.DAT", "BBS/STATUS.DAT", {"FILES.TXT"}, 5,
       "quorvane: STATUS.DAT: {root}/BBS/STATUS.DAT: No such file or directory"},
      {"the list, as typed", "", {"nofolder/files.txt"}, 2,
       "quorvane: nofolder/files.txt: folder {root}/nofolder does not exist"},
      {"the list, as typed in UTF-8", "", {"nofolder/caf\xC3\xA9.txt"}, 2,
       "quorvane: nofolder/caf\xC3\xA9.txt: folder {root}/nofolder does not exist"},
      {"the list, two folders down", "", {"nofolder/deeper/files.txt"}, 2,
       "quorvane: nofolder/deeper/files.txt: folder {root}/nofolder does not exist"},
      {"a companion", "", {"--html", "nofolder/files.html", "files.txt"}, 2,
       "quorvane: web page nofolder/files.html: folder {root}/nofolder does not exist"},
      {"the header", "", {"FILES.TXT", "/H:head.txt"}, 0, "quorvane: header file HEAD.TXT: No such file or directory"},
      {"the exclude file", "", {"FILES.TXT", "/X:noex.txt"}, 0,
       "quorvane: exclude file NOEX.TXT: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(OneAreaTree());
    if (!c.missing.empty()) {
      ASSERT_EQ(0, ::unlink((root_ + "/" + c.missing).c_str()));
    }
    const RunResult r = Run(c.args);
    EXPECT_EQ(c.exitCode, r.ExitCode);
    std::string line = c.line;
    // The 6 is the length of {root}. One replacement is enough here because no expected line holds
    // the marker twice.
    if (const std::size_t at = line.find("{root}"); at != std::string::npos) line.replace(at, 6, root_);
    const std::vector<std::string> err = Lines(r.Err);
    // This has to stop the test, as front() on an empty vector is undefined. After it only the
    // first line is compared, so warnings that follow do not fail the case.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(line, err.front());
  }
}

// Unlike the test above, this one accepts the expected line anywhere on standard error, not just
// as the first.
TEST_F(DiagnosticsTest, EachReasonIsTheTrueOne) {
  // A FIFO or a device is no folder, and a file the run reads that is named
  // as the list is said to be one.
  struct Case {
    const char* what;
    const char* replaced;  // a file of the tree that becomes a FIFO, or empty
    std::vector<std::string> args;
    int exitCode;
    std::string line;  // a line of standard error, {root} for the tree
  };
  const std::string conf = "QUORVANE_EMULATOR_CONF={root}/dosbox.conf";
  const Case cases[] = {
      {"UPLOADS.DAT, a FIFO", "BBS/DATA/UPLOADS.DAT", {"FILES.TXT"}, 5,
       "quorvane: UPLOADS.DAT: {root}/BBS/DATA/UPLOADS.DAT: not a regular file"},
      {"STATUS.DAT, a FIFO", "BBS/STATUS.DAT", {"FILES.TXT"}, 5,
       "quorvane: STATUS.DAT: {root}/BBS/STATUS.DAT: not a regular file"},
      {"the header, a FIFO", "HEAD.TXT", {"FILES.TXT", "/H:HEAD.TXT"}, 0,
       "quorvane: header file HEAD.TXT: not a regular file"},
      {"the include file as the list", "", {"INC.TXT", "/I:INC.TXT"}, 2,
       "quorvane: INC.TXT: this is INC.TXT, the include file (/I:), which the run reads"},
      {"the emulator configuration as the list", "", {"dosbox.conf"}, 2,
       "quorvane: dosbox.conf: this is {root}/dosbox.conf, the emulator configuration (QUORVANE_EMULATOR_CONF), which "
       "the run reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both text files are in the tree for all cases: the header case needs a HEAD.TXT to turn into
    // a FIFO, and the include case needs an INC.TXT that is read and also named as the list.
    Build(OneAreaTree() + "\n[text INC.TXT]\nUTILS\n[end]\n\n[text HEAD.TXT]\nA header\n[end]\n");
    fixtures::WriteFile(root_ + "/dosbox.conf", "[autoexec]\nmount c " + root_ + "\n");
    if (*c.replaced != '\0') {
      ASSERT_EQ(0, ::unlink((root_ + "/" + c.replaced).c_str()));
      // mkfifo fails on a name that exists, hence the unlink first. Nothing ever writes to this
      // FIFO, so a run that simply opened it for reading would hang instead of reporting a reason.
      ASSERT_EQ(0, ::mkfifo((root_ + "/" + c.replaced).c_str(), 0644));
    }
    // An entry with nothing after the equals sign takes the variable out of the environment. With
    // QUORVANE_DRIVE_C gone, the mount line in dosbox.conf is what places drive C: at the tree.
    const RunResult r = Run(c.args, {"QUORVANE_DRIVE_C=", "QUORVANE_EMULATOR_CONF=" + root_ + "/dosbox.conf"});
    EXPECT_EQ(c.exitCode, r.ExitCode);
    std::string line = c.line;
    if (const std::size_t at = line.find("{root}"); at != std::string::npos) line.replace(at, 6, root_);
    // The added line end makes sure that the reason stops where expected and has no further words
    // after it.
    EXPECT_NE(std::string::npos, r.Err.find(line + "\n")) << r.Err;
    // The next case builds the tree again in the same folder. A FIFO left under one of its names
    // could hold that up, since a plain open for writing waits for a reader.
    if (*c.replaced != '\0') ::unlink((root_ + "/" + c.replaced).c_str());
  }
}

TEST_F(DiagnosticsTest, AFolderOfTheBoardIsShownAsTheHostOrTheBoardNamesItNeverHalfAndHalf) {
  // BBS as a host path names STATUS.DAT's folder by it, with no DOS
  // backslash after it; a name on a drive that is not mapped is shown as
  // the board gives it, with backslashes.
  Build(OneAreaTree());
  // The typed list name has to point at a .DAT file that really is in the folder BBS names, so the
  // run refuses it with exit code 2 rather than writing over it.
  fixtures::WriteFile(root_ + "/BBS/MESSAGES.DAT", "the messages");
  RunResult r = Run({"BBS/MESSAGES.DAT"}, {"BBS=" + root_ + "/BBS"});
  EXPECT_EQ(2, r.ExitCode);
  EXPECT_EQ("quorvane: BBS/MESSAGES.DAT: this is a database of the board (a .DAT or .DIR file in " + root_ + "/BBS)\n",
            r.Err);
  // Here STATUS.DAT is still found through the host path in BBS, but the folder of UPLOADS.DAT is
  // on drive C:, which no longer has a mapping. The message therefore has to keep the DOS form of
  // the name.
  r = Run({"FILES.TXT"}, {"QUORVANE_DRIVE_C=", "BBS=" + root_ + "/BBS"});
  EXPECT_EQ(5, r.ExitCode);
  EXPECT_NE(std::string::npos, r.Err.find("quorvane: UPLOADS.DAT: C:\\BBS\\DATA\\UPLOADS.DAT: drive C: is not mapped\n"))
      << r.Err;
}

TEST_F(DiagnosticsTest, BbsCutAt255CharactersIsSaid) {
  // DOS held the name of STATUS.DAT, BBS and a backslash before it, in 255
  // characters.
  Build(OneAreaTree());
  // A backslash and STATUS.DAT take 11 characters. 244 + 11 = 255 just fits and gives no warning;
  // 245 + 11 = 256 is the first length that is cut, and 300 is well past it.
  for (const std::size_t length : {244u, 245u, 300u}) {
    SCOPED_TRACE(length);
    // Pads the root with a slash and a run of B to exactly the wanted length: a root of 20
    // characters and a length of 244 give 223 of them. The root must be shorter than the length,
    // or the unsigned subtraction wraps around. The folder is never created, so all three lengths
    // end with exit code 5.
    const std::string bbs = tree_.Root + "/" + std::string(length - tree_.Root.size() - 1, 'B');
    const RunResult r = Run({"FILES.TXT"}, {"BBS=" + bbs});
    EXPECT_EQ(5, r.ExitCode);
    const std::string warning = "quorvane: warning: BBS is " + std::to_string(length) +
                                " characters long; with a backslash and STATUS.DAT after it, the name is cut to the 255 "
                                "characters DOS held: " + (bbs + "\\STATUS.DAT").substr(0, 255) + "\n";
    // Position 0 means that standard error starts with the warning. For 244 the search must find
    // nothing at all.
    EXPECT_EQ(length > 244 ? 0u : std::string::npos, r.Err.find(warning)) << r.Err;
  }
}

TEST_F(DiagnosticsTest, StatusDatTellsWhereItLookedAndHowToSetBbs) {
  Build(OneAreaTree());
  // The empty value removes the BBS variable that Build's tree would otherwise supply.
  const RunResult r = Run({"FILES.TXT"}, {"BBS="});
  EXPECT_EQ(5, r.ExitCode);
  const std::vector<std::string> err = Lines(r.Err);
  ASSERT_EQ(2u, err.size()) << r.Err;
  EXPECT_EQ("quorvane: STATUS.DAT: No such file or directory", err[0]);
  // Only the start of the line is fixed; what comes after "holds STATUS.DAT" is free to change.
  EXPECT_EQ(0u, err[1].find("quorvane: BBS is not set, so STATUS.DAT was looked for in the current folder, " + root_ +
                            "; set BBS to the folder that holds STATUS.DAT"))
      << err[1];
  // With no argument at all, a first try, the help is pointed at too.
  const RunResult plain = Run({}, {"BBS="});
  EXPECT_EQ(5, plain.ExitCode);
  const std::vector<std::string> plainErr = Lines(plain.Err);
  ASSERT_EQ(3u, plainErr.size()) << plain.Err;
  // The second line must be the same with and without arguments, so the pointer to the help comes
  // as an extra third line and does not replace it.
  EXPECT_EQ(err[1], plainErr[1]);
  EXPECT_EQ("quorvane: quorvane --help tells how to point it at a board and what to type", plainErr[2]);
}

TEST_F(DiagnosticsTest, WarningsForWhatTheListPassesOverInSilence) {
  struct Case {
    const char* what;
    std::string tree;
    std::vector<std::string> args;
    std::vector<std::string> warnings;
  };
  // The second area has no .DIR file in either place the run looks, so it is skipped with a
  // warning while the first is still listed.
  const std::string twoAreas = OneAreaTree() + "\n[area]\nName = Gone\nFileName = GONE\nPath = C:\\GONE\\\nDir = none\n";
  std::string elevenUnused;
  std::vector<std::string> elevenWarnings;
  // Eleven entries are one more than the ten that are named singly. The eleventh goes into the
  // excluded text but gets no warning of its own; it is counted in the closing "1 more" line.
  for (int i = 1; i <= 11; ++i) {
    elevenUnused += "NONE" + std::to_string(i) + ".ZIP\n";
    if (i <= 10)
      elevenWarnings.push_back("exclude entry " + std::to_string(i) + " \"NONE" + std::to_string(i) +
                               ".ZIP\" left out no area and no file");
  }
  elevenWarnings.push_back("1 more exclude entry left out no area and no file");
  // INCLUDE1.TXT has 8 + 1 + 3 = 12 characters and stays whole, while INCLUDE12.TXT has 13 and
  // becomes INCLUDE12.TX. In that case the tree holds the files under their cut names, so the cuts
  // are the only warnings. In the include-list.txt case the tree holds the full name, so the cut
  // name is not found and a second warning follows. The pktools.* case also shows that an entry
  // matches PKTOOLS.ZIP regardless of case.
  const Case cases[] = {
      {"a missing include file lists no area", OneAreaTree(), {"FILES.TXT", "/I:NOIN.TXT"},
       {"include file NOIN.TXT is missing: no area is listed"}},
      {"a missing exclude file excludes nothing", OneAreaTree(), {"FILES.TXT", "/X:NOEX.TXT"},
       {"exclude file NOEX.TXT is missing: nothing is excluded"}},
      {"a file name cut by the option", OneAreaTree() + "\n[text include-list.txt]\nUTILS\n[end]\n",
       {"FILES.TXT", "/I:include-list.txt"},
       {"/I:include-list.txt is cut to its first 12 characters: INCLUDE-LIST",
        "include file INCLUDE-LIST is missing: no area is listed"}},
      {"file names of 12 characters are not cut",
       OneAreaTree() + "\n[text INCLUDE1.TXT]\nUTILS\n[end]\n[text HEADERFL.TXT]\nThe header\n[end]\n",
       {"FILES.TXT", "/I:INCLUDE1.TXT", "/H:HEADERFL.TXT"}, {}},
      {"file names of 13 characters are",
       OneAreaTree() + "\n[text INCLUDE12.TX]\nUTILS\n[end]\n[text HEADERFL1.TX]\nThe header\n[end]\n",
       {"FILES.TXT", "/I:INCLUDE12.TXT", "/H:HEADERFL1.TXT"},
       {"/H:HEADERFL1.TXT is cut to its first 12 characters: HEADERFL1.TX",
        "/I:INCLUDE12.TXT is cut to its first 12 characters: INCLUDE12.TX"}},
      {"eleven unused entries: the first ten by name, then the one more", OneAreaTree() + "\n[text EX.TXT]\n" + elevenUnused + "[end]\n",
       {"FILES.TXT", "/X:EX.TXT"}, elevenWarnings},
      {"entries that took no effect", OneAreaTree() + "\n[text IN.TXT]\nUTILS\nUTILZ\n[end]\n[text EX.TXT]\nNONE.ZIP\n[end]\n",
       {"FILES.TXT", "/I:IN.TXT", "/X:EX.TXT"},
       {"exclude entry 1 \"NONE.ZIP\" left out no area and no file", "include entry 2 \"UTILZ\" let no area in"}},
      {"an exclude entry that leaves out a file is used",
       OneAreaTree() + "\n[text EX.TXT]\npktools.*\n[end]\n", {"FILES.TXT", "/X:EX.TXT"}, {}},
      {"an area without its .DIR file", twoAreas, {"FILES.TXT"},
       {"area 1 \"Gone\" is skipped: its .DIR file is neither {root}/BBS/DATA/GONE.DIR nor {root}/GONE/GONE.DIR"}},
      {"nothing to say", OneAreaTree(), {"FILES.TXT"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.tree);
    const RunResult r = Run(c.args);
    EXPECT_EQ(0, r.ExitCode);
    std::vector<std::string> warnings;
    // Keeps just the warnings, without their prefix of 19 characters. Other lines, such as the one
    // with the reason a file could not be opened, are passed over here.
    for (const std::string& line : Lines(r.Err))
      if (line.rfind("quorvane: warning: ", 0) == 0) warnings.push_back(line.substr(19));
    std::vector<std::string> expected;
    // Each warning is taken by copy because the marker is replaced in it. The loop is needed as
    // the .DIR warning names two host paths.
    for (std::string w : c.warnings) {
      for (std::size_t at; (at = w.find("{root}")) != std::string::npos;) w.replace(at, 6, root_);
      expected.push_back(w);
    }
    // Comparing the whole vectors checks order and number as well as wording, and an empty
    // expectation means that no warning may appear.
    EXPECT_EQ(expected, warnings) << r.Err;
  }
}

TEST_F(DiagnosticsTest, AreasPastTheStatisticsTableAreCounted) {
  // 258 areas against 256 rows leave the 2 that the warning counts. Being left out of the table is
  // no failure, so the exit code stays 0, and with /S the warning is not given.
  std::string tree(kBbsSection);
  for (int i = 0; i < 258; ++i)
    tree += "\n[area]\nName = Area " + std::to_string(i) + "\nFileName = A" + std::to_string(i) + "\nPath = C:\\A\\\n";
  Build(tree);
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ("quorvane: warning: 2 listed areas are left out of the statistics table, which has rows for the first 256\n",
            r.Err);
  EXPECT_EQ("", Run({"FILES.TXT", "/S"}).Err);
}

TEST_F(DiagnosticsTest, AFatalReportNamesTheHostFile) {
  // DirBytes = 100 makes SHORT.DIR end before the run has read what it needs. The report gives the
  // DOS name first and then the host file, with exit code 100 rather than the 5 of a missing
  // database.
  Build(OneAreaTree() + "\n[area]\nName = Short\nFileName = SHORT\nPath = C:\\S\\\nDirBytes = 100\n");
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(100, r.ExitCode);
  EXPECT_EQ("quorvane: C:\\BBS\\DATA\\SHORT.DIR: " + root_ + "/BBS/DATA/SHORT.DIR: reading: read past end of file\n", r.Err);
}


TEST_F(DiagnosticsTest, AMappedDriveWithoutItsFolderIsToldOfWhenNoNameUsesIt) {
  Build(OneAreaTree());
  // The cdrom folder is never made, and nothing in the tree is on drive D:, so the warning has to
  // come from the mapping itself.
  const std::string line = "quorvane: warning: drive D: folder " + root_ +
                           "/cdrom does not exist (set by QUORVANE_DRIVE_D)\n";
  RunResult r = Run({"FILES.TXT"}, {"QUORVANE_DRIVE_D=" + root_ + "/cdrom"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(line, r.Err);
  // --check counts it.
  r = Run({"--check", "FILES.TXT"}, {"QUORVANE_DRIVE_D=" + root_ + "/cdrom"});
  // The same warning that leaves a normal run at 0 turns the result of --check into 3.
  EXPECT_EQ(3, r.ExitCode);
  EXPECT_EQ(0u, r.Err.rfind(line, 0)) << r.Err;
  EXPECT_TRUE(EndsWith(r.Err, "quorvane: check: 1 warning; nothing was written\n")) << r.Err;
}

TEST_F(DiagnosticsTest, CheckRunsEverythingButWritesNothing) {
  // The area without a .DIR file supplies one warning to each check that gets as far as its
  // summary. With the missing exclude file as well, the count is 2.
  Build(OneAreaTree() + "\n[area]\nName = Gone\nFileName = GONE\nPath = C:\\GONE\\\nDir = none\n");
  // An earlier list with known content shows after each case whether a check has touched it.
  fixtures::WriteFile(root_ + "/FILES.TXT", "earlier list\r\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string lastLine;
  };
  const Case cases[] = {
      {"a board with a warning", {"--check", "FILES.TXT"}, 3, "quorvane: check: 1 warning; nothing was written"},
      {"-q keeps the warning off the screen, not out of the count", {"--check", "-q", "FILES.TXT"}, 3,
       "quorvane: check: 1 warning; nothing was written"},
      {"a missing exclude file is one more", {"--check", "FILES.TXT", "/X:EX.TXT"}, 3, "quorvane: check: 2 warnings; nothing was written"},
      {"a list that cannot be made", {"--check", "nofolder/FILES.TXT"}, 2,
       "quorvane: nofolder/FILES.TXT: folder {root}/nofolder does not exist"},
      {"the companions are checked too", {"--check", "--html", "BBS/DATA/UPLOADS.DAT", "FILES.TXT"}, 2,
       "quorvane: BBS/DATA/UPLOADS.DAT: this is a database of the board (a .DAT or .DIR file in C:\\BBS\\DATA\\)"},
  };
  // One tree serves all cases, because a check is expected to leave it as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.args);
    EXPECT_EQ(c.exitCode, r.ExitCode) << r.Err;
    const std::vector<std::string> err = Lines(r.Err);
    ASSERT_FALSE(err.empty());
    std::string last = c.lastLine;
    if (const std::size_t at = last.find("{root}"); at != std::string::npos) last.replace(at, 6, root_);
    // The summary comes after the warnings, so the last line is compared. For a list or companion
    // that cannot be made, the last line is the error, with exit code 2.
    EXPECT_EQ(last, err.back());
    EXPECT_EQ(std::string::npos, r.Out.find("Creating file listing"));
    EXPECT_EQ(std::string::npos, r.Out.find("Done."));
    EXPECT_EQ("earlier list\r\n", ReadFile(root_ + "/FILES.TXT"));
  }
}

TEST_F(DiagnosticsTest, CheckSummarisesWhatARunWouldWrite) {
  Build(OneAreaTree());
  // A real run under another name gives the size that the check has to foretell, so the test needs
  // no fixed number that would change with the layout of the list.
  const RunResult real = Run({"REAL.TXT"});
  ASSERT_EQ(0, real.ExitCode);
  const std::size_t bytes = ReadFile(root_ + "/REAL.TXT").size();
  const RunResult r = Run({"--check", "FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  // Puts in the thousands comma by hand. Adding 1000 and dropping the first digit keeps leading
  // zeros: 12045 gives 12 and 1045, so "12,045". This holds for sizes from 1,000 to 999,999 bytes.
  const std::string grouped = std::to_string(bytes / 1000) + "," + std::to_string(bytes % 1000 + 1000).substr(1);
  // The 1,280 bytes come from Blocks = 10 in OneAreaTree, at 128 bytes a block.
  EXPECT_EQ("quorvane: check: 1 of 1 areas would be listed; 0 left out by the include and exclude lists, 0 skipped for "
            "want of a .DIR file\n"
            "quorvane: check: 1 online and 0 offline files would be listed, 1,280 bytes of them\n"
            "quorvane: check: the list would have " + grouped + " bytes and be written to " + root_ + "/FILES.TXT\n"
            "quorvane: check: drive C: is " + root_ + " (QUORVANE_DRIVE_C)\n"
            "quorvane: check: 0 warnings; nothing was written\n",
            r.Err);
  EXPECT_FALSE(PathExists(root_ + "/FILES.TXT"));
}

}  // namespace
}  // namespace e2e
