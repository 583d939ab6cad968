// Reading the operator's text files (header, include and exclude lists)
// line by line as DOS does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "bbsdata/DosTextReader.h"
#include "support/IoFailure.h"

namespace bbsdata {
namespace {

using Lines = std::vector<std::string>;
using testing_support::MemoryFile;

// Every line of `bytes`, each kept to `maxLength` characters.
Lines ReadAll(const std::string& bytes, std::size_t maxLength = 255, std::size_t chunk = 1u << 20) {
  // The file hands out at most chunk bytes per read, so a small chunk makes the reader put its
  // lines together from many short reads. The reader takes ownership of the file.
  DosTextReader reader(std::make_unique<MemoryFile>(MemoryFile(bytes).Chunk(chunk)), "TEST.TXT");
  Lines lines;
  // One string serves for all lines, so each ReadLine has to replace what the last one left. The
  // text is copied into lines before the next read.
  support::PString<255> line;
  while (!reader.Eof()) {
    reader.ReadLine(line, maxLength);
    lines.emplace_back(line.View());
    // Every line uses up at least one byte, its line end or its text, so n bytes hold at most n
    // lines. More than that means the reader stands still, and the loop fails instead of running
    // for ever.
    if (lines.size() > bytes.size() + 1) {
      ADD_FAILURE() << "the reader does not advance";
      break;
    }
  }
  reader.Close();
  return lines;
}

TEST(DosTextReaderTest, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // A CR takes an LF right behind it along, but an LF takes no CR. A line end closes its line and
  // opens no new one, so "ONE\r\nTWO\r\n" is two lines, not three. The case with a zero byte gives
  // its lengths, 6 and 4, because a plain literal would stop at that byte.
  const std::vector<Case> cases = {
      {"CR LF", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"CR only", "ONE\rTWO\r", {"ONE", "TWO"}},
      {"LF only", "ONE\nTWO\n", {"ONE", "TWO"}},
      {"mixed", "A\r\nB\rC\nD", {"A", "B", "C", "D"}},
      {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
      {"CR CR", "A\r\rB", {"A", "", "B"}},
      {"empty lines", "\r\n\r\nX\r\n", {"", "", "X"}},
      {"no line end after the last line", "ONE\r\nTWO", {"ONE", "TWO"}},
      {"empty file", "", {}},
      {"only a line end", "\r\n", {""}},
      {"trailing blanks kept", "A  \r\n \t \r\n", {"A  ", " \t "}},
      {"byte 26 ends the text", "ONE\r\nT\x1aWO\r\nTHREE\r\n", {"ONE", "T"}},
      {"byte 26 at the start", "\x1aONE\r\n", {}},
      {"byte 26 after the last line end", "ONE\r\n\x1a", {"ONE"}},
      {"byte 26 after a CR", "ONE\r\x1a\n", {"ONE"}},
      {"other control bytes are text", std::string("A\x00" "B\x1b\r\n", 6), {std::string("A\x00" "B\x1b", 4)}},
  };
  for (const Case& c : cases) {
    // With one byte per read, CR and LF arrive in separate reads and must still count as one line
    // end.
    for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}, std::size_t{2}}) {
      EXPECT_EQ(c.lines, ReadAll(c.bytes, 255, chunk)) << c.name << ", " << chunk << " bytes per read";
    }
  }
}

TEST(DosTextReaderTest, LongLinesAreCutAndTheRestSkipped) {
  // DEFGH is skipped and does not come back as a line of its own. The last line is cut too, though
  // no line end follows it.
  EXPECT_EQ((Lines{"ABC", "XY", "123"}), ReadAll("ABCDEFGH\r\nXY\r\n12345", 3));
  // A limit of 0 keeps no text but still steps over each line.
  EXPECT_EQ((Lines{"", ""}), ReadAll("ABC\r\nDEF", 0));
  // A line longer than the string holds keeps what fits.
  EXPECT_EQ((Lines{std::string(255, 'x'), "END"}), ReadAll(std::string(300, 'x') + "\r\nEND", 1000));

  DosTextReader reader(std::make_unique<MemoryFile>("ABCDEFGHIJKLMNOP\r\nQ\r\n"), "X.TXT");
  support::PString<12> pattern;
  // Without a limit the size of the string decides: 12 of the 16 letters are kept, and the next
  // read starts at Q, not at M.
  reader.ReadLine(pattern);
  EXPECT_EQ("ABCDEFGHIJKL", std::string(pattern.View()));
  reader.ReadLine(pattern);
  EXPECT_EQ("Q", std::string(pattern.View()));
  EXPECT_TRUE(reader.Eof());
}

