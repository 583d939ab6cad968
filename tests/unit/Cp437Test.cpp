// Code page 437 in both directions: the console's glyphs and the
// conversion of typed arguments.
#include <gtest/gtest.h>

#include <string>

#include "support/Cp437.h"

namespace support {
namespace {

TEST(Cp437Test, EveryByteComesBackFromItsCodePoint) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(b, UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))));
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(one, Utf8ToCp437(Cp437ToUtf8(one)));
  }
}

TEST(Cp437Test, ControlBytesShowAsTheirDosGlyphs) {
  const std::u32string expected = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  ASSERT_EQ(32u, expected.size());
  for (std::uint8_t b = 0; b < 32; ++b) {
    EXPECT_EQ(expected[b], Cp437Glyph(b)) << int(b);
    EXPECT_TRUE(IsControlByte(b));
  }
  EXPECT_EQ(U'⌂', Cp437Glyph(127));
  EXPECT_TRUE(IsControlByte(127));
  EXPECT_EQ(U'A', Cp437Glyph('A'));
  EXPECT_EQ(U'■', Cp437Glyph(0xFE));
  EXPECT_FALSE(IsControlByte(' '));
  EXPECT_FALSE(IsControlByte(0xFF));
  // The pictures are the screen's, not characters of typed text.
  EXPECT_EQ(-1, UnicodeToCp437(U'☺'));
  EXPECT_EQ(-1, UnicodeToCp437(U'←'));
  EXPECT_EQ(-1, UnicodeToCp437(U'⌂'));
}

TEST(Cp437Test, ArgumentsBecomeCp437InAUtf8Locale) {
  struct Case {
    const char* Typed;
    bool Utf8Locale;
    std::string Cp437;
    std::size_t Replaced;
  };
  const Case cases[] = {
      {"/T\"Caf\xC3\xA9 M\xC3\xBCller\"", true, "/T\"Caf\x82 M\x81ller\"", 0},
      {"plain ASCII /S", true, "plain ASCII /S", 0},
      {"\xE2\x96\x88\xE2\x96\x91 \xCE\xB1\xC3\x9F", true, "\xDB\xB0 \xE0\xE1", 0},  // █░ αß
      {"snow \xE2\x98\x83 and \xE2\x82\xAC", true, "snow ? and ?", 2},            // ☃ and €
      {"\xF0\x9F\x98\x80!", true, "?!", 1},                                       // an emoji
      {"\xE2\x98\xBA", true, "?", 1},                                             // ☺ is no byte
      // Not UTF-8: the bytes are already what the sysop meant.
      {"Caf\x82", true, "Caf\x82", 0},
      {"\xC3\xA9 then \xE9", true, "\xC3\xA9 then \xE9", 0},
      {"\xC0\xAF", true, "\xC0\xAF", 0},          // overlong "/"
      {"\xED\xA0\x80", true, "\xED\xA0\x80", 0},  // a surrogate
      {"\xC3", true, "\xC3", 0},                  // cut short
      // Another locale: nothing changes.
      {"Caf\xC3\xA9", false, "Caf\xC3\xA9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    const ArgumentText got = ArgumentToCp437(c.Typed, c.Utf8Locale);
    EXPECT_EQ(c.Cp437, got.Cp437);
    EXPECT_EQ(c.Replaced, got.Replaced);
  }
}

TEST(Cp437Test, MalformedUtf8BecomesQuestionMarks) {
  EXPECT_EQ("a?b", Utf8ToCp437("a\xFF" "b"));
  EXPECT_EQ("?(", Utf8ToCp437("\xC3("));  // a lead byte without its continuation
}

TEST(Cp437Test, ShowingControlsKeepsThemOffTheTerminal) {
  struct Case {
    const char* Text;
    ControlsAs Controls;
    const char* Shown;
  };
  const Case cases[] = {
      {"A\x01\x1B[2J\r\n\x7F\x82", ControlsAs::DosGlyphs, "A☺←[2J♪◙⌂é"},          // CP437 shown in UTF-8
      {"A\x01\x1B[2J\r\n\x7F\x82", ControlsAs::QuestionMarks, "A??[2J???\x82"},  // other bytes kept
      {"/srv/caf\xC3\xA9\t", ControlsAs::QuestionMarks, "/srv/caf\xC3\xA9?"},      // host text keeps its UTF-8
      {"", ControlsAs::DosGlyphs, ""},
  };
  for (const Case& c : cases) {
    std::string shown = "> ";
    AppendShowingControls(shown, c.Text, c.Controls);
    EXPECT_EQ(std::string("> ") + c.Shown, shown) << c.Text;
  }
}

}  // namespace
}  // namespace support
