#include "listing/ListedEntry.h"

#include <algorithm>
#include <cstring>

#include "support/PString.h"

namespace listing {

// The current line is always the last one in use, so it is the tail of the
// paragraph from its start on: appending text to it is appending to the
// paragraph, and cutting it only moves where the next line starts.
void DescLines::Append(std::string_view text) {
  // Short pieces: a copy in a few fixed-size moves beats a call to memcpy.
  support::CopyShort<kDescriptionCapacity>(buffer_.data() + used_, text.data(), text.size());
  used_ = static_cast<std::uint16_t>(used_ + text.size());
}

void DescLines::Wrap() {
  if (current_ > static_cast<int>(kDescLines)) return;
  Span& line = lines_[static_cast<std::size_t>(current_ - 1)];
  const std::size_t length = used_ - line.Start;
  if (length <= kDescWidth) return;
  const char* text = buffer_.data() + line.Start;
  // The last blank in positions 1 to 46, 0 when there is none.
  std::size_t space = kDescWidth + 1;
  while (space > 0 && text[space - 1] != ' ') --space;
  std::size_t next;
  if (space > 30) {
    // Cut at the blank, which belongs to neither line.
    line.Length = static_cast<std::uint8_t>(space - 1);
    next = line.Start + space;
  } else {
    // Cut hard: 44 characters and a "-"; the 45th opens the next line.
    line.Length = kDescWidth - 1;
    line.Hyphen = true;
    next = line.Start + kDescWidth - 1;
  }
  ++current_;
  // Past line 8 the rest of the text is dropped.
  if (current_ <= static_cast<int>(kDescLines)) lines_[static_cast<std::size_t>(current_ - 1)].Start = static_cast<std::uint16_t>(next);
}

void DescLines::Close() {
  if (current_ > static_cast<int>(kDescLines)) return;
  Span& line = lines_[static_cast<std::size_t>(current_ - 1)];
  // With the records' field sizes a line never reaches 142 characters.
  line.Length = static_cast<std::uint8_t>(used_ - line.Start);
}

DescLines PourDescription(std::string_view description, std::span<const std::string_view> extended) {
  DescLines d;
  PourDescription(description, extended, d);
  return d;
}

void PourDescription(std::string_view description, std::span<const std::string_view> extended, DescLines& d) {
  d.used_ = 0;
  d.lines_ = {};
  d.current_ = 1;
  d.Append(description.substr(0, kDescriptionCapacity));
  d.Wrap();
  for (std::size_t i = 0; i < std::min(extended.size(), kExtendedLines); ++i) {
    const std::string_view piece = extended[i].substr(0, kExtendedLineCapacity);
    if (piece.empty()) break;
    if (d.current_ <= static_cast<int>(kDescLines)) {
      const std::size_t start = d.lines_[static_cast<std::size_t>(d.current_ - 1)].Start;
      // An empty current line does not end with a blank, so it gets one too.
      if (d.used_ == start || d.buffer_[d.used_ - 1u] != ' ') d.Append(" ");
      d.Append(piece);
    }
    d.Wrap();
  }
  d.Wrap();
  d.Wrap();
  d.Close();
}

void MakeListedEntry(const bbsdata::FileRecordView& file, FileAge age, std::span<const std::string_view> extended,
                     const ListOptions& options, ListedEntry& entry) {
  entry.FileName = file.FileName();
  entry.UploadDate = file.UploadDate();
  entry.IsoUploadDate.Clear();
  entry.Uploader = file.Uploader();
  entry.Size = file.SizeInBytes();
  entry.Downloads = file.Downloads();
  entry.Offline = file.Offline();
  // The list tags only an online file; an offline one has no date column.
  entry.IsNew = age == FileAge::New && !entry.Offline;
  PourDescription(file.Description(), extended, entry.Description);
  int line = entry.Description.CurrentLine();
  entry.DownloadsLine = options.ShowDownloads && ++line <= static_cast<int>(kDescLines);
  entry.UploaderLine = options.ShowUploader && ++line <= static_cast<int>(kDescLines);
}

}  // namespace listing
