// Area sections through the real binary: the loop over UPLOADS.DAT, the
// banners, the file entries, the totals and the statistics entries.
#include <unistd.h>

#include <filesystem>

#include "E2eSupport.h"

namespace e2e {
namespace {

using AreaSectionTest = E2eTest;

TEST_F(AreaSectionTest, WorkedExampleByteForByte) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Utilities
FileName = UTILS
Path = C:\FILES\UTILS\

[file]
Name = DISKCAT1.ZIP
Description = Disk catalogue tool with search, sorting and label printing
Downloads = 12
Blocks = 1700
Uploader = Night Owl
Date = today-4
Verbose = Reads floppy and hard disk directories into one | database, prints labels on dot-matrix printers and | exports every list as plain text.
)");
  const RunResult r = Run({"FILES.TXT", "/D:7", "/#", "/U"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Creating file listing \"FILES.TXT\".\n   └ Utilities\r■ QUORVANE v3.00; Done.\n", r.Out);
  EXPECT_EQ(Expand("\n"
                   " ■ Files which are tagged new are less than 7 day(s) old.\n"
                   "\n"
                   " ┌─┐           ┌────────────────────────────────────────────────────────────┐\n"
                   " │▒│ Utilities │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│\n"
                   " └─┘           └────────────────────────────────────────────────────────────┘\n"
                   " Filename.Ext Bytes   Date      Description\n"
                   " -------- --- ------- --------  ---------------------------------------------\n"
                   " DISKCAT1.ZIP 217600  {today-4}* Disk catalogue tool with search, sorting and\n"
                   "                                label printing Reads floppy and hard disk\n"
                   "                                directories into one database, prints labels\n"
                   "                                on dot-matrix printers and exports every list\n"
                   "                                as plain text.\n"
                   "                                Downloaded 12 times.\n"
                   "                                Uploaded by Night Owl.\n"
                   "\n"
                   " > Total of 1 online files (217,600 bytes) in this file area.\n"
                   "\n") +
                StatisticsHead() +
                " Utilities ..............................................       1     217,600\n" + StatisticsRule() +
                " > Directory Totals:                                            1     217,600\n"
                "\n" +
                Footer(),
            List());
}

TEST_F(AreaSectionTest, ColourCodesAreStrippedEverywhere) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = \x031Utilities \x032& Tools\x03
FileName = UTILS
[file]
Name = A.ZIP
Description = A
Blocks = 1
Date = 01/01/90
)");
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_NE(std::string::npos, r.Out.find("   └ Utilities & Tools\r")) << r.Out;
  const std::string list = List();
  EXPECT_EQ(0u, list.find(AreaBanner("Utilities & Tools"))) << list;
  EXPECT_NE(std::string::npos, list.find(" Utilities & Tools ......")) << list;
}

TEST_F(AreaSectionTest, NamesOfFortyAndOfNoCharacters) {
  const std::string forty(40, 'N');
  Build(std::string(kBbsSection) + "[area]\nName = " + forty + R"(
FileName = LONG
[file]
Name = A.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name =
FileName = NONAME
[file]
Name = B.ZIP
Blocks = 2
Date = 01/01/90
)");
  EXPECT_EQ(0, Run({"FILES.TXT"}).ExitCode);
  const std::string list = List();
  EXPECT_NE(std::string::npos, list.find(AreaBanner(forty))) << list;
  EXPECT_NE(std::string::npos, AreaBanner(forty).find("┌" + Repeat("─", 29) + "┐"));
  EXPECT_NE(std::string::npos, list.find(AreaBanner(""))) << list;
  // Only the named area has a row; the unnamed one adds nothing.
  EXPECT_NE(std::string::npos, list.find(StatisticsHead() + " " + forty + " ...............       1         128\n" +
                                         StatisticsRule() +
                                         " > Directory Totals:                                            1         128\n"))
      << list;
}

