#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bbsdata/Records.h"
#include "listing/ListOptions.h"
#include "platform/Platform.h"
#include "support/PString.h"
#include "support/WildMatch.h"

namespace listing {

inline constexpr std::size_t kExcludeEntries = 1000;
inline constexpr std::size_t kIncludeEntries = 256;

/// One entry of a selection list: a line of its file, cut to 12 characters
/// and upper-cased, with its wildcard fields made once at load time.
struct SelectionEntry {
  support::PString<12> Text;
  support::WildFields Fields;
};

/// The exclude and include lists, numbered from 1 in the files; here from 0.
struct SelectionLists {
  std::array<SelectionEntry, kExcludeEntries> Exclude;
  std::int16_t ExcludeCount = 0;
  /// Every include entry is set empty before the file is read: the include
  /// test always tries the first entry, even when nothing was loaded.
  std::array<SelectionEntry, kIncludeEntries> Include;
  std::int16_t IncludeCount = 0;
  /// /I: named a file, whether or not it could be read: only the areas
  /// that an include entry selects are then listed.
  bool IncludeNamed = false;
  /// The entries compiled for matching, made once the lists are loaded.
  support::WildSet ExcludeSet;
  support::WildSet IncludeSet;
};

/// The roles that reading the selection files takes: the files, the
/// console for the DOS program's line about a missing one, and the warnings.
struct SelectionHost {
  platform::Files& Files;
  platform::Console& Console;
  platform::Diagnostics& Diagnostics;
};

/// Loads the exclude list, then empties and loads the include list, from
/// the files that /X: and /I: name. A named file that does not exist gets
/// one console line; one that exists but cannot be opened is passed over.
SelectionLists LoadSelectionLists(const ListOptions& options, const SelectionHost& host);

/// Compiles the loaded entries for matching (LoadSelectionLists does it).
void CompileSelectionLists(SelectionLists& lists);

/// What the two lists say of one area.
struct AreaSelection {
  bool AreaNotExcluded = true;
  bool AreaIncluded = true;
  /// The first entry (from 0) that excluded or included the area; -1 none.
  std::int16_t ExcludeEntry = -1;
  std::int16_t IncludeEntry = -1;
};

/// Which entries of the lists took effect in a run: an exclude entry that
/// left out an area or a file, an include entry that let an area in. Only
/// the first entry that matches takes effect.
struct SelectionUse {
  std::array<bool, kExcludeEntries> Exclude{};
  std::array<bool, kIncludeEntries> Include{};
};

/// Warns of each loaded entry that took no effect, most often a typing
/// error or an area name that has changed: the first `named` of each list
/// by name, the rest by their number.
void WarnOfUnusedEntries(const SelectionLists& lists, const SelectionUse& use, int named, platform::Diagnostics& host);

/// Tests an area, by its AreaFileName and by its number "#:N" (N its record
/// index in UPLOADS.DAT), against both lists.
AreaSelection SelectArea(std::int16_t index, const bbsdata::AreaRecord& area, const SelectionLists& lists);

/// Whether an exclude entry leaves out the file of that name.
bool ExcludedByName(const SelectionLists& lists, std::string_view fileName);
/// The first exclude entry (from 0) that leaves out the file; -1 for none.
std::int16_t ExcludeEntryFor(const SelectionLists& lists, std::string_view fileName);

}  // namespace listing
