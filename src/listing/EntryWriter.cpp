#include "listing/EntryWriter.h"

#include <cstring>

#include "support/PString.h"

namespace listing {

namespace {

constexpr std::string_view kIndent = "                                ";  // 32 blanks
static_assert(kIndent.size() == 32);

// A list line holds at most 255 characters: a continuation line keeps the
// first 223 of its text after the indent.
constexpr std::size_t kLineCapacity = 255;

// The longest entry: the entry line of 1 + 12 + 1 + 20 + 255 characters
// (the online fields: a size of 7 digits and a blank, a date of up to 10
// characters and the tag, longer than the 18 of "Offline"), then seven
// continuation lines of 32 + 223, each with its CR LF.
constexpr std::size_t kMaxEntryBytes =
    (1 + 12 + 1 + (7 + 1 + 10 + 2) + kLineCapacity + 2) + (kDescLines - 1) * (kLineCapacity + 2);

char* CopyTo(char* out, std::string_view text) {
  support::CopyShort(out, text.data(), text.size());
  return out + text.size();
}

// Copies a text whose size is known here, in fixed-size moves.
template <std::size_t N>
char* CopyFixed(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + (N - 1);
}
char* CopyIndent(char* out) {
  std::memcpy(out, kIndent.data(), kIndent.size());
  return out + kIndent.size();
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

// A description line with the "-" of a hard cut, at most `room` characters.
char* CopyLineTo(char* out, const DescLines& desc, std::size_t line, std::size_t room) {
  const std::string_view text = desc.Text(line);
  out = CopyTo(out, text.substr(0, room));
  if (desc.Hyphen(line) && text.size() < room) *out++ = '-';
  return out;
}

}  // namespace

void WriteEntry(const ListedEntry& entry, ListWriter& list) {
  const DescLines& desc = entry.Description;
  // The entry is built where it goes, in the list's buffer, unless that
  // buffer is too small to hold the longest entry.
  char local[kMaxEntryBytes];
  const bool direct = list.Capacity() >= kMaxEntryBytes;
  char* const begin = direct ? list.Reserve(kMaxEntryBytes) : local;
  char* out = begin;

  // The entry line.
  *out++ = ' ';
  out = CopyTo(out, entry.FileName);
  *out++ = ' ';
  if (entry.Offline) {
    out = CopyFixed(out, "Offline           ");
  } else {
    // The size left-aligned in 7 columns, then a blank.
    char digits[12];
    char* const digitsEnd = digits + sizeof digits;
    const char* first = DecimalBefore(digitsEnd, static_cast<std::uint32_t>(entry.Size));
    const auto width = static_cast<std::size_t>(digitsEnd - first);
    out = CopyTo(out, std::string_view(first, width));
    // Eight blanks are written and the size's part of them kept; the entry
    // has room for the longest line past this point.
    std::memcpy(out, "        ", 8);
    out += (width < 7 ? 7 - width : 0) + 1;
    out = CopyTo(out, entry.UploadDate);
    out = CopyFixed(out, entry.IsNew ? "* " : "  ");
  }
  out = CopyLineTo(out, desc, 1, kLineCapacity);
  out = CopyFixed(out, "\r\n");

  // Continuation lines; empty ones never show.
  for (std::size_t line = 2; line <= kDescLines; ++line) {
    if (desc.Empty(line)) continue;
    out = CopyIndent(out);
    out = CopyLineTo(out, desc, line, kLineCapacity - kIndent.size());
    out = CopyFixed(out, "\r\n");
  }
  // The option lines come after the last line in use, so they come last.
  if (entry.DownloadsLine) {
    out = CopyIndent(out);
    out = CopyFixed(out, "Downloaded ");
    out = AppendDecimalTo(out, entry.Downloads);
    out = CopyFixed(out, " times.\r\n");
  }
  if (entry.UploaderLine) {
    out = CopyIndent(out);
    out = CopyFixed(out, "Uploaded by ");
    out = CopyTo(out, entry.Uploader);
    out = CopyFixed(out, ".\r\n");
  }

  if (direct) list.Commit(out);
  else list.Put(std::string_view(begin, static_cast<std::size_t>(out - begin)));
}

}  // namespace listing
