// The fixed-capacity, length-prefixed string that every record field and
// list line is made of.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/PString.h"

namespace support {
namespace {

std::string S(std::string_view v) { return std::string(v); }

TEST(PStringTest, AssignmentKeepsTheFirstCapacityCharacters) {
  struct Case {
    const char* text;
    const char* kept;
  };
  for (const Case c : {Case{"", ""}, Case{"ABC", "ABC"}, Case{"ABCD", "ABCD"}, Case{"ABCDE", "ABCD"},
                       Case{"ABCDEFGHIJ", "ABCD"}}) {
    PString<4> p(c.text);
    EXPECT_EQ(c.kept, S(p.View())) << c.text;
    p = std::string_view(c.text);
    EXPECT_EQ(c.kept, S(p.View())) << c.text;
  }
  // From a wider PString, as when a 255-character working text is stored
  // in a 12-character field.
  const Text wide(std::string(100, 'x'));
  const PString<12> narrow = wide;
  EXPECT_EQ(std::string(12, 'x'), S(narrow.View()));
  PString<12> assigned;
  assigned = wide;
  EXPECT_EQ(std::string(12, 'x'), S(assigned.View()));
}

TEST(PStringTest, JoinsAreCutAt255) {
  Text t(std::string(250, 'a'));
  t += "bcdefghij";
  EXPECT_EQ(255u, t.Length());
  EXPECT_EQ(std::string(250, 'a') + "bcdef", S(t.View()));
  t += "more";
  t.Append('z');
  EXPECT_EQ(std::string(250, 'a') + "bcdef", S(t.View()));

  PString<3> small("ab");
  small.Append('c');
  small.Append('d');
  EXPECT_EQ("abc", S(small.View()));
}

TEST(PStringTest, PositionsCountFromOne) {
  PString<10> p("HELLO");
  EXPECT_EQ('H', p.At(1));
  EXPECT_EQ('O', p.At(5));
  EXPECT_EQ('O', p.Last());

  struct Case {
    std::size_t pos;
    const char* after;
  };
  for (const Case c : {Case{1, "ELLO"}, Case{3, "HELO"}, Case{5, "HELL"}, Case{0, "HELLO"}, Case{6, "HELLO"}}) {
    PString<10> d("HELLO");
    d.Delete(c.pos);
    EXPECT_EQ(c.after, S(d.View())) << "Delete(" << c.pos << ")";
  }

  PString<10> t("HELLO");
  t.Truncate(9);
  EXPECT_EQ("HELLO", S(t.View()));
  t.Truncate(2);
  EXPECT_EQ("HE", S(t.View()));
  t.Clear();
  EXPECT_TRUE(t.Empty());
}

TEST(PStringTest, EqualityIgnoresWhatLiesPastTheLength) {
  PString<5> a("ABxyz");
  a.Truncate(2);
  EXPECT_EQ(PString<5>("AB"), a);
  EXPECT_FALSE(PString<5>("AB") == PString<5>("ABC"));
  EXPECT_FALSE(PString<5>("AB") == PString<5>("ab"));
}

TEST(PStringTest, CopiesKeepTheirOwnText) {
  PString<20> a("first");
  PString<20> b(a);
  a = std::string_view("second text");
  EXPECT_EQ("first", S(b.View()));
  b = a;
  EXPECT_EQ("second text", S(b.View()));
  b = b;  // self-assignment keeps the text
  EXPECT_EQ("second text", S(b.View()));
  // Assigning a view of itself, as a helper that trims in place does.
  b = b.View().substr(7);
  EXPECT_EQ("text", S(b.View()));
}

// Every length a text can have, through each way of copying characters.
TEST(PStringTest, EveryLengthCopiesExactly) {
  std::string pattern(255, '\0');
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + 1);
  for (std::size_t n = 0; n <= 255; ++n) {
    SCOPED_TRACE(n);
    const std::string expected = pattern.substr(0, n);
    const Text assigned(expected);
    EXPECT_EQ(expected, S(assigned.View()));
    const Text copied(assigned);
    EXPECT_EQ(expected, S(copied.View()));
    Text copyAssigned("old text");
    copyAssigned = assigned;
    EXPECT_EQ(expected, S(copyAssigned.View()));

    // Appended to a text of every length, cut at 255.
    const std::size_t head = (n * 37) % 256;
    Text joined(std::string(head, '#'));
    joined += expected;
    EXPECT_EQ((std::string(head, '#') + expected).substr(0, 255), S(joined.View()));

    // Its own tail and its own head assigned to it.
    Text tail(pattern);
    tail = tail.View().substr(255 - n);
    EXPECT_EQ(pattern.substr(255 - n), S(tail.View()));
    Text headOnly(pattern);
    headOnly = headOnly.View().substr(0, n);
    EXPECT_EQ(expected, S(headOnly.View()));
  }
}

// The record fields are narrower: each capacity, each length up to it.
template <std::size_t N>
void CheckEveryLength() {
  SCOPED_TRACE(N);
  for (std::size_t n = 0; n <= N + 2; ++n) {
    SCOPED_TRACE(n);
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string kept = text.substr(0, std::min(n, N));
    const PString<N> assigned(text);
    EXPECT_EQ(kept, S(assigned.View()));
    const PString<N> copied(assigned);
    EXPECT_EQ(kept, S(copied.View()));
    PString<N> copyAssigned("x");
    copyAssigned = assigned;
    EXPECT_EQ(kept, S(copyAssigned.View()));
    PString<N> appended("#");
    appended += text;
    EXPECT_EQ(("#" + text).substr(0, N), S(appended.View()));
  }
}

TEST(PStringTest, EveryLengthOfEveryFieldWidth) {
  CheckEveryLength<1>();
  CheckEveryLength<3>();
  CheckEveryLength<4>();
  CheckEveryLength<8>();
  CheckEveryLength<10>();
  CheckEveryLength<12>();
  CheckEveryLength<16>();
  CheckEveryLength<36>();
  CheckEveryLength<40>();
  CheckEveryLength<50>();
  CheckEveryLength<62>();
  CheckEveryLength<108>();
}

}  // namespace
}  // namespace support
