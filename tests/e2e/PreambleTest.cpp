// The top of the list through the real binary: the header file copy, the
// centred title and the note on the age of new files, with the console
// lines about the header file.
#include <sys/stat.h>

#include "E2eSupport.h"

namespace e2e {
namespace {

// No areas at all, and the runs pass /S: the list is the preamble and the
// footer, nothing else.
constexpr std::string_view kNoAreas = kBbsSection;

const std::string kCreating = "■ Creating file listing \"FILES.TXT\".\n";
const std::string kDone = "■ QUORVANE v3.00; Done.\n";

// A [text] section for the header file HEAD.TXT with `options`.
std::string HeaderText(std::string_view options, std::string_view lines) {
  std::string text = "\n[text HEAD.TXT";
  if (!options.empty()) text += " " + std::string(options);
  text += "]\n";
  text += lines;
  text += "[end]\n";
  return text;
}

using PreambleTest = E2eTest;

TEST_F(PreambleTest, NothingAskedForGivesAnEmptyPreamble) {
  Build(kNoAreas);
  const RunResult r = Run({"FILES.TXT", "/S"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Banner() + kCreating + kDone, r.Out);
  EXPECT_EQ(Footer(), List());
}

TEST_F(PreambleTest, HeaderFileIsCopiedLineByLine) {
  // A line of 300 characters, in a pattern that shows where it was cut.
  std::string longLine;
  while (longLine.size() < 300) longLine += "0123456789";
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"CR LF line ends", HeaderText("", "One\nTwo\nThree\n"), "One\nTwo\nThree\n"},
      {"lone LF line ends", HeaderText("lf", "One\nTwo\nThree\n"), "One\nTwo\nThree\n"},
      {"lone CR line ends", HeaderText("cr", "One\nTwo\nThree\n"), "One\nTwo\nThree\n"},
      {"empty lines inside and at the end", HeaderText("", "One\n\n\nFour\n\n"), "One\n\n\nFour\n\n"},
      {"last line without a line end", HeaderText("noeol", "One\nTwo\nLast\n"), "One\nTwo\nLast\n"},
      {"byte 26 after three lines", HeaderText("", "One\nTwo\nThree\n\\x1AHidden\nHidden too\n"),
       "One\nTwo\nThree\n"},
      {"byte 26 at the end", HeaderText("eof", "One\nTwo\n"), "One\nTwo\n"},
      {"byte 26 inside a line", HeaderText("", "One\nTw\\x1Ao\nHidden\n"), "One\nTw\n"},
      {"empty file", HeaderText("noeol", ""), ""},
      {"only a byte 26", HeaderText("noeol eof", ""), ""},
      {"line of 300 characters", HeaderText("", longLine + "\nNext\n"), longLine.substr(0, 255) + "\nNext\n"},
      {"line of 255 characters", HeaderText("", longLine.substr(0, 255) + "\n"), longLine.substr(0, 255) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(std::string(kNoAreas) + c.text);
    const RunResult r = Run({"FILES.TXT", "/S", "/H:HEAD.TXT"});
    EXPECT_EQ(0, r.ExitCode);
    EXPECT_EQ(Banner() + kCreating + kDone, r.Out);
    EXPECT_EQ(c.expected + Footer(), List());
  }
}

TEST_F(PreambleTest, HeaderBytesAreCopiedUnchanged) {
  // Colour codes, tabs, lower case, control and high bytes stay as they are.
  Build(std::string(kNoAreas) + HeaderText("", "\\x03\\x41Red\\x03\\x42 and blue\\x09tab\\x00\\x7F\n"
                                               "\\xB0\\xDB\\xFF lower case, \\x03 ends\n"));
  const RunResult r = Run({"FILES.TXT", "/S", "/H:head.txt"});
  EXPECT_EQ(0, r.ExitCode);
  const std::string expected = std::string("\x03" "ARed\x03" "B and blue\ttab", 20) + std::string(1, '\0') +
                               "\x7F\r\n\xB0\xDB\xFF lower case, \x03 ends\r\n";
  const std::string bytes = ReadFile(root_ + "/FILES.TXT");
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(expected, bytes.substr(0, expected.size()));
}

TEST_F(PreambleTest, HeaderFileThatIsNotFoundIsReportedAndPassedOver) {
  struct Case {
    const char* option;
    const char* line;
  };
  // A header name is looked up in the current folder, not in the BBS folder;
  // a folder is no header file, and a wildcard must match a file.
  const Case cases[] = {
      {"/H:HEAD.TXT", "■ Unable to open header file \"HEAD.TXT\".\n"},
      {"/H:head.txt", "■ Unable to open header file \"HEAD.TXT\".\n"},
      {"/H:BBSHEAD.TXT", "■ Unable to open header file \"BBSHEAD.TXT\".\n"},
      {"/H:HDIR", "■ Unable to open header file \"HDIR\".\n"},
      {"/H:*.ZZZ", "■ Unable to open header file \"*.ZZZ\".\n"},
  };
  Build(std::string(kNoAreas) + "\n[text C:\\BBS\\BBSHEAD.TXT]\nIn the BBS folder\n[end]\n");
  ASSERT_EQ(0, ::mkdir((root_ + "/HDIR").c_str(), 0755));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const RunResult r = Run({"FILES.TXT", "/S", c.option, "/T\"LIST\""});
    EXPECT_EQ(0, r.ExitCode);
    EXPECT_EQ(Banner() + c.line + kCreating + kDone, r.Out);
    EXPECT_EQ("\n" + std::string(37, ' ') + "\"LIST\"\n" + Footer(), List());
  }
}

TEST_F(PreambleTest, WildcardHeaderThatMatchesAFileFailsToOpen) {
  // The name finds HEAD.TXT but cannot itself be opened: a fatal failure
  // with the host's error number, after the list was begun.
  Build(std::string(kNoAreas) + HeaderText("", "Header\n"));
  const RunResult r = Run({"FILES.TXT", "/S", "/H:*.TXT"});
  EXPECT_EQ(202, r.ExitCode);
  EXPECT_EQ(Banner() + kCreating + "■ I/O error 202 opening *.TXT (No such file or directory).\n", r.Out);
}

TEST_F(PreambleTest, TitleIsQuotedAndCentredAtWidthEighty) {
  struct Case {
    const char* what;
    std::string option;
    std::string line;  // the title line; empty: no title
  };
  const std::string t78(78, 'T'), t79(79, 'T'), t77(77, 'T');
  const Case cases[] = {
      {"quoted length 10", "/T\"MY FILES\"", std::string(35, ' ') + "\"MY FILES\""},
      {"typed in lower case", "/T\"my files\"", std::string(35, ' ') + "\"MY FILES\""},
      {"quoted length 1 more is the same", "/T\"MY FILESX\"", std::string(35, ' ') + "\"MY FILESX\""},
      {"quoted length 79", "/T\"" + t77 + "\"", " \"" + t77 + "\""},
      {"quoted length 80", "/T\"" + t78 + "\"", "\"" + t78 + "\""},
      {"quoted length 81", "/T\"" + t79 + "\"", "\"" + t79 + "\""},
      {"empty title", "/T\"\"", ""},
  };
  Build(kNoAreas);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run({"FILES.TXT", "/S", c.option});
    EXPECT_EQ(0, r.ExitCode);
    EXPECT_EQ((c.line.empty() ? "" : "\n" + c.line + "\n") + Footer(), List());
  }
}

