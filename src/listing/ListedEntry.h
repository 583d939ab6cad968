#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbsdata/Records.h"
#include "listing/ListOptions.h"
#include "support/PString.h"

namespace listing {

/// DescLines: the description buffer of one file entry, 8 lines.
inline constexpr std::size_t kDescLines = 8;
/// The description column begins after 32 characters and is 45 wide.
inline constexpr std::size_t kDescWidth = 45;
/// The longest stored description and extended line, and the number of
/// extended lines, as the records hold them.
inline constexpr std::size_t kDescriptionCapacity = bbsdata::file_layout::Description.Width - 1;
inline constexpr std::size_t kExtendedLineCapacity = bbsdata::verbose_layout::kLineCapacity;
inline constexpr std::size_t kExtendedLines = bbsdata::verbose_layout::kLines;

/// The description and the extended description of one file, poured into
/// the 45-column field as one paragraph. The paragraph is built once; each
/// line is a piece of it, cut at a space or hard with a "-".
///
/// Lines are numbered 1 to 8, as in the list. A line that was never reached
/// is empty. Text that would go past line 8 is dropped.
class DescLines {
 public:
  /// The text of `line` (1 to 8), without the "-" of a hard cut.
  std::string_view Text(std::size_t line) const {
    const Span& s = lines_[line - 1];
    return {buffer_.data() + s.Start, s.Length};
  }
  /// Whether `line` was cut hard and ends with a "-" in the list.
  bool Hyphen(std::size_t line) const { return lines_[line - 1].Hyphen; }
  /// The line as the list shows it: its text and, after a hard cut, the "-".
  std::string Line(std::size_t line) const {
    std::string s(Text(line));
    if (Hyphen(line)) s += '-';
    return s;
  }
  /// Whether the list shows nothing for `line`.
  bool Empty(std::size_t line) const { return lines_[line - 1].Length == 0 && !lines_[line - 1].Hyphen; }
  /// The line the pouring ended on (1 to 9; 9 when text ran past line 8).
  /// The download line goes to the line after it, then the uploader line.
  int CurrentLine() const { return current_; }
  /// The whole description as one text: the description and the extended
  /// lines joined the way they were poured, before any cut and without the
  /// text that ran past line 8.
  std::string_view Paragraph() const { return {buffer_.data(), used_}; }

 private:
  friend void PourDescription(std::string_view description, std::span<const std::string_view> extended, DescLines& into);

  struct Span {
    std::uint16_t Start = 0;
    std::uint8_t Length = 0;
    bool Hyphen = false;
  };

  void Append(std::string_view text);
  void Wrap();
  void Close();

  // The description, and each extended line with the blank before it.
  std::array<char, kDescriptionCapacity + kExtendedLines * (1 + kExtendedLineCapacity)> buffer_;
  std::uint16_t used_ = 0;
  std::array<Span, kDescLines> lines_{};
  int current_ = 1;
};

/// Pours `description` and the extended lines into the 8 description lines:
/// the description on line 1, then each extended line up to the first empty
/// one, appended to the current line after a blank (unless it already ends
/// with one), with the wrap rule after each piece and twice more at the end.
/// The wrap rule: a line over 45 characters is cut at its last blank within
/// the first 46 when that lies past position 30 (the blank is dropped), and
/// otherwise hard after 44 characters with a "-"; the rest opens the next
/// line. The description is cut to 62 characters and each extended line to
/// 50, as the records hold them.
DescLines PourDescription(std::string_view description, std::span<const std::string_view> extended);
/// The same, poured into `into` in place of what it held.
void PourDescription(std::string_view description, std::span<const std::string_view> extended, DescLines& into);

/// One file as the list shows it: the result of the filter and of pouring
/// its description. Every rendering of the list (the text list, the web
/// copies) takes these. An entry owns its text, copied out of the file's
/// record, so that it can be handed to a rendering on another thread as it
/// is.
struct ListedEntry {
  support::PString<bbsdata::file_layout::FileName.Width - 1> FileName;
  /// The upload date as stored (normally MM/DD/YY).
  support::PString<bbsdata::file_layout::UploadDate.Width - 1> UploadDate;
  /// The upload date as YYYY-MM-DD (see IsoDate), for the renderings that
  /// show it: the JSON data and the feed. Empty when the stored text is no
  /// calendar date, and in a pass without such a rendering, which never
  /// works it out.
  support::PString<10> IsoUploadDate;
  support::PString<bbsdata::file_layout::Uploader.Width - 1> Uploader;
  /// |Blocks| x 128 bytes. An offline file has a size too, though the text
  /// list shows "Offline" in its place.
  std::int32_t Size = 0;
  std::int16_t Downloads = 0;
  bool Offline = false;
  /// Tagged "* " in the list (never for an offline file's columns).
  bool IsNew = false;
  /// The text list has room for the "Downloaded N times." line (/# asked
  /// for it and it falls on line 8 or before); likewise the uploader line.
  bool DownloadsLine = false;
  bool UploaderLine = false;
  DescLines Description;
};

/// Whether a file counts as new: uploaded within the days /N: gives.
enum class FileAge : bool { Old, New };

/// The entry of a file that the filter lets through, made in `entry`, its
/// description poured in place. The option lines that `options` asks for
/// (/#, /U) take the lines after the one the description ended on, while
/// there are lines.
void MakeListedEntry(const bbsdata::FileRecordView& file, FileAge age, std::span<const std::string_view> extended,
                     const ListOptions& options, ListedEntry& entry);

}  // namespace listing
