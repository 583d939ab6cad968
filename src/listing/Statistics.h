#pragma once

#include <span>

#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "listing/RunState.h"

namespace listing {

/// Writes the "Directory Information" table: one row per recorded area that
/// listed online files, and the totals of all recorded areas, which are left
/// in the counters' OnlineCount and ByteTotal. Each of `sinks` gets the
/// same table.
void WriteStatistics(RunState& state, ListWriter& list, std::span<ListingSink* const> sinks = {});

}  // namespace listing
