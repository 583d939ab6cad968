// The text helpers, through their worked examples.
#include <gtest/gtest.h>

#include "support/Text.h"

namespace support {
namespace {

// Calls the text helpers one by one with fixed inputs and compares the results as std::string,
// which S() makes from a Text. The cases share no state and can run in any order. Several of them
// pin the limit of 255 characters at which padded, repeated and extended texts stop.
std::string S(const Text& t) { return std::string(t.View()); }
std::string Spaces(std::size_t n) { return std::string(n, ' '); }

TEST(TextTest, PadAndReplicate) {
  EXPECT_EQ("12345  ", S(PadRight("12345", 7, ' ')));
  // Padding never shortens: a text already wider than the field comes back whole, and a width of
  // zero or below acts the same way.
  EXPECT_EQ("README.TXT", S(PadRight("README.TXT", 7, ' ')));
  EXPECT_EQ(Spaces(6) + "1,234", S(PadLeft("1,234", 11, ' ')));
  EXPECT_EQ("Files" + std::string(51, '.'), S(PadRight("Files", 56, '.')));
  EXPECT_EQ("abc", S(PadLeft("abc", 0, '*')));
  EXPECT_EQ("abc", S(PadRight("abc", -4, '*')));
  EXPECT_EQ(255u, PadLeft("x", 300, ' ').Length());
  EXPECT_EQ(255u, PadRight("x", 300, ' ').Length());
  EXPECT_EQ("\xC4\xC4\xC4", S(Replicate(3, '\xC4')));
  EXPECT_EQ("", S(Replicate(0, '*')));
  EXPECT_EQ("", S(Replicate(-5, '*')));
  EXPECT_EQ(255u, Replicate(300, '*').Length());
}

TEST(TextTest, CenterText) {
  // An odd remainder rounds up: (80 - 3) / 2 gives 39 blanks, and a text of 79 still gets one.
  // Nothing is added on the right, and a text wider than the field is neither moved nor cut.
  EXPECT_EQ(Spaces(39) + "ABC", S(CenterText("ABC", 80)));
  EXPECT_EQ(Spaces(38) + "ABCD", S(CenterText("ABCD", 80)));
  EXPECT_EQ(" " + std::string(79, 'x'), S(CenterText(std::string(79, 'x'), 80)));
  EXPECT_EQ(std::string(81, 'x'), S(CenterText(std::string(81, 'x'), 80)));
  EXPECT_EQ(std::string(200, 'x'), S(CenterText(std::string(200, 'x'), 80)));
}

TEST(TextTest, UpperStrChangesOnlyAsciiLetters) {
  EXPECT_EQ("ABC-XYZ \x82", S(UpperStr("abc-xyz \x82")));
}

TEST(TextTest, IntToStrAndStrToInt) {
  EXPECT_EQ("-5", S(IntToStr(-5)));
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign is
  // applied.
  EXPECT_EQ("-2147483648", S(IntToStr(std::int32_t{-2147483647 - 1})));
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Leading blanks are skipped, but a trailing blank or any other stray character makes the whole
  // result 0. "$" starts hexadecimal, where eight digits fill all 32 bits, so $FFFFFFFF is -1. The
  // lowest 32-bit value gives 0 in decimal, although IntToStr can write it.
  for (const Case c : {Case{"  42", 42}, Case{"42 ", 0}, Case{"+7", 7}, Case{"-7", -7}, Case{"$1F", 31},
                       Case{"-$10", -16}, Case{"$FFFFFFFF", -1}, Case{"$123456789", 0}, Case{"$", 0}, Case{"", 0},
                       Case{"   ", 0}, Case{"-", 0}, Case{"7x", 0}, Case{"2147483647", 2147483647},
                       Case{"2147483648", 0}, Case{"-2147483648", 0}, Case{"- 5", 0}}) {
    EXPECT_EQ(c.value, StrToInt(c.text)) << "'" << c.text << "'";
  }
}

TEST(TextTest, ZeroPadAndBackslash) {
  EXPECT_EQ("00", S(ZeroPad2(0)));
  EXPECT_EQ("05", S(ZeroPad2(5)));
  EXPECT_EQ("12", S(ZeroPad2(12)));
  EXPECT_EQ("123", S(ZeroPad2(123)));
  EXPECT_EQ("C:\\BBS\\", S(AddBackslash("C:\\BBS")));
  EXPECT_EQ("C:\\BBS\\", S(AddBackslash("C:\\BBS\\")));
  EXPECT_EQ("\\", S(AddBackslash("")));
  // A text of 255 characters has no room for the backslash and comes back unchanged.
  EXPECT_EQ(std::string(255, 'a'), S(AddBackslash(std::string(255, 'a'))));
}

TEST(TextTest, StripColorCodes) {
  // The literal is split because "\x031" would be read as one hex escape. The character after \x03
  // goes with it, even when it is another \x03.
  EXPECT_EQ("Hello", S(StripColorCodes("\x03" "1Hello")));
  EXPECT_EQ("X", S(StripColorCodes("\x03\x03X")));
  EXPECT_EQ("AB", S(StripColorCodes("AB\x03")));
  EXPECT_EQ("", S(StripColorCodes("")));
}

TEST(TextTest, LastCharPos) {
  // Positions count from 1, which leaves 0 free to mean "not found".
  EXPECT_EQ(4, LastCharPos("A B C", ' '));
  EXPECT_EQ(0, LastCharPos("ABC", ' '));
  EXPECT_EQ(0, LastCharPos("", ' '));
  EXPECT_EQ(255, LastCharPos(std::string(255, ' '), ' '));
}

TEST(TextTest, GroupThousands) {
  struct Case {
    const char* digits;
    const char* grouped;
  };
  // Commas go in from the right, three at most, so 13 digits begin with a group of four. A minus
  // sign counts as a character, hence "-,123".
  for (const Case c : {Case{"123", "123"}, Case{"1234", "1,234"}, Case{"123456", "123,456"},
                       Case{"1234567", "1,234,567"}, Case{"1234567890", "1,234,567,890"},
                       Case{"123456789012", "123,456,789,012"}, Case{"1234567890123", "1234,567,890,123"},
                       Case{"123456789012345", "123456,789,012,345"}, Case{"-1234", "-1,234"},
                       Case{"-123", "-,123"}, Case{"", ""}}) {
    EXPECT_EQ(c.grouped, S(GroupThousands(c.digits))) << c.digits;
  }
}

}  // namespace
}  // namespace support
