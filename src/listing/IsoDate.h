#pragma once

#include <string>
#include <string_view>

#include "support/Dates.h"

namespace listing {

/// The upload date `text` (MM/DD/YY as stored) as an ISO date YYYY-MM-DD;
/// empty when the text gives no real calendar date. The two-digit year
/// takes the century that puts the date within the 100 years up to the end
/// of the year after `thisYear`: in 2026, 27 is 2027 and 28 is 1928. (The
/// day counts of the new tags keep the board's own rule instead.)
std::string IsoDate(std::string_view text, const support::DateSettings& dates, int thisYear);

}  // namespace listing
