/*
 * Loads the exclude and include lists from their files, compiles them into matchers, and tests
 * areas and files against them. The tests read the compiled sets, not the entries, so a change to
 * the entries takes effect only after CompileSelectionLists runs again. Entry numbers start at 0
 * here, are negative for no match, and gain 1 when a warning shows them.
 */
#include "listing/Selection.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "bbsdata/DosTextReader.h"
#include "support/Text.h"

namespace listing {

namespace {

using support::Text;

// Reads up to the limit of entries; returns the count. The loop reads
// before it tests for the end, so an empty file gives one empty entry.
std::int16_t LoadList(const support::PString<255>& fileName, std::span<SelectionEntry> entries, const char* what,
                      const char* consequence, const SelectionHost& host) {
  const std::string kind = std::string(what) + " file";
  const std::string shown = host.Diagnostics.ShowData(fileName);
  if (!platform::FileExists(host.Files, fileName)) {
    // A name that was given is reported on the console and to the diagnostics; an empty one
    // returns 0 without a message.
    if (!fileName.Empty()) {
      host.Console.ConsoleWrite("\xFE Unable to open " + kind + " \"");
      host.Console.ConsoleWriteData(fileName);
      host.Console.ConsoleWrite("\".\n");
      const platform::ResolvedName name = host.Files.Resolve(fileName);
      host.Diagnostics.HintAtUnmappedDrive(name);
      host.Diagnostics.Report(
          platform::FileReport(kind + " " + shown, name, platform::MissingReason(host.Files, name)));
      host.Diagnostics.Warning(kind + " " + shown + " is missing: " + consequence);
    }
    return 0;
  }
  // A file that exists can still refuse to open. That costs a warning and the whole list, whereas
  // ReadHeaderLines treats the same case as fatal.
  platform::OpenResult opened = host.Files.OpenInput(host.Files.Resolve(fileName));
  if (!opened.File) {
    host.Diagnostics.Warning(kind + " " + shown + " cannot be opened (" + opened.Reason() + "): " + consequence);
    return 0;
  }
  bbsdata::DosTextReader reader(std::move(opened.File), std::string(fileName.View()));
  std::int16_t count = 0;
  support::PString<12> line;
  // The capacity test follows the store, so a full array ends the loop and later lines stay
  // unread: 1000 entries for exclude, 256 for include.
  do {
    reader.ReadLine(line);
    SelectionEntry& entry = entries[static_cast<std::size_t>(count)];
    ++count;
    entry.Text = support::UpperStr(line).View();
    entry.Fields = support::MakeWildFields(entry.Text);
  } while (!reader.Eof() && static_cast<std::size_t>(count) < entries.size());
  reader.Close();
  return count;
}

}  // namespace

SelectionLists LoadSelectionLists(const ListOptions& options, const SelectionHost& host) {
  SelectionLists lists;
  lists.ExcludeCount = LoadList(options.ExcludeFile, lists.Exclude, "exclude", "nothing is excluded", host);
  for (SelectionEntry& entry : lists.Include) entry = SelectionEntry{{}, support::MakeWildFields("")};
  lists.IncludeCount = LoadList(options.IncludeFile, lists.Include, "include", "no area is listed", host);
  // Taken from the option, not from the count: when the named file yields nothing, SelectArea must
  // still apply the include test instead of letting every area in.
  lists.IncludeNamed = !options.IncludeFile.Empty();
  CompileSelectionLists(lists);
  return lists;
}

void CompileSelectionLists(SelectionLists& lists) {
  lists.ExcludeSet.Clear();
  // The position goes in as the entry's id, so that FirstMatch returns an index into Exclude,
  // which callers can use to mark or show the entry.
  for (std::int16_t i = 0; i < lists.ExcludeCount; ++i)
    lists.ExcludeSet.Add(i, lists.Exclude[static_cast<std::size_t>(i)].Fields, lists.Exclude[static_cast<std::size_t>(i)].Text);
  // Include entry 1 is tried even when nothing was loaded (see SelectArea).
  lists.IncludeSet.Clear();
  for (std::int16_t i = 0; i < std::max<std::int16_t>(lists.IncludeCount, 1); ++i)
    lists.IncludeSet.Add(i, lists.Include[static_cast<std::size_t>(i)].Fields, lists.Include[static_cast<std::size_t>(i)].Text);
}

AreaSelection SelectArea(std::int16_t index, const bbsdata::AreaRecord& area, const SelectionLists& lists) {
  const support::WildFields nameKey = support::MakeWildFields(support::UpperStr(area.AreaFileName));
  // Record index 12 gives "#:12", so an entry can name an area by number as well as by file name.
  Text numberKey("#:");
  numberKey += support::IntToStr(static_cast<std::int32_t>(index));

  const support::WildKey key = support::MakeWildKey(nameKey);
  AreaSelection result;
  result.ExcludeEntry = static_cast<std::int16_t>(lists.ExcludeSet.FirstMatch(key, numberKey.View()));
  result.AreaNotExcluded = result.ExcludeEntry < 0;
  // Without an include file the defaults stand: AreaIncluded stays true and IncludeEntry stays -1.
  if (lists.IncludeNamed) {
    // Entry 1 is always tried: with nothing loaded it is the empty entry,
    // which lets only an area with an empty AreaFileName through.
    result.IncludeEntry = static_cast<std::int16_t>(lists.IncludeSet.FirstMatch(key, numberKey.View()));
    result.AreaIncluded = result.IncludeEntry >= 0;
  }
  return result;
}

bool ExcludedByName(const SelectionLists& lists, std::string_view fileName) {
  if (lists.ExcludeCount <= 0) return false;
  // No "#:N" text is passed here, as a file has no area number. The name is used as given, while
  // SelectArea upper-cases its own.
  return lists.ExcludeSet.AnyMatch(support::MakeWildKey(fileName));
}

std::int16_t ExcludeEntryFor(const SelectionLists& lists, std::string_view fileName) {
  if (lists.ExcludeCount <= 0) return -1;
  return static_cast<std::int16_t>(lists.ExcludeSet.FirstMatch(support::MakeWildKey(fileName)));
}

namespace {

// One warning per unused entry, up to `named` of them, and one for the rest.
template <std::size_t N, std::size_t M>
void WarnOfUnused(const std::array<SelectionEntry, N>& entries, std::int16_t count, const std::array<bool, M>& used,
                  std::string_view list, std::string_view effect, int named, platform::Diagnostics& host) {
  int unused = 0;
  for (std::int16_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // The order matters: a used entry stops at the first test and is not counted, while unused
    // ones go on being counted past the limit. With `named` 2 and 5 unused entries, two get their
    // own warning and the last warning says "3 more".
    if (used[at] || ++unused > named) continue;
    host.Warning(std::string(list) + " entry " + std::to_string(i + 1) + " \"" + host.ShowData(entries[at].Text) +
                 "\" " + std::string(effect));
  }
  if (unused > named)
    host.Warning(std::to_string(unused - named) + " more " + std::string(list) + (unused - named == 1 ? " entry " : " entries ") +
                 std::string(effect));
}

}  // namespace

void WarnOfUnusedEntries(const SelectionLists& lists, const SelectionUse& use, int named, platform::Diagnostics& host) {
  WarnOfUnused(lists.Exclude, lists.ExcludeCount, use.Exclude, "exclude", "left out no area and no file", named, host);
  WarnOfUnused(lists.Include, lists.IncludeCount, use.Include, "include", "let no area in", named, host);
}

}  // namespace listing
