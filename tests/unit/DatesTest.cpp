// Upload dates as day numbers: normalising, digit extraction, the century
// rule and the day count between two dates.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/Dates.h"

namespace support {
namespace {

const DateSettings kSettings = MakeDateSettings();

std::string S(const Text& t) { return std::string(t.View()); }

TEST(DatesTest, Settings) {
  EXPECT_EQ(20, kSettings.CenturyPivot);
  EXPECT_EQ('/', kSettings.DateSeparator);
}

TEST(DatesTest, DaysApart) {
  struct Case {
    const char* first;
    const char* second;
    std::uint16_t days;
  };
  for (const Case c : {
           Case{"12/31/99", "01/01/00", 1},     // 31 December 1999 and 1 January 2000
           Case{"03/21/93", "03/28/93", 7},
           Case{"02/28/00", "03/01/00", 2},     // 2000 is a leap year
           Case{"02/28/99", "03/01/99", 1},
           Case{"01/01/20", "12/31/19", 36524},  // '20' is 1920, '19' is 2019
           Case{"1/5/93", "01/05/93", 0},       // normalised to '01/05/93'
           Case{"123199", "12/31/99", 0},       // no separators: digits read in place
           Case{"12/31/1999", "12/31/19", 0},   // the year part is cut to '19'
           Case{"1/5/1993", "03/21/94", 0},     // eight characters: month 15, day 19
           Case{"", "", 0},
       }) {
    EXPECT_EQ(c.days, DaysApart(c.first, c.second, kSettings)) << c.first << " to " << c.second;
    EXPECT_EQ(c.days, DaysApart(c.second, c.first, kSettings)) << c.second << " to " << c.first;
  }
}

TEST(DatesTest, DayNumbers) {
  struct Case {
    const char* text;
    std::int32_t dayNumber;
  };
  for (const Case c : {
           Case{"01/01/00", 2451545},
           Case{"03/21/93", 2449068},
           Case{"12/31/99", 2451544},
           Case{"", 2451513},        // month 0, day 0, year 2000
           Case{"00/15/95", 2449702},  // month 0 is December of the year before
           Case{"12/15/94", 2449702},
           Case{"1/1/9x", 2451545},  // the year text '9x' is no number: 2000
           Case{"12/3199", 2451910},  // one separator: the year reads 00
           Case{"1/5/1993", 2449433},
       }) {
    EXPECT_EQ(c.dayNumber, DateToDayNumber(c.text, kSettings)) << "'" << c.text << "'";
  }
  EXPECT_EQ(2451545, JulianDayNumber(1, 1, 2000));
  EXPECT_EQ(2449702, JulianDayNumber(0, 15, 1995));
  EXPECT_EQ(JulianDayNumber(3, 21, 1994), JulianDayNumber(15, 19, 1993));
}

TEST(DatesTest, FitWidth) {
  struct Case {
    const char* text;
    std::uint8_t width;
    char fill;
    const char* fitted;
  };
  for (const Case c : {Case{"1", 2, '0', "01"}, Case{"", 2, '0', "00"}, Case{"12", 2, '0', "12"},
                       Case{"1993", 2, '0', "19"}, Case{"x", 5, '*', "****x"}, Case{"ab", 0, '0', ""}}) {
    EXPECT_EQ(c.fitted, S(FitWidth(c.text, c.width, c.fill))) << "'" << c.text << "'";
  }
}

TEST(DatesTest, NormalizeDate) {
  struct Case {
    const char* text;
    const char* normal;
  };
  for (const Case c : {
           Case{"1/5/93", "01/05/93"},
           Case{"01/05/93", "01/05/93"},
           Case{"1/5/1993", "1/5/1993"},   // eight characters stay as they are
           Case{"abcdefgh", "abcdefgh"},
           Case{"123199", "123199"},       // digits only
           Case{"", ""},
           Case{"12/31/1999", "12/31/19"},
           Case{"1/2/34567", "01/02/34"},  // at most four characters after S2
           Case{"1-2-3", "01-02-03"},      // separators are copied as found
           Case{"5/6/", "05/06/00"},
           Case{"/", "00/00/00"},
           Case{"1/1/9x", "01/01/9x"},
           // One separator: the second is the template's own, P3 is empty.
           Case{"12/3199", "12/31/00"},
           Case{"1.2", "01.02/00"},
       }) {
    EXPECT_EQ(c.normal, S(NormalizeDate(c.text, kSettings))) << "'" << c.text << "'";
  }
  DateSettings dashes;
  dashes.DateSeparator = '-';
  EXPECT_EQ("12/31-00", S(NormalizeDate("12/3199", dashes)));
}

TEST(DatesTest, NthDigit) {
  struct Case {
    const char* text;
    std::uint8_t n;
    char digit;
  };
  for (const Case c : {Case{"12/31/99", 1, '1'}, Case{"12/31/99", 3, '3'}, Case{"12/31/99", 6, '9'},
                       Case{"12/31/98", 7, '8'}, Case{"01/01/9x", 5, '9'}, Case{"01/01/9x", 6, 'x'},
                       Case{"1/1/9x", 3, '9'}, Case{"1/1/9x", 5, 'x'},
                       Case{"a1b", 1, '1'}, Case{"a1b", 2, 'b'}, Case{"abc", 1, 'c'}, Case{"", 1, '\0'},
                       Case{"", 6, '\0'}}) {
    EXPECT_EQ(c.digit, NthDigit(c.text, c.n)) << "'" << c.text << "' " << int{c.n};
  }
}

TEST(DatesTest, StrToWord) {
  struct Case {
    const char* text;
    std::uint16_t value;
  };
  for (const Case c : {Case{"", 0}, Case{"12", 12}, Case{"05", 5}, Case{" 7", 7}, Case{"7 ", 0}, Case{"x", 0},
                       Case{"9x", 0}, Case{"65535", 65535}, Case{"65536", 0}, Case{"70000", 4464},
                       Case{"-1", 65535}, Case{"$FFFF", 65535}}) {
    EXPECT_EQ(c.value, StrToWord(c.text)) << "'" << c.text << "'";
  }
}

TEST(DatesTest, MonthDayAndYear) {
  struct Case {
    const char* text;
    std::uint16_t month;
    std::uint16_t day;
    std::uint16_t year;
  };
  for (const Case c : {
           Case{"12/31/99", 12, 31, 1999},
           Case{"01/01/00", 1, 1, 2000},
           Case{"01/01/19", 1, 1, 2019},  // below the pivot: 2000s
           Case{"01/01/20", 1, 1, 1920},  // the pivot itself: 1900s
           Case{"99/99/21", 99, 99, 1921},
           Case{"1/5/93", 1, 5, 1993},
           Case{"1/5/1993", 15, 19, 1993},
           Case{"", 0, 0, 2000},
           Case{"1/1/9x", 1, 1, 2000},
       }) {
    EXPECT_EQ(c.month, DateMonth(c.text, kSettings)) << "'" << c.text << "'";
    EXPECT_EQ(c.day, DateDay(c.text, kSettings)) << "'" << c.text << "'";
    EXPECT_EQ(c.year, DateYear(c.text, kSettings)) << "'" << c.text << "'";
  }
}

// DateToDayNumber reads a well-formed MM/DD/YY directly; every text must
// give what the normalising and digit scan give.
TEST(DatesTest, DirectReadingAgreesWithTheLongWay) {
  std::vector<std::string> texts;
  const std::string separators = "/-. 0x";
  for (int month = 0; month < 100; month += 3)
    for (int day = 0; day < 100; day += 7)
      for (int year = 0; year < 100; year += 11)
        for (char sep : separators) {
          char text[9];
          text[0] = static_cast<char>('0' + month / 10);
          text[1] = static_cast<char>('0' + month % 10);
          text[2] = sep;
          text[3] = static_cast<char>('0' + day / 10);
          text[4] = static_cast<char>('0' + day % 10);
          text[5] = sep;
          text[6] = static_cast<char>('0' + year / 10);
          text[7] = static_cast<char>('0' + year % 10);
          texts.emplace_back(text, 8);
        }
  // Loose texts: any length up to ten, digits mixed with separators and
  // other bytes.
  std::mt19937 random(1993);
  const std::string alphabet = "0123456789//////-. x\xb3";
  for (int i = 0; i < 50000; ++i) {
    std::string text(random() % 11, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::int32_t longWay =
        JulianDayNumber(DateMonth(text, kSettings), DateDay(text, kSettings), DateYear(text, kSettings));
    ASSERT_EQ(longWay, DateToDayNumber(text, kSettings)) << "'" << text << "'";
  }
}

TEST(DatesTest, TodayText) {
  EXPECT_EQ("03/21/93", std::string(TodayText({1993, 3, 21}).View()));
  EXPECT_EQ("01/05/05", std::string(TodayText({2005, 1, 5}).View()));
  EXPECT_EQ("12/23/26", std::string(TodayText({2026, 12, 23}).View()));
}

}  // namespace
}  // namespace support
