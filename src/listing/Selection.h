#pragma once

#include <cstdint>

#include "bbsdata/Records.h"
#include "listing/RunState.h"
#include "platform/Platform.h"

namespace listing {

/// Loads the exclude list, then empties and loads the include list, from
/// the files that /X: and /I: name. A named file that does not exist gets
/// one console line; one that exists but cannot be opened is passed over.
void LoadSelectionLists(RunState& state, platform::Platform& host);
/// Compiles the loaded entries for matching (LoadSelectionLists does it).
void CompileSelectionLists(SelectionLists& lists);

/// What the two lists say of one area.
struct AreaSelection {
  bool AreaNotExcluded = true;
  bool AreaIncluded = true;
};

/// Tests an area, by its AreaFileName and by its number "#:N" (N its record
/// index in UPLOADS.DAT), against both lists.
AreaSelection SelectArea(std::int16_t index, const bbsdata::AreaRecord& area, const RunState& state);

}  // namespace listing
