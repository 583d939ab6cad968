#include "listing/FileEntry.h"

#include <cstring>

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

// The longest entry: the entry line of 1 + 12 + 1 + 20 + 255 characters
// (the online fields: a size of 7 digits and a blank, a date of up to 10
// characters and the tag, longer than the 18 of "Offline"), then seven
// continuation lines of 32 + 223, each with its CR LF.
constexpr std::size_t kMaxEntryBytes = (1 + 12 + 1 + (7 + 1 + 10 + 2) + 255 + 2) + (kDescLines - 1) * (32 + 223 + 2);

// Sets a line of the entry to a text from elsewhere (a record, another
// line): the short copy of Append, which never overlaps here.
void SetText(Text& line, std::string_view text) {
  line.Clear();
  line.Append(text);
}

char* CopyTo(char* out, std::string_view text) {
  support::CopyShort(out, text.data(), text.size());
  return out + text.size();
}

// Writes the decimal digits of `value` so that they end just before `end`,
// two at a time; returns where they begin.
char* DecimalBefore(char* end, std::uint32_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (value >= 100) {
    const std::uint32_t pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Writes the shortest decimal text of `value`; returns where it ends.
char* AppendDecimalTo(char* out, std::int32_t value) {
  char digits[12];
  char* const end = digits + sizeof digits;
  const std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char* first = DecimalBefore(end, magnitude);
  if (value < 0) *--first = '-';
  return CopyTo(out, std::string_view(first, static_cast<std::size_t>(end - first)));
}

// WrapDescLine as the entry calls it: most lines need no cut, and that is
// seen here without the call.
void Wrap(std::array<Text, kDescLines>& lines, int& lineIndex) {
  const Text* line = LineAt(lines, lineIndex);
  if (line != nullptr && line->Length() > kDescWidth) WrapDescLine(lines, lineIndex);
}

}  // namespace

void WrapDescLine(std::array<Text, kDescLines>& lines, int& lineIndex) {
  Text* line = LineAt(lines, lineIndex);
  if (line == nullptr || line->Length() <= kDescWidth) return;
  const std::string_view v = line->View();
  // The last space in positions 1 to 46, 0 when there is none.
  std::size_t space = kDescWidth + 1;
  while (space > 0 && v[space - 1] != ' ') --space;
  Text* next = LineAt(lines, lineIndex + 1);
  if (space > 30) {
    if (next != nullptr) SetText(*next, v.substr(space));
    line->Truncate(space - 1u);
  } else {
    if (next != nullptr) SetText(*next, v.substr(kDescWidth - 1));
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

void WriteFileEntry(std::int16_t index, RunState& state, std::string_view today, ListWriter& list,
                    std::span<ListingSink* const> sinks) {
  auto& lines = state.DescLines;
  for (Text& line : lines) line.Clear();

  // The record is read in place; it stays valid while only VERBOSE.DAT is read.
  state.Dir.Seek(index);
  const bbsdata::FileRecordView file(state.Dir.ReadRecord<bbsdata::FileRecord::kSize>());

  const ListOptions& options = state.Options;
  if (ExcludedByName(state.Lists, file.FileName())) return;
  if (file.NotValidated()) return;
  const bool offline = file.Offline();
  if (offline && !options.ListOffline) return;
  const std::string_view uploadDate = file.UploadDate();
  const bool isNew = IsNewFile(uploadDate, today, options.NewDays, state.Dates);
  if (options.NewOnly && !isNew) return;

  // The description, then the extended description as one paragraph.
  int lineIndex = 1;
  SetText(lines[0], file.Description());
  Wrap(lines, lineIndex);
  const std::int32_t verbosePointer = file.VerbosePointer();
  std::array<std::string_view, 4> extendedLines{};
  std::size_t extendedCount = 0;
  if (verbosePointer >= 0 && verbosePointer < state.Verbose.RecordCount()) {
    state.Verbose.Seek(verbosePointer);
    const auto verbose = state.Verbose.ReadRecord<bbsdata::VerboseRecord::kSize>();
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string_view extended = bbsdata::VerboseLineView(verbose, i);
      if (extended.empty()) break;
      extendedLines[extendedCount++] = extended;
      if (Text* line = LineAt(lines, lineIndex)) {
        if (line->Empty() || line->Last() != ' ') line->Append(' ');
        line->Append(extended);
      }
      Wrap(lines, lineIndex);
    }
  }
  Wrap(lines, lineIndex);
  Wrap(lines, lineIndex);
  // The download and uploader lines take the next places, when there are
  // still places: every line after the current one is empty, so they come
  // out after the others and are written straight to the list below.
  const bool downloadsLine = options.ShowDownloads && LineAt(lines, ++lineIndex) != nullptr;
  const bool uploaderLine = options.ShowUploader && LineAt(lines, ++lineIndex) != nullptr;

  // The entry is built where it goes, in the list's buffer, unless that
  // buffer is too small to hold the longest entry.
  char local[kMaxEntryBytes];
  const bool direct = list.Capacity() >= kMaxEntryBytes;
  char* const begin = direct ? list.Reserve(kMaxEntryBytes) : local;
  char* out = begin;

  // The entry line.
  *out++ = ' ';
  out = CopyTo(out, file.FileName());
  *out++ = ' ';
  AreaCounters& counters = state.Counters;
  if (offline) {
    out = CopyTo(out, "Offline           ");
    ++counters.OfflineCount;
  } else {
    const std::int32_t blocks = file.Blocks();
    const std::int32_t size = blocks < 0 ? -blocks * 128 : blocks * 128;
    // The size left-aligned in 7 columns, then a blank.
    char digits[12];
    char* const digitsEnd = digits + sizeof digits;
    const char* first = DecimalBefore(digitsEnd, static_cast<std::uint32_t>(size));
    const auto width = static_cast<std::size_t>(digitsEnd - first);
    out = CopyTo(out, std::string_view(first, width));
    for (std::size_t pad = width; pad < 7; ++pad) *out++ = ' ';
    *out++ = ' ';
    counters.ByteTotal += size;
    ++counters.OnlineCount;
    out = CopyTo(out, uploadDate);
    out = CopyTo(out, isNew ? "* " : "  ");
  }
  out = CopyTo(out, lines[0].View());
  out = CopyTo(out, "\r\n");

  // Continuation lines; empty ones never show.
  for (std::size_t i = 1; i < kDescLines; ++i) {
    if (lines[i].Empty()) continue;
    out = CopyTo(out, kIndent);
    out = CopyTo(out, lines[i].View().substr(0, Text::kCapacity - kIndent.size()));
    out = CopyTo(out, "\r\n");
  }
  if (downloadsLine) {
    out = CopyTo(out, kIndent);
    out = CopyTo(out, "Downloaded ");
    out = AppendDecimalTo(out, file.Downloads());
    out = CopyTo(out, " times.\r\n");
  }
  if (uploaderLine) {
    out = CopyTo(out, kIndent);
    out = CopyTo(out, "Uploaded by ");
    out = CopyTo(out, file.Uploader());
    out = CopyTo(out, ".\r\n");
  }

  if (direct) list.Commit(out);
  else list.Put(std::string_view(begin, static_cast<std::size_t>(out - begin)));

  if (!sinks.empty()) {
    const DescLines description =
        PourDescription(file.Description(), std::span<const std::string_view>(extendedLines.data(), extendedCount));
    const std::int32_t blocks = file.Blocks();
    ListedEntry entry;
    entry.FileName = file.FileName();
    entry.UploadDate = uploadDate;
    entry.Uploader = file.Uploader();
    entry.Size = blocks < 0 ? -blocks * 128 : blocks * 128;
    entry.Downloads = file.Downloads();
    entry.Offline = offline;
    entry.IsNew = isNew && !offline;
    entry.DownloadsLine = downloadsLine;
    entry.UploaderLine = uploaderLine;
    entry.Description = &description;
    for (ListingSink* sink : sinks) sink->Entry(entry);
  }
}

}  // namespace listing
