#include "listing/AreaSection.h"

#include <algorithm>
#include <string>

#include "bbsdata/Records.h"
#include "listing/FileFilter.h"
#include "listing/ListedEntry.h"
#include "support/Text.h"

namespace listing {

namespace {

using support::Text;

// A .DIR file is read whole, with one read, up to this size: more than
// the 32,767 files the header's count can list. A larger one is read in
// windows of this buffer's size or mapped.
constexpr std::size_t kSnapshotBytes = 8 * 1024 * 1024;
constexpr std::size_t kDirBufferBytes = 1024 * 1024;

Text DirFileName(std::string_view folder, std::string_view baseName) {
  Text name(folder);
  name += baseName;
  name += ".DIR";
  return name;
}

// Whether any record after the header is new, whatever the header's count,
// the status bits or the exclude list say.
bool AreaHasNewFile(bbsdata::RecordFile& dir, std::string_view today, const AreaLoopInput& input) {
  bool anyNew = false;
  dir.Seek(1);
  while (!dir.Eof()) {
    const bbsdata::FileRecordView file(dir.ReadRecord<bbsdata::FileRecordView::kSize>());
    if (IsNewFile(file.UploadDate(), today, input.Options.NewDays, input.Dates)) anyNew = true;
  }
  return anyNew;
}

void RecordAreaStats(AreaLoopResult& result, const Text& name, const AreaCounters& counters) {
  if (result.FilledAreaStats >= result.AreaStats.size()) {
    ++result.UnrecordedAreas;
    return;
  }
  AreaStat& stat = result.AreaStats[result.FilledAreaStats++];
  stat.Name = name;
  stat.FileCount = static_cast<std::uint16_t>(counters.OnlineCount & 0xFFFF);
  stat.ByteCount = counters.ByteTotal;
}

// The extended lines of a file, empty when its pointer names no record of
// VERBOSE.DAT.
std::array<std::string_view, bbsdata::verbose_layout::kLines> ExtendedLines(const bbsdata::FileRecordView& file,
                                                                             bbsdata::RecordFile& verbose) {
  const std::int32_t pointer = file.VerbosePointer();
  if (pointer < 0 || pointer >= verbose.RecordCount()) return {};
  verbose.Seek(pointer);
  return bbsdata::VerboseLines(verbose.ReadRecord<bbsdata::verbose_layout::kSize>());
}

// Lists the files of an area's open .DIR file, from record 1 to the count
// or the end of the file, and counts what it listed.
AreaCounters ListFiles(bbsdata::RecordFile& dir, std::int16_t fileCount, std::string_view today,
                       const AreaLoopInput& input, SelectionUse& use) {
  AreaCounters counters;
  for (std::int32_t index = 1; index <= fileCount && index < dir.RecordCount(); ++index) {
    // The record is read in place; it stays valid while only VERBOSE.DAT is read.
    dir.Seek(index);
    ListFile(bbsdata::FileRecordView(dir.ReadRecord<bbsdata::FileRecordView::kSize>()), today, input, counters, &use);
  }
  return counters;
}

// Whether the existence test and the open take `name` alike: no wildcard
// in its last part, and no more than the 79 characters the test looks at.
bool OpensAsTested(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return name.size() <= 79 && name.find_first_of("*?", cut == std::string_view::npos ? 0 : cut + 1) == std::string_view::npos;
}

void ListArea(const AreaLoopInput& input, std::int16_t areaIndex, const bbsdata::AreaRecord& area, const Text& name,
              bbsdata::RecordFile& dir, platform::Files& files, platform::Clock& clock, AreaLoopResult& result) {
  const Text inDataPath = DirFileName(input.DataPath, area.AreaFileName);
  const Text inAreaPath = DirFileName(area.AreaPath, area.AreaFileName);
  // The file is opened where DirInAreaPath says, even when only the other
  // place has it: the BBS itself would look there, and a listing that
  // silently took the other copy could show a stale area. Mostly it is
  // there, and the open is the existence test too; only when it does not
  // open are both places tested.
  const Text& dirName = area.DirInAreaPath() ? inAreaPath : inDataPath;
  platform::OpenResult opened;
  if (OpensAsTested(dirName.View())) opened = files.OpenInput(dirName);
  if (!opened.File) {
    if (!platform::FileExists(files, inDataPath) && !platform::FileExists(files, inAreaPath)) {
      if (++result.SkippedAreas <= kNamedWarnings)
        result.Skipped.push_back(SkippedArea{areaIndex, name, inDataPath, inAreaPath});
      return;
    }
    opened.File = platform::OpenInputOrFail(files, dirName);
  }
  dir.Open(std::move(opened.File), std::string(dirName.View()));

  // The records are one state of the file, read whole, so that a BBS
  // writing the file meanwhile cannot leave the area half old, half new.
  const bbsdata::RecordFile::Snapshot snapshot = dir.ReadSnapshot(kSnapshotBytes);
  if (snapshot.Whole && !snapshot.Settled && !snapshot.Cut) {
    result.Changed.push_back(ChangedArea{areaIndex, name, dirName, snapshot.Readings, ChangedArea::Outcome::LeftOut});
    dir.Close();
    return;
  }
  if (snapshot.Moved && snapshot.Settled)
    result.Changed.push_back(ChangedArea{areaIndex, name, dirName, snapshot.Readings, ChangedArea::Outcome::ReadAgain});
  ++result.ListedAreas;
  dir.Seek(0);
  std::int16_t fileCount = bbsdata::HeaderFileCount(dir.ReadRecord<bbsdata::file_layout::kSize>());

  // One date for the whole area, so that the new-file scan and the entries
  // agree even when the run passes midnight.
  const Text today = support::TodayText(clock.Today());
  if (input.Options.NewOnly && !AreaHasNewFile(dir, today, input)) fileCount = 0;

  AreaCounters counters;
  if (fileCount > 0) {
    input.Out.AreaBegin(AreaHeading{areaIndex, name.View(), area.AreaFileName.View()});
    counters = ListFiles(dir, fileCount, today, input, result.Use);
    input.Out.AreaEnd(counters);
  }
  result.ListedOnlineFiles += counters.OnlineCount;
  result.ListedOfflineFiles += counters.OfflineCount;
  result.ListedBytes += counters.ByteTotal;
  RecordAreaStats(result, name, counters);
  // A file too large to be read whole was read as the records were wanted.
  if (!snapshot.Whole && dir.ChangedSinceOpen())
    result.Changed.push_back(ChangedArea{areaIndex, name, dirName, 1, ChangedArea::Outcome::MayMix});
  dir.Close();
}

}  // namespace

bool ListFile(const bbsdata::FileRecordView& file, std::string_view today, const AreaLoopInput& input,
              AreaCounters& counters, SelectionUse* use) {
  const ListOptions& options = input.Options;
  const bool isNew = IsNewFile(file.UploadDate(), today, options.NewDays, input.Dates);
  const FileVerdict verdict = FilterFile(file, options, input.Lists, isNew);
  if (verdict != FileVerdict::Listed) {
    if (verdict == FileVerdict::Excluded && use != nullptr)
      use->Exclude[static_cast<std::size_t>(ExcludeEntryFor(input.Lists, file.FileName()))] = true;
    return false;
  }

  const auto extended = ExtendedLines(file, input.Verbose);
  const DescLines description = PourDescription(file.Description(), extended);
  const ListedEntry entry = MakeListedEntry(file, isNew, description, options.ShowDownloads, options.ShowUploader);
  input.Out.Entry(entry);

  if (entry.Offline) {
    ++counters.OfflineCount;
  } else {
    ++counters.OnlineCount;
    counters.ByteTotal += entry.Size;
  }
  return true;
}

AreaLoopResult ListAreas(const AreaLoopInput& input, platform::Files& files, platform::Clock& clock) {
  AreaLoopResult result;
  bbsdata::RecordFile dir(bbsdata::file_layout::kSize, kDirBufferBytes);
  // The area number is a signed 16-bit record index, so at most 32768 areas.
  const std::int64_t areas = std::min<std::int64_t>(input.Uploads.RecordCount(), 32768);
  result.Areas = static_cast<std::int32_t>(areas);
  for (std::int64_t index = 0; index < areas; ++index) {
    input.Uploads.Seek(index);
    const bbsdata::AreaRecord area = bbsdata::DecodeAreaRecord(input.Uploads.ReadRecord<bbsdata::AreaRecord::kSize>());
    const auto areaIndex = static_cast<std::int16_t>(index);
    const AreaSelection selection = SelectArea(areaIndex, area, input.Lists);
    if (selection.ExcludeEntry >= 0) result.Use.Exclude[static_cast<std::size_t>(selection.ExcludeEntry)] = true;
    if (selection.IncludeEntry >= 0) result.Use.Include[static_cast<std::size_t>(selection.IncludeEntry)] = true;
    const Text name = support::StripColorCodes(area.AreaName);
    input.Out.Progress(AreaProgress{index, areas, name.View()});
    if (selection.AreaNotExcluded && selection.AreaIncluded) {
      ++result.SelectedAreas;
      ListArea(input, areaIndex, area, name, dir, files, clock, result);
    }
  }
  return result;
}

}  // namespace listing
