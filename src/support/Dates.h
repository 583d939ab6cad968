#pragma once

#include <cstdint>
#include <string_view>

#include "support/PString.h"

namespace support {

/// How date texts are read. Made once when the program starts and only read
/// afterwards.
struct DateSettings {
  /// Two-digit years below this belong to the 2000s, the others to the 1900s.
  std::uint8_t CenturyPivot = 20;
  /// The character between the pieces of the date template MM/DD/YY.
  char DateSeparator = '/';
};

/// A calendar date as the host reports it.
struct CalendarDate {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
};

/// The date as MM/DD/YY: the month and day with a leading zero, and the
/// third and fourth digit of the year.
Text TodayText(const CalendarDate& today);

/// The settings of a run.
DateSettings MakeDateSettings();

/// `text` filled on the left with `fill` to `width`, or cut to its first `width`.
Text FitWidth(std::string_view text, std::uint8_t width, char fill);
/// Brings a loosely written date such as 1/5/93 into the shape MM/DD/YY.
Text NormalizeDate(std::string_view text, const DateSettings& settings);
/// The character where the count of digits reaches `n`; the last character
/// when there are fewer digits; code 0 for an empty text.
char NthDigit(std::string_view text, std::uint8_t n);
/// The low 16 bits of StrToInt; 0 for an empty text.
std::uint16_t StrToWord(std::string_view text);
std::uint16_t DateMonth(std::string_view text, const DateSettings& settings);
std::uint16_t DateDay(std::string_view text, const DateSettings& settings);
/// The full year, with two-digit years placed by the century pivot.
std::uint16_t DateYear(std::string_view text, const DateSettings& settings);
/// The Julian Day Number of a Gregorian date, in signed 32-bit arithmetic.
std::int32_t JulianDayNumber(std::int32_t month, std::int32_t day, std::int32_t year);
std::int32_t DateToDayNumber(std::string_view text, const DateSettings& settings);
/// Days between two date texts, as an absolute difference cut to 16 bits.
std::uint16_t DaysApart(std::string_view first, std::string_view second, const DateSettings& settings);

}  // namespace support
