// The UTF-8 copy: the list's bytes pass unchanged, the copy gets each CP437
// byte as its character and LF for CR LF, however the writes are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "listing/Utf8Copy.h"
#include "support/Cp437.h"

namespace listing {
namespace {

using testing_support::MemoryOutputFile;

struct Copied {
  std::string List;
  std::string Copy;
};

Copied WriteInPieces(const std::vector<std::string>& pieces) {
  Copied c;
  MemoryOutputFile list(c.List);
  MemoryOutputFile copy(c.Copy);
  Utf8Copy tee(list, copy);
  for (const std::string& piece : pieces) tee.Write(std::span<const char>(piece.data(), piece.size()));
  EXPECT_EQ(std::nullopt, tee.Finish());
  return c;
}

TEST(Utf8CopyTest, LineEndsAndCharacters) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    std::string Copy;
  };
  const std::vector<Case> cases = {
      {"empty", {}, ""},
      {"CR LF becomes LF", {"one\r\ntwo\r\n"}, "one\ntwo\n"},
      {"a CR LF cut between two writes", {"one\r", "\ntwo\r", "\n"}, "one\ntwo\n"},
      {"a CR alone stays", {"a\rb\r\r\n"}, "a\rb\r\n"},
      {"a CR at the very end stays", {"a\r"}, "a\r"},
      {"frames and shades", {" \xDA\xC4\xBF \xB3\xB1\xB3\r\n"}, " ┌─┐ │▒│\n"},
      {"accents and the square", {"\x82t\x82 \xFE\r\n"}, "été ■\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string whole;
    for (const std::string& piece : c.Pieces) whole += piece;
    const Copied copied = WriteInPieces(c.Pieces);
    EXPECT_EQ(whole, copied.List);
    EXPECT_EQ(c.Copy, copied.Copy);
  }
}

TEST(Utf8CopyTest, EveryByteAsTheCodePageTableHasIt) {
  // Byte by byte in one write each, so that every byte crosses a write.
  std::vector<std::string> pieces;
  std::string expected;
  for (int b = 32; b < 256; ++b) {
    pieces.emplace_back(1, static_cast<char>(b));
    expected += support::Cp437ToUtf8(std::string(1, static_cast<char>(b)));
  }
  const Copied copied = WriteInPieces(pieces);
  EXPECT_EQ(expected, copied.Copy);
  EXPECT_EQ(224u, copied.List.size());
}

TEST(Utf8CopyTest, LongWritesConvertAsEachByteAlone) {
  // Runs of ASCII go eight bytes at a time; every byte value at every place
  // of such a run must come out as it does alone.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text[at] = static_cast<char>(b);
      std::vector<std::string> bytes;
      for (const char c : text) bytes.emplace_back(1, c);
      ASSERT_EQ(WriteInPieces(bytes).Copy, WriteInPieces({text}).Copy) << "byte " << b << " at " << at;
    }
  }
}

}  // namespace
}  // namespace listing
