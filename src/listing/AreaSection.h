#pragma once

#include <span>

#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "listing/RunState.h"
#include "platform/Platform.h"

namespace listing {

/// Walks UPLOADS.DAT from its first record to its last: a progress line on
/// the console for every area, and for every selected area whose .DIR file
/// exists an AreaStats entry and, when it has files to show, its section,
/// which each of `sinks` gets too.
void ListAreas(RunState& state, platform::Platform& host, ListWriter& list, std::span<ListingSink* const> sinks = {});

}  // namespace listing
