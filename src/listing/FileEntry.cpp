#include "listing/FileEntry.h"

#include "bbsdata/Records.h"
#include "support/Text.h"
#include "support/WildMatch.h"

namespace listing {

namespace {

using support::Text;

constexpr std::string_view kIndent = "                                ";  // 32 spaces
static_assert(kIndent.size() == 32);

bool ExcludedByName(const SelectionLists& lists, std::string_view fileName) {
  if (lists.ExcludeCount <= 0) return false;
  const support::WildFields name = support::MakeWildFields(fileName);
  for (std::int16_t i = 0; i < lists.ExcludeCount; ++i)
    if (support::WildMatch(lists.Exclude[static_cast<std::size_t>(i)].Fields, name)) return true;
  return false;
}

// The line at `lineIndex`, or null past the eighth.
Text* LineAt(std::array<Text, kDescLines>& lines, int lineIndex) {
  return lineIndex >= 1 && lineIndex <= static_cast<int>(kDescLines) ? &lines[static_cast<std::size_t>(lineIndex - 1)]
                                                                    : nullptr;
}

}  // namespace

void WrapDescLine(std::array<Text, kDescLines>& lines, int& lineIndex) {
  Text* line = LineAt(lines, lineIndex);
  if (line == nullptr || line->Length() <= kDescWidth) return;
  const std::string_view v = line->View();
  const std::uint8_t space = support::LastCharPos(v.substr(0, kDescWidth + 1), ' ');
  Text* next = LineAt(lines, lineIndex + 1);
  if (space > 30) {
    if (next != nullptr) *next = v.substr(space);
    line->Truncate(space - 1u);
  } else {
    if (next != nullptr) *next = v.substr(kDescWidth - 1);
    line->Truncate(kDescWidth - 1);
    line->Append('-');
  }
  ++lineIndex;
}

bool IsNewFile(std::string_view uploadDate, std::string_view today, std::int16_t newDays,
               const support::DateSettings& dates) {
  if (newDays < 0) return false;
  return static_cast<std::int32_t>(support::DaysApart(uploadDate, today, dates)) <= static_cast<std::int32_t>(newDays);
}

void WriteFileEntry(std::int16_t index, RunState& state, std::string_view today, ListWriter& list) {
  auto& lines = state.DescLines;
  for (Text& line : lines) line.Clear();

  state.Dir.Seek(index);
  const bbsdata::FileRecord file = bbsdata::DecodeFileRecord(state.Dir.ReadRecord<bbsdata::FileRecord::kSize>());

  const ListOptions& options = state.Options;
  if (ExcludedByName(state.Lists, file.FileName)) return;
  if (file.NotValidated()) return;
  if (file.Offline() && !options.ListOffline) return;
  const bool isNew = IsNewFile(file.UploadDate, today, options.NewDays, state.Dates);
  if (options.NewOnly && !isNew) return;

  // The description, then the extended description as one paragraph.
  int lineIndex = 1;
  lines[0] = file.Description;
  WrapDescLine(lines, lineIndex);
  if (file.VerbosePointer >= 0 && file.VerbosePointer < state.Verbose.RecordCount()) {
    state.Verbose.Seek(file.VerbosePointer);
    const bbsdata::VerboseRecord verbose =
        bbsdata::DecodeVerboseRecord(state.Verbose.ReadRecord<bbsdata::VerboseRecord::kSize>());
    for (const auto& extended : verbose.VerboseLines) {
      if (extended.Empty()) break;
      if (Text* line = LineAt(lines, lineIndex)) {
        if (line->Empty() || line->Last() != ' ') line->Append(' ');
        line->Append(extended);
      }
      WrapDescLine(lines, lineIndex);
    }
  }
  WrapDescLine(lines, lineIndex);
  WrapDescLine(lines, lineIndex);
  if (options.ShowDownloads) {
    if (Text* line = LineAt(lines, ++lineIndex)) {
      *line = "Downloaded ";
      line->Append(support::IntToStr(static_cast<std::int32_t>(file.Downloads)));
      line->Append(" times.");
    }
  }
  if (options.ShowUploader) {
    if (Text* line = LineAt(lines, ++lineIndex)) {
      *line = "Uploaded by ";
      line->Append(file.Uploader);
      line->Append(".");
    }
  }

  // The entry line.
  list.Put(' ');
  list.Put(file.FileName);
  list.Put(' ');
  AreaCounters& counters = state.Counters;
  if (file.Offline()) {
    list.Put("Offline           ");
    ++counters.OfflineCount;
  } else {
    const std::int32_t blocks = file.Blocks;
    const std::int32_t size = blocks < 0 ? -blocks * 128 : blocks * 128;
    list.Put(support::PadRight(support::IntToStr(size), 7, ' '));
    list.Put(' ');
    counters.ByteTotal += size;
    ++counters.OnlineCount;
    list.Put(file.UploadDate);
    list.Put(isNew ? "* " : "  ");
  }
  list.Line(lines[0]);

  // Continuation lines; empty ones never show.
  for (std::size_t i = 1; i < kDescLines; ++i) {
    if (lines[i].Empty()) continue;
    list.Put(kIndent);
    list.Line(lines[i].View().substr(0, Text::kCapacity - kIndent.size()));
  }
}

}  // namespace listing