TEST_F(AreaSectionTest, HeaderCounts) {
  struct Case {
    const char* what;
    const char* count;
    std::string body;  // what the list holds before the statistics
  };
  const std::string three = " A.ZIP 128     01/01/90  \n B.ZIP 256     01/01/90  \n C.ZIP 384     01/01/90  \n";
  const Case cases[] = {
      {"count 0: no section", "0", ""},
      {"negative count: no section", "-3", ""},
      {"count below the records: stops after it", "2",
       AreaBanner("Area") + " A.ZIP 128     01/01/90  \n B.ZIP 256     01/01/90  \n\n"
                         " > Total of 2 online files (384 bytes) in this file area.\n\n"},
      {"count above the records: stops at the end", "32767",
       AreaBanner("Area") + three + "\n > Total of 3 online files (768 bytes) in this file area.\n\n"},
  };
  for (const Case& c : cases) {
    Build(std::string(kBbsSection) + "[area]\nName = Area\nFileName = AREA\nCount = " + c.count + R"(
[file]
Name = A.ZIP
Blocks = 1
Date = 01/01/90
[file]
Name = B.ZIP
Blocks = 2
Date = 01/01/90
[file]
Name = C.ZIP
Blocks = 3
Date = 01/01/90
)");
    EXPECT_EQ(0, Run({"FILES.TXT", "/S"}).ExitCode) << c.what;
    EXPECT_EQ(c.body + Footer(), List()) << c.what;
  }
}

TEST_F(AreaSectionTest, HeaderOverAnEmptyFileGivesZeroTotals) {
  Build(std::string(kBbsSection) + "[area]\nName = Area\nFileName = AREA\nCount = 5\n");
  EXPECT_EQ(0, Run({"FILES.TXT", "/S"}).ExitCode);
  EXPECT_EQ(AreaBanner("Area") + " > Total of 0 online files (0 bytes) in this file area.\n\n" + Footer(), List());
}

constexpr std::string_view kThreeAreas = R"(
[area]
Name = Games
FileName = GAMES
[file]
Name = G.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Utils
FileName = UTILS
[file]
Name = U.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Texts
FileName = TEXTS
[file]
Name = T.ZIP
Blocks = 1
Date = 01/01/90
[text EX.TXT lf]
utils
[end]
[text IN.TXT lf]
#:0
utils
[end]
)";

