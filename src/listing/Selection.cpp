#include "listing/Selection.h"

#include <algorithm>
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
                      platform::Platform& host) {
  if (!platform::FileExists(host, fileName)) {
    if (!fileName.Empty()) {
      Text line("\xFE Unable to open ");
      line += what;
      line += " file \"";
      line += fileName;
      line += "\".\n";
      host.ConsoleWrite(line);
    }
    return 0;
  }
  platform::OpenResult opened = host.OpenInput(fileName);
  if (!opened.File) return 0;
  bbsdata::DosTextReader reader(std::move(opened.File), std::string(fileName.View()));
  std::int16_t count = 0;
  support::PString<12> line;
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

SelectionLists LoadSelectionLists(const ListOptions& options, platform::Platform& host) {
  SelectionLists lists;
  lists.ExcludeCount = LoadList(options.ExcludeFile, lists.Exclude, "exclude", host);
  for (SelectionEntry& entry : lists.Include) entry = SelectionEntry{{}, support::MakeWildFields("")};
  lists.IncludeCount = LoadList(options.IncludeFile, lists.Include, "include", host);
  lists.IncludeNamed = !options.IncludeFile.Empty();
  CompileSelectionLists(lists);
  return lists;
}

void CompileSelectionLists(SelectionLists& lists) {
  lists.ExcludeSet.Clear();
  for (std::int16_t i = 0; i < lists.ExcludeCount; ++i)
    lists.ExcludeSet.Add(i, lists.Exclude[static_cast<std::size_t>(i)].Fields, lists.Exclude[static_cast<std::size_t>(i)].Text);
  // Include entry 1 is tried even when nothing was loaded (see SelectArea).
  lists.IncludeSet.Clear();
  for (std::int16_t i = 0; i < std::max<std::int16_t>(lists.IncludeCount, 1); ++i)
    lists.IncludeSet.Add(i, lists.Include[static_cast<std::size_t>(i)].Fields, lists.Include[static_cast<std::size_t>(i)].Text);
}

AreaSelection SelectArea(std::int16_t index, const bbsdata::AreaRecord& area, const SelectionLists& lists) {
  const support::WildFields nameKey = support::MakeWildFields(support::UpperStr(area.AreaFileName));
  Text numberKey("#:");
  numberKey += support::IntToStr(static_cast<std::int32_t>(index));

  const support::WildKey key = support::MakeWildKey(nameKey);
  AreaSelection result;
  result.AreaNotExcluded = lists.ExcludeSet.FirstMatch(key, numberKey.View()) < 0;
  if (lists.IncludeNamed) {
    // Entry 1 is always tried: with nothing loaded it is the empty entry,
    // which lets only an area with an empty AreaFileName through.
    result.AreaIncluded = lists.IncludeSet.FirstMatch(key, numberKey.View()) >= 0;
  }
  return result;
}

bool ExcludedByName(const SelectionLists& lists, std::string_view fileName) {
  if (lists.ExcludeCount <= 0) return false;
  return lists.ExcludeSet.AnyMatch(support::MakeWildKey(fileName));
}

}  // namespace listing
