#include "listing/AreaSection.h"

#include <string>

#include "bbsdata/Records.h"
#include "listing/FileEntry.h"
#include "listing/Selection.h"
#include "support/IoFailure.h"
#include "support/Text.h"

namespace listing {

namespace {

using support::Text;

constexpr char kCornerTopLeft = '\xDA';
constexpr char kCornerTopRight = '\xBF';
constexpr char kCornerBottomLeft = '\xC0';
constexpr char kCornerBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kShade = '\xB1';

void ShowProgress(platform::Platform& host, const Text& name) {
  host.ConsoleClearEol();
  Text line("   \xC0 ");
  line += name;
  line += "\r";
  host.ConsoleWrite(line);
}

Text DirFileName(std::string_view folder, std::string_view baseName) {
  Text name(folder);
  name += baseName;
  name += ".DIR";
  return name;
}

// Whether any record after the header is new, whatever the header's count,
// the status bits or the exclude list say.
bool AreaHasNewFile(RunState& state, std::string_view today) {
  bool anyNew = false;
  state.Dir.Seek(1);
  while (!state.Dir.Eof()) {
    const bbsdata::FileRecordView file(state.Dir.ReadRecord<bbsdata::FileRecord::kSize>());
    if (IsNewFile(file.UploadDate(), today, state.Options.NewDays, state.Dates)) anyNew = true;
  }
  return anyNew;
}

void WriteBanner(const Text& name, ListWriter& list) {
  const auto nameLength = static_cast<std::int16_t>(name.Length());
  const auto fill = static_cast<std::int16_t>(69 - nameLength);
  const Text blank = support::Replicate(nameLength, ' ');
  list.Line("");
  list.Put(" \xDA\xC4\xBF ");
  list.Put(blank);
  list.Put(' ');
  list.Put(kCornerTopLeft);
  list.Put(support::Replicate(fill, kHorizontal));
  list.Put(kCornerTopRight);
  list.EndLine();
  list.Put(" \xB3\xB1\xB3 ");
  list.Put(name);
  list.Put(' ');
  list.Put(kVertical);
  list.Put(support::Replicate(fill, kShade));
  list.Put(kVertical);
  list.EndLine();
  list.Put(" \xC0\xC4\xD9 ");
  list.Put(blank);
  list.Put(' ');
  list.Put(kCornerBottomLeft);
  list.Put(support::Replicate(fill, kHorizontal));
  list.Put(kCornerBottomRight);
  list.EndLine();
  list.Line(" Filename.Ext Bytes   Date      Description");
  list.Line(" -------- --- ------- --------  ---------------------------------------------");
}

void WriteTotals(const RunState& state, ListWriter& list) {
  const AreaCounters& c = state.Counters;
  const Text bytes = support::GroupThousands(support::IntToStr(c.ByteTotal));
  Text line(" > Total of ");
  if (state.Options.NewOnly) {
    if (c.OnlineCount > 0) list.Line("");
    line += support::IntToStr(c.OnlineCount);
    line += " new files (";
    line += bytes;
    line += " bytes) in this file area.";
    list.Line(line);
  } else {
    if (static_cast<std::int64_t>(c.OnlineCount) + c.OfflineCount > 0) list.Line("");
    line += support::IntToStr(c.OnlineCount);
    line += " online files (";
    line += bytes;
    line += " bytes) in this file area.";
    list.Line(line);
    if (c.OfflineCount > 0) {
      Text offline(" > Total of ");
      offline += support::IntToStr(c.OfflineCount);
      offline += " offline files in this area.";
      list.Line(offline);
    }
  }
  list.Line("");
}

void RecordAreaStats(RunState& state, const Text& name) {
  if (state.FilledAreaStats >= state.AreaStats.size()) return;
  AreaStat& stat = state.AreaStats[state.FilledAreaStats++];
  stat.Name = name;
  stat.FileCount = static_cast<std::uint16_t>(state.Counters.OnlineCount & 0xFFFF);
  stat.ByteCount = state.Counters.ByteTotal;
}

void ListArea(RunState& state, platform::Platform& host, ListWriter& list, const bbsdata::AreaRecord& area,
              const Text& name, std::int32_t number, std::span<ListingSink* const> sinks) {
  const Text inDataPath = DirFileName(state.DataPath, area.AreaFileName);
  const Text inAreaPath = DirFileName(area.AreaPath, area.AreaFileName);
  if (!host.FileExists(inDataPath) && !host.FileExists(inAreaPath)) return;

  // The file is opened where DirInAreaPath says, even when only the other
  // place has it: the BBS itself would look there, and a listing that
  // silently took the other copy could show a stale area.
  const Text& dirName = area.DirInAreaPath() ? inAreaPath : inDataPath;
  state.Dir.Open(platform::OpenInputOrFail(host, dirName), std::string(dirName.View()));
  state.Dir.Seek(0);
  std::int16_t fileCount = bbsdata::DecodeHeaderCount(state.Dir.ReadRecord<bbsdata::FileRecord::kSize>());
  state.Counters = AreaCounters{};

  // One date for the whole area, so that the new-file scan and the entries
  // agree even when the run passes midnight.
  const Text today = support::TodayText(host.Today());
  if (state.Options.NewOnly && !AreaHasNewFile(state, today)) fileCount = 0;

  if (fileCount > 0) {
    WriteBanner(name, list);
    for (ListingSink* sink : sinks) sink->AreaBegin(AreaHeading{number, name.View(), area.AreaFileName.View()});
    for (std::int32_t index = 1; index <= fileCount && index < state.Dir.RecordCount(); ++index)
      WriteFileEntry(static_cast<std::int16_t>(index), state, today, list, sinks);
    WriteTotals(state, list);
    const AreaTotals totals{state.Counters.OnlineCount, state.Counters.OfflineCount, state.Counters.ByteTotal};
    for (ListingSink* sink : sinks) sink->AreaEnd(totals);
  }
  state.ListedOnlineFiles += state.Counters.OnlineCount;
  RecordAreaStats(state, name);
  state.Dir.Close();
}

}  // namespace

void ListAreas(RunState& state, platform::Platform& host, ListWriter& list, std::span<ListingSink* const> sinks) {
  // The area number is a signed 16-bit record index, so at most 32768 areas.
  const std::int64_t areas = std::min<std::int64_t>(state.Uploads.RecordCount(), 32768);
  for (std::int64_t index = 0; index < areas; ++index) {
    state.Uploads.Seek(index);
    const bbsdata::AreaRecord area = bbsdata::DecodeAreaRecord(state.Uploads.ReadRecord<bbsdata::AreaRecord::kSize>());
    const AreaSelection selection = SelectArea(static_cast<std::int16_t>(index), area, state);
    const Text name = support::StripColorCodes(area.AreaName);
    ShowProgress(host, name);
    if (selection.AreaNotExcluded && selection.AreaIncluded) ListArea(state, host, list, area, name, static_cast<std::int32_t>(index), sinks);
  }
}

}  // namespace listing