TEST_F(AreaSectionTest, ExcludedAndNotIncludedAreasShowOnlyTheirProgressLine) {
  Build(std::string(kBbsSection) + std::string(kThreeAreas));
  const RunResult r = Run({"FILES.TXT", "/X:EX.TXT", "/I:IN.TXT", "/S"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() +
                "■ Creating file listing \"FILES.TXT\".\n"
                "   └ Games\r   └ Utils\r   └ Texts\r■ QUORVANE v3.00; Done.\n",
            r.Out);
  EXPECT_EQ(AreaBanner("Games") + " G.ZIP 128     01/01/90  \n\n > Total of 1 online files (128 bytes) in this file area.\n\n" +
                Footer(),
            List());
}

TEST_F(AreaSectionTest, IncludeFileThatIsMissingListsNoArea) {
  Build(std::string(kBbsSection) + std::string(kThreeAreas));
  const RunResult r = Run({"FILES.TXT", "/I:NOPE.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() +
                "■ Unable to open include file \"NOPE.TXT\".\n"
                "■ Creating file listing \"FILES.TXT\".\n"
                "   └ Games\r   └ Utils\r   └ Texts\r■ QUORVANE v3.00; Done.\n",
            r.Out);
  EXPECT_EQ(StatisticsHead() + StatisticsRule() +
                " > Directory Totals:                                            0           0\n\n" + Footer(),
            List());
}

TEST_F(AreaSectionTest, SelectionFileThatIsAFolderIsReportedMissing) {
  Build(std::string(kBbsSection) + std::string(kThreeAreas));
  ASSERT_EQ(0, ::mkdir((root_ + "/DIRX").c_str(), 0755));
  const RunResult r = Run({"FILES.TXT", "/X:DIRX", "/S"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_NE(std::string::npos, r.Out.find("■ Unable to open exclude file \"DIRX\".\n")) << r.Out;
}

TEST_F(AreaSectionTest, TotalsWithoutNewOnly) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Hidden
FileName = HIDDEN
[file]
Name = NV.ZIP
Blocks = 1
Date = 01/01/90
Status = notvalidated
[area]
Name = Tapes
FileName = TAPES
[file]
Name = T1.ZIP
Description = On tape
Blocks = 1
Date = 01/01/90
Status = offline
[file]
Name = T2.ZIP
Blocks = 1
Date = 01/01/90
Status = offline
)");
  EXPECT_EQ(0, Run({"FILES.TXT", "/S"}).ExitCode);
  EXPECT_EQ(AreaBanner("Hidden") + " > Total of 0 online files (0 bytes) in this file area.\n\n" + AreaBanner("Tapes") +
                " T1.ZIP Offline           On tape\n"
                " T2.ZIP Offline           \n"
                "\n"
                " > Total of 0 online files (0 bytes) in this file area.\n"
                " > Total of 2 offline files in this area.\n"
                "\n" +
                Footer(),
            List());
}

TEST_F(AreaSectionTest, TotalsUnderNewOnly) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Old
FileName = OLD
[file]
Name = OLD.ZIP
Blocks = 1
Date = today-100
[area]
Name = Beyond
FileName = BEYOND
Count = 1
[file]
Name = OLD.ZIP
Blocks = 1
Date = today-100
[file]
Name = NEW.ZIP
Blocks = 1
Date = today-1
[area]
Name = Unlisted
FileName = UNLISTED
[file]
Name = NV.ZIP
Blocks = 1
Date = today
Status = notvalidated
[area]
Name = Tapes
FileName = TAPES
[file]
Name = TAPE.ZIP
Blocks = 1
Date = today
Status = offline
[area]
Name = Fresh
FileName = FRESH
[file]
Name = FRESH.ZIP
Blocks = 8
Date = today-2
)");
  EXPECT_EQ(0, Run({"FILES.TXT", "/N", "/S"}).ExitCode);
  const std::string zero = " > Total of 0 new files (0 bytes) in this file area.\n\n";
  EXPECT_EQ(Expand("\n ■ Files which are tagged new are less than 7 day(s) old.\n") + AreaBanner("Beyond") + zero +
                AreaBanner("Unlisted") + zero + AreaBanner("Tapes") + " TAPE.ZIP Offline           \n" + zero +
                AreaBanner("Fresh") + Expand(" FRESH.ZIP 1024    {today-2}* \n") +
                "\n > Total of 1 new files (1,024 bytes) in this file area.\n\n" + Footer(),
            List());
}

TEST_F(AreaSectionTest, DirFileIsOpenedWhereTheFlagSays) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Games
FileName = GAMES
Path = C:\FILES\GAMES\
Flags = 4
[file]
Name = G.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Other bits
FileName = UTILS
Path = C:\FILES\UTILS\
Flags = 251
[file]
Name = U.ZIP
Blocks = 1
Date = 01/01/90
)");
  ASSERT_TRUE(PathExists(root_ + "/FILES/GAMES/GAMES.DIR"));
  ASSERT_TRUE(PathExists(root_ + "/BBS/DATA/UTILS.DIR"));
  EXPECT_EQ(0, Run({"FILES.TXT", "/S"}).ExitCode);
  const std::string list = List();
  EXPECT_NE(std::string::npos, list.find(" G.ZIP ")) << list;
  EXPECT_NE(std::string::npos, list.find(" U.ZIP ")) << list;
}