TEST(DosTextReaderTest, BufferBoundaries) {
  // The cases are laid out for a reader's buffer of this size. With another size there they could
  // still pass, but would no longer meet the edge.
  constexpr std::size_t kBuffer = 4096;
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const std::string filler(kBuffer - 6, 'f');  // with CR LF, the next line starts 4 bytes before the edge
  // CROSSING starts at offset 4092, so CROS ends the first buffer and SING opens the second. The
  // long lines are expected as their first 255 characters, which is all ReadAll keeps.
  const std::vector<Case> cases = {
      {"line crossing the edge", filler + "\r\nCROSSING\r\nLAST\r\n", {filler.substr(0, 255), "CROSSING", "LAST"}},
      {"CR last in the buffer, LF first in the next",
       std::string(kBuffer - 1, 'a') + "\r\nNEXT\r\n",
       {std::string(255, 'a'), "NEXT"}},
      {"CR last in the buffer, text first in the next",
       std::string(kBuffer - 1, 'a') + "\rNEXT",
       {std::string(255, 'a'), "NEXT"}},
      {"LF first in the next buffer after text", std::string(kBuffer, 'b') + "\nNEXT", {std::string(255, 'b'), "NEXT"}},
      {"file of exactly one buffer", std::string(kBuffer - 2, 'c') + "\r\n", {std::string(255, 'c')}},
      {"byte 26 first in the next buffer", std::string(kBuffer - 2, 'd') + "\r\n\x1aHIDDEN\r\n",
       {std::string(255, 'd')}},
      {"line of many buffers", std::string(3 * kBuffer + 17, 'e') + "\r\nTAIL", {std::string(255, 'e'), "TAIL"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lines, ReadAll(c.bytes)) << c.name;
    // 4096 is no multiple of 7, so the reads do not line up with the edge of the buffer.
    EXPECT_EQ(c.lines, ReadAll(c.bytes, 255, 7)) << c.name << ", 7 bytes per read";
  }

  // Many short lines, so that line ends fall on every offset of the edge.
  std::string many;
  Lines expected;
  for (int i = 0; many.size() < 3 * kBuffer; ++i) {
    // The number keeps every line from being empty. An empty line ended by LF right after a line
    // ended by CR would read as one CR LF, and a line would be missing.
    const std::string line = std::string(static_cast<std::size_t>(i % 13), 'x') + std::to_string(i);
    expected.push_back(line);
    many += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
  }
  EXPECT_EQ(expected, ReadAll(many));
}

TEST(DosTextReaderTest, EofDoesNotConsume) {
  DosTextReader reader(std::make_unique<MemoryFile>("A\r\nB"), "X.TXT");
  support::PString<255> line;
  // Eof may have to look ahead into the file to answer, so asking twice must neither change the
  // answer nor lose the A.
  EXPECT_FALSE(reader.Eof());
  EXPECT_FALSE(reader.Eof());
  reader.ReadLine(line);
  EXPECT_EQ("A", std::string(line.View()));
  reader.ReadLine(line);
  EXPECT_EQ("B", std::string(line.View()));
  EXPECT_TRUE(reader.Eof());
  reader.ReadLine(line);  // a read at the end gives an empty line
  EXPECT_EQ("", std::string(line.View()));
  EXPECT_TRUE(reader.Eof());
}

TEST(DosTextReaderTest, ReadFailureAndClose) {
  DosTextReader failing(std::make_unique<MemoryFile>(MemoryFile("A\r\n").FailReads("HEADER.TXT")), "HEADER.TXT");
  try {
    // Eof alone is enough to fail, since it has to read before it can tell whether there is text.
    failing.Eof();
    ADD_FAILURE() << "no IoFailure";
  } catch (const support::IoFailure& e) {
    EXPECT_EQ(support::kReadFailure, e.Code());
    // The message carries the name given to the reader, so the operator can see which file failed.
    EXPECT_EQ("I/O error 100 reading HEADER.TXT.", std::string(e.what()));
  }

  int closes = 0;
  DosTextReader reader(std::make_unique<MemoryFile>(MemoryFile("A\r\n").Count(nullptr, &closes)), "X.TXT");
  reader.Close();
  // The second Close must do nothing: the file counts a single close.
  reader.Close();
  EXPECT_EQ(1, closes);
  // The text was never read, so the end reported here comes from the closing and not from the
  // file.
  EXPECT_TRUE(reader.Eof());  // nothing is read from a closed file
}

}  // namespace
}  // namespace bbsdata
