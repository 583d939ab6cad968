#pragma once

#include <cstdint>
#include <span>

#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "listing/RunState.h"
#include "support/PString.h"

namespace listing {


/// Cuts the description line at `lineIndex` (1-based) to the 45-column
/// field when it is longer: at its last space in positions 31 to 46, or
/// else hard after 44 characters with a "-". The rest opens the next line,
/// and the index moves on to it. Lines past the eighth are dropped.
void WrapDescLine(std::array<support::Text, kDescLines>& lines, int& lineIndex);

/// Whether a file of that upload date is new: `newDays` is not negative and
/// the date lies at most `newDays` days from today, either way.
bool IsNewFile(std::string_view uploadDate, std::string_view today, std::int16_t newDays,
               const support::DateSettings& dates);

/// Lists the file at record `index` (from 1) of the open .DIR file, when the
/// exclude list, its status bits and the options let it through, and adds
/// it to the area counters. `today` is today's date as MM/DD/YY. Each of
/// `sinks` gets the listed file as a ListedEntry.
void WriteFileEntry(std::int16_t index, RunState& state, std::string_view today, ListWriter& list,
                    std::span<ListingSink* const> sinks = {});

}  // namespace listing