TEST_F(AreaSectionTest, NamesFromTheRecordsAreFoundAsDosStoredThem) {
  // DOS cut a name to 8 characters and its extension to 3 and dropped the
  // blanks before the dot, so a board made under DOS keeps its files under
  // those names; a host copy may keep a long name, which is found first.
  const std::string board = std::string(kBbsSection) + R"(
[area]
Name = Utilities
FileName = UTILITIES
[file]
Name = U.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Games
FileName = "GAMES "
Path = C:\FILES\GAMES\
Flags = 4
[file]
Name = G.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Old archives
FileName = OLD
Path = C:\FILES\OLDARCHIVES\
Flags = 4
[file]
Name = O.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Long names
FileName = LONGNAMES
[file]
Name = L.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Decoy
FileName = LONGNAME
[file]
Name = D.ZIP
Blocks = 1
Date = 01/01/90
[area]
Name = Not yet made
FileName = NEWSTUFFS
Path = C:\FILES\GAMES\
Flags = 4
Dir = none
)";
  const auto build = [&] {
    Build(board);
    std::filesystem::rename(root_ + "/BBS/DATA/UTILITIES.DIR", root_ + "/BBS/DATA/UTILITIE.DIR");
    std::filesystem::rename(root_ + "/FILES/GAMES/GAMES .DIR", root_ + "/FILES/GAMES/GAMES.DIR");
    std::filesystem::remove_all(root_ + "/FILES/OLDARCHI");
    std::filesystem::rename(root_ + "/FILES/OLDARCHIVES", root_ + "/FILES/OLDARCHI");
  };
  build();
  const RunResult r = Run({"FILES.TXT", "/S"});
  EXPECT_EQ(0, r.ExitCode) << r.Err;
  const std::string list = List();
  for (const std::string listed : {" U.ZIP ", " G.ZIP ", " O.ZIP ", " L.ZIP ", " D.ZIP "}) {
    const std::size_t at = list.find(listed);
    EXPECT_TRUE(at != std::string::npos && list.find(listed, at + 1) == std::string::npos) << listed << "\n" << list;
  }
  // The area LONGNAMES lists its own file, not LONGNAME's.
  EXPECT_LT(list.find(" L.ZIP "), list.find("Decoy")) << list;
  EXPECT_EQ("quorvane: warning: area 5 \"Not yet made\" is skipped: its .DIR file is neither " + root_ +
                "/BBS/DATA/NEWSTUFFS.DIR nor " + root_ + "/FILES/GAMES/NEWSTUFFS.DIR\n",
            r.Err);

  // The guard protects the names the files have, or would be given.
  struct Case {
    const char* target;
    const char* record;  // the .DIR name the area record gives
  };
  for (const Case c : {Case{"FILES/GAMES/GAMES.DIR", "C:\\FILES\\GAMES\\GAMES .DIR"},
                       // the long name, which the host does not have: the
                       // next run would read the list as the area's files
                       Case{"BBS/DATA/UTILITIES.DIR", "C:\\BBS\\DATA\\UTILITIES.DIR"},
                       Case{"bbs/data/Utilities.dir", "C:\\BBS\\DATA\\UTILITIES.DIR"},
                       Case{"FILES/GAMES/GAMES .DIR", "C:\\FILES\\GAMES\\GAMES .DIR"},
                       Case{"FILES/OLDARCHI/OLD.DIR", "C:\\FILES\\OLDARCHIVES\\OLD.DIR"},
                       Case{"files/games/newstuff.dir", "C:\\FILES\\GAMES\\NEWSTUFFS.DIR"}}) {
    SCOPED_TRACE(c.target);
    build();
    const bool existed = PathExists(root_ + "/" + c.target);
    const std::string before = ReadFile(root_ + "/" + c.target);
    const RunResult refused = Run({c.target, "/S"});
    EXPECT_EQ(2, refused.ExitCode);
    EXPECT_EQ(existed, PathExists(root_ + "/" + c.target));
    EXPECT_NE(std::string::npos,
              refused.Err.find(std::string("quorvane: ") + c.target + ": this is " + c.record +
                               ", the file database of an area\n"))
        << refused.Err;
    EXPECT_EQ(before, ReadFile(root_ + "/" + c.target));
  }

  // The list's and the companions' names are host paths, never cut.
  fixtures::WriteFile(root_ + "/LISTFILE.TEX", "not the list");
  fixtures::WriteFile(root_ + "/NEWFILES.UTF", "not the copy");
  EXPECT_EQ(0, Run({"--utf8", "NEWFILES.UTF8", "LISTFILE.TEXT", "/S"}).ExitCode);
  EXPECT_EQ("not the list", ReadFile(root_ + "/LISTFILE.TEX"));
  EXPECT_EQ("not the copy", ReadFile(root_ + "/NEWFILES.UTF"));
  EXPECT_NE(std::string::npos, List("LISTFILE.TEXT").find(" U.ZIP "));
  EXPECT_TRUE(PathExists(root_ + "/NEWFILES.UTF8"));
}

