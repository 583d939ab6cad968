/*
 * Turns dates written as month, day and year into day numbers, so that two dates can be compared
 * by their distance, and writes today's date in the same form. A text is first brought to
 * two-digit parts, which are then picked out by counting digits, and the year gets its century
 * from the settings. Texts already in that form take a shorter path to the same day number.
 */
#include "support/Dates.h"

#include "support/Text.h"

namespace support {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The template is MM, separator, DD, separator, YY; only its length counts.
constexpr std::size_t kTemplateLength = 8;

// `firstDigit` counts digits from 1, skipping separators: 1 for the month, 3 for the day, 5 for
// the year. "3/7/95" is normalised to "03/07/95", whose fifth and sixth digits give 95.
std::uint16_t DatePart(std::string_view text, std::uint8_t firstDigit, const DateSettings& settings) {
  const Text normal = NormalizeDate(text, settings);
  const char digits[2] = {NthDigit(normal.View(), firstDigit),
                          NthDigit(normal.View(), static_cast<std::uint8_t>(firstDigit + 1))};
  return StrToWord(std::string_view(digits, 2));
}

// With a pivot of 50, 49 becomes 2049 and 50 becomes 1950.
std::uint16_t ApplyCentury(std::uint16_t value, const DateSettings& settings) {
  if (value > 99) return value;
  return static_cast<std::uint16_t>(value < settings.CenturyPivot ? 2000 + value : 1900 + value);
}

}  // namespace

DateSettings MakeDateSettings() { return DateSettings{}; }

Text FitWidth(std::string_view text, std::uint8_t width, char fill) {
  Text t(text);
  if (t.Length() > width) {
    t.Truncate(width);
    return t;
  }
  return PadLeft(t.View(), width, fill);
}

Text NormalizeDate(std::string_view text, const DateSettings& settings) {
  const Text t(text);
  const std::string_view v = t.View();
  // Eight characters count as normal whatever they are; nothing checks where the digits stand.
  if (v.size() == kTemplateLength) return t;
  std::size_t first = 0;
  while (first < v.size() && IsDigit(v[first])) ++first;
  // No separator was found, as in "030795" or an empty text. Counting digits still finds the parts
  // of the former.
  if (first == v.size()) return t;
  const std::string_view p1 = v.substr(0, first);
  const char s1 = v[first];
  const std::string_view rest = v.substr(first + 1);
  std::size_t second = 0;
  while (second < rest.size() && IsDigit(rest[second])) ++second;
  const std::string_view p2 = rest.substr(0, second);
  // With a single separator in the text, the template's own separator stands
  // in for the second one: a non-digit, so the digit positions stay put.
  const char s2 = second < rest.size() ? rest[second] : settings.DateSeparator;
  // `second + 1` is at most the size of `rest`, where substr gives an empty view instead of
  // throwing, so a text may end in its second separator.
  const std::string_view p3 = second < rest.size() ? rest.substr(second + 1, 4) : std::string_view();
  Text r = FitWidth(p1, 2, '0');
  r.Append(s1);
  r.Append(FitWidth(p2, 2, '0').View());
  r.Append(s2);
  r.Append(FitWidth(p3, 2, '0').View());
  return r;
}

// `n` counts from 1. When there are fewer digits the last character stands in, digit or not: the
// third digit of "12" is "2".
char NthDigit(std::string_view text, std::uint8_t n) {
  if (text.empty()) return '\0';
  unsigned count = 0;
  for (char c : text) {
    if (IsDigit(c) && ++count == n) return c;
  }
  return text.back();
}

std::uint16_t StrToWord(std::string_view text) {
  if (text.empty()) return 0;
  // Keeps the low 16 bits, so 65536 gives 0 and -1 gives 65535.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(StrToInt(text)) & 0xFFFFu);
}

std::uint16_t DateMonth(std::string_view text, const DateSettings& settings) { return DatePart(text, 1, settings); }
std::uint16_t DateDay(std::string_view text, const DateSettings& settings) { return DatePart(text, 3, settings); }
std::uint16_t DateYear(std::string_view text, const DateSettings& settings) {
  return ApplyCentury(DatePart(text, 5, settings), settings);
}

// January and February count as months of the year before, which puts the leap day at that year's
// end. 1 January 2000 gives 1 - 32075 + 2483334 + 336 - 51 = 2451545. Ranges are not checked: 30
// February 1995 gives the same number as 2 March.
std::int32_t JulianDayNumber(std::int32_t month, std::int32_t day, std::int32_t year) {
  const std::int32_t a = month < 3 ? -1 : 0;
  return day - 32075 + (1461 * (year + 4800 + a)) / 4 + (367 * (month - 2 - 12 * a)) / 12 -
         (3 * ((year + 4900 + a) / 100)) / 4;
}

std::int32_t DateToDayNumber(std::string_view text, const DateSettings& settings) {
  // Nearly every stored date is MM/DD/YY with digits in place. For those the
  // normalising and digit scan come to reading the six digits where they
  // stand, so they are read directly; every other text takes the long way.
  if (text.size() == kTemplateLength && !IsDigit(text[2]) && !IsDigit(text[5]) && IsDigit(text[0]) &&
      IsDigit(text[1]) && IsDigit(text[3]) && IsDigit(text[4]) && IsDigit(text[6]) && IsDigit(text[7])) {
    const auto two = [&](std::size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
    // The century rule must be the one DateYear applies, or the two paths would disagree on the
    // same date.
    const auto year = ApplyCentury(static_cast<std::uint16_t>(two(6)), settings);
    return JulianDayNumber(two(0), two(3), year);
  }
  return JulianDayNumber(DateMonth(text, settings), DateDay(text, settings), DateYear(text, settings));
}

// The order of the dates does not matter. Only the low 16 bits of the distance are kept, so dates
// 65536 days apart give 0.
std::uint16_t DaysApart(std::string_view first, std::string_view second, const DateSettings& settings) {
  const std::int32_t d = DateToDayNumber(second, settings) - DateToDayNumber(first, settings);
  // Negating as unsigned avoids the signed overflow that the lowest 32-bit value would cause.
  const std::uint32_t magnitude = d < 0 ? 0u - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
  return static_cast<std::uint16_t>(magnitude & 0xFFFFu);
}

Text TodayText(const CalendarDate& today) {
  Text r = ZeroPad2(static_cast<std::uint16_t>(today.Month));
  r.Append('/');
  r.Append(ZeroPad2(static_cast<std::uint16_t>(today.Day)).View());
  r.Append('/');
  const Text year = IntToStr(static_cast<std::int32_t>(today.Year));
  // At counts from 1, so 1995 adds "95". A year of fewer than three digits adds nothing.
  if (year.Length() >= 3) r.Append(year.At(3));
  if (year.Length() >= 4) r.Append(year.At(4));
  return r;
}

}  // namespace support
