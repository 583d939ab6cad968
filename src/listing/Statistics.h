#pragma once

#include "listing/ListWriter.h"
#include "listing/RunState.h"

namespace listing {

/// Writes the "Directory Information" table: one row per recorded area that
/// listed online files, and the totals of all recorded areas, which are left
/// in the counters' OnlineCount and ByteTotal.
void WriteStatistics(RunState& state, ListWriter& list);

}  // namespace listing