TEST_F(AreaSectionTest, AreaWithoutDirFileIsSkippedSilently) {
  Build(std::string(kBbsSection) + "[area]\nName = Gone\nFileName = GONE\nDir = none\n");
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + "■ Creating file listing \"FILES.TXT\".\n   └ Gone\r■ QUORVANE v3.00; Done.\n", r.Out);
  EXPECT_EQ(StatisticsHead() + StatisticsRule() +
                " > Directory Totals:                                            0           0\n\n" + Footer(),
            List());
}

TEST_F(AreaSectionTest, DirFileOnlyWhereTheFlagDoesNotPointIsFatal) {
  Build(std::string(kBbsSection) + R"(
[area]
Name = Games
FileName = GAMES
Path = C:\FILES\GAMES\
Flags = 4
Dir = data
)");
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(202, r.ExitCode);
  EXPECT_EQ(Banner() +
                "■ Creating file listing \"FILES.TXT\".\n"
                "   └ Games\r"
                "■ I/O error 202 opening C:\\FILES\\GAMES\\GAMES.DIR (No such file or directory).\n",
            r.Out);
  EXPECT_FALSE(PathExists(root_ + "/FILES.TXT"));
}

TEST_F(AreaSectionTest, DirFileShorterThanItsHeaderIsAReadFailure) {
  Build(std::string(kBbsSection) + "[area]\nName = Games\nFileName = GAMES\nDirBytes = 145\n");
  const RunResult r = Run({"FILES.TXT"});
  EXPECT_EQ(100, r.ExitCode);
  EXPECT_EQ(Banner() +
                "■ Creating file listing \"FILES.TXT\".\n"
                "   └ Games\r"
                "■ I/O error 100 reading C:\\BBS\\DATA\\GAMES.DIR (read past end of file).\n",
            r.Out);
}

TEST_F(AreaSectionTest, StatisticsKeepAtMost256Areas) {
  std::string description(kBbsSection);
  for (int i = 0; i < 258; ++i)
    description += "[area]\nName = A" + std::to_string(i) + "\nFileName = A" + std::to_string(i) +
                   "\n[file]\nName = F.ZIP\nBlocks = 1\nDate = 01/01/90\n";
  Build(description);
  EXPECT_EQ(0, Run({"FILES.TXT"}).ExitCode);
  const std::string list = List();
  EXPECT_NE(std::string::npos, list.find(" │▒│ A257 │")) << "the 258th area keeps its section";
  EXPECT_NE(std::string::npos, list.find(" A255 ...")) << "the 256th area has a row";
  EXPECT_EQ(std::string::npos, list.find(" A256 ...")) << "the 257th has none";
  EXPECT_NE(std::string::npos, list.find(" > Directory Totals:                                          256      32,768\n"));
}

}  // namespace
}  // namespace e2e
