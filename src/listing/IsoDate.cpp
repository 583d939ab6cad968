/*
 * Checks the shape, digits and calendar of a stored date, works out the full year, and writes the
 * ten ISO characters by hand; a failed check returns an empty string.
 */
#include "listing/IsoDate.h"

namespace listing {

std::string IsoDate(std::string_view text, const support::DateSettings& dates, int thisYear) {
  // Only a date of the stored shape is read: a damaged field gives no date
  // rather than a wrong one.
  if (text.size() != 8 || text[2] != dates.DateSeparator || text[5] != dates.DateSeparator) return {};
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (text[i] < '0' || text[i] > '9') return {};
  const int month = support::DateMonth(text, dates);
  const int day = support::DateDay(text, dates);
  const int twoDigits = (text[6] - '0') * 10 + (text[7] - '0');
  const int last = thisYear + 1;
  // The remainder is how many years the date lies before last, 0 to 99; adding 100 keeps it from
  // going negative. With thisYear 2026, last is 2027: 95 gives 1932 % 100 = 32, so 1995.
  const int year = last - ((last - twoDigits) % 100 + 100) % 100;
  // February gets 29 days here; the leap check below then rejects the 29th in common years.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || year < 1) return {};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return {};
  char iso[10];
  iso[0] = static_cast<char>('0' + year / 1000 % 10);
  iso[1] = static_cast<char>('0' + year / 100 % 10);
  iso[2] = static_cast<char>('0' + year / 10 % 10);
  iso[3] = static_cast<char>('0' + year % 10);
  iso[4] = '-';
  iso[5] = static_cast<char>('0' + month / 10);
  iso[6] = static_cast<char>('0' + month % 10);
  iso[7] = '-';
  iso[8] = static_cast<char>('0' + day / 10);
  iso[9] = static_cast<char>('0' + day % 10);
  return std::string(iso, 10);
}

}  // namespace listing