TEST_F(PreambleTest, NewFilesNoteGivesTheAgeLimit) {
  struct Case {
    std::vector<std::string> options;
    const char* note;  // empty: no note
  };
  const Case cases[] = {
      {{"/N"}, " ■ Files which are tagged new are less than 7 day(s) old."},
      {{"/D:0"}, " ■ Files which are tagged new are less than 0 day(s) old."},
      {{"/N", "/D:0"}, " ■ Files which are tagged new are less than 0 day(s) old."},
      {{"/D:14"}, " ■ Files which are tagged new are less than 14 day(s) old."},
      {{"/D:9999"}, " ■ Files which are tagged new are less than 9999 day(s) old."},
      {{"/D:-5"}, ""},
      {{"/N", "/D:-1"}, ""},
  };
  Build(kNoAreas);
  for (const Case& c : cases) {
    std::vector<std::string> args{"FILES.TXT", "/S"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    Run(args);
    const std::string note = c.note;
    EXPECT_EQ((note.empty() ? "" : "\n" + note + "\n") + Footer(), List());
  }
}

TEST_F(PreambleTest, AllThreeBlocksInTheirOrder) {
  Build(std::string(kNoAreas) + HeaderText("", "  Welcome to the board\n\nCall again\n"));
  const RunResult r = Run({"FILES.TXT", "/S", "/H:HEAD.TXT", "/T\"MY FILES\"", "/D:30"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(
      "  Welcome to the board\n"
      "\n"
      "Call again\n"
      "\n" +
          std::string(35, ' ') +
          "\"MY FILES\"\n"
          "\n"
          " ■ Files which are tagged new are less than 30 day(s) old.\n" +
          Footer(),
      List());
}

TEST_F(PreambleTest, PreambleStandsBeforeTheFirstArea) {
  Build(std::string(kNoAreas) + HeaderText("", "Header\n") + R"(
[area]
Name = Utilities
FileName = UTILS
Path = C:\FILES\UTILS\
[file]
Name = PKTOOLS.ZIP
Description = Archive helpers
Blocks = 10
Date = today-3
)");
  const RunResult r = Run({"FILES.TXT", "/S", "/H:HEAD.TXT", "/N"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(Expand("Header\n"
                   "\n"
                   " ■ Files which are tagged new are less than 7 day(s) old.\n"
                   "\n" +
                   (" ┌─┐ " + std::string(9, ' ') + " ┌" + Repeat("─", 60) + "┐\n") +
                   (" │▒│ Utilities │" + Repeat("▒", 60) + "│\n") +
                   (" └─┘ " + std::string(9, ' ') + " └" + Repeat("─", 60) + "┘\n") +
                   " Filename.Ext Bytes   Date      Description\n"
                   " -------- --- ------- --------  ---------------------------------------------\n"
                   " PKTOOLS.ZIP 1280    {today-3}* Archive helpers\n"
                   "\n"
                   " > Total of 1 new files (1,280 bytes) in this file area.\n"
                   "\n") +
                Footer(),
            List());
}

TEST_F(PreambleTest, LongHeaderCrossesTheReadBuffer) {
  // Lines of every length from 0 to 120, CR LF pairs falling on all
  // offsets of the reader's buffers.
  std::string lines, expected;
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n <= 120; ++n) {
      std::string line;
      for (int i = 0; i < n; ++i) line += static_cast<char>('a' + (i + n) % 26);
      lines += line + "\n";
      expected += line + "\n";
    }
  }
  Build(std::string(kNoAreas) + HeaderText("", lines));
  const RunResult r = Run({"FILES.TXT", "/S", "/H:HEAD.TXT"});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(expected + Footer(), List());
}

}  // namespace
}  // namespace e2e
