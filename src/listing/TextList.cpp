/*
 * Renders the events of the pass as the text list, writing each one to the ListWriter as it
 * arrives. Begin writes the preamble and remembers whether only new files are listed, which
 * AreaEnd needs for its wording. Each area then gives a banner, its entries and a totals line, and
 * the table and footer close the list. Entries and the statistics table are laid out by WriteEntry
 * and WriteStatistics.
 */
#include "listing/TextList.h"

#include "listing/EntryWriter.h"
#include "listing/Statistics.h"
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

void WriteBanner(std::string_view name, ListWriter& list) {
  const auto nameLength = static_cast<std::int16_t>(name.size());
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

// The blank line separates the totals from the entries above, so an area that listed nothing goes
// without it. In a run for new files, offline files neither count for that line nor get a total of
// their own.
void WriteTotals(const AreaTotals& c, bool newOnly, ListWriter& list) {
  const Text bytes = support::GroupThousands(support::IntToStr(c.ByteTotal));
  Text line(" > Total of ");
  if (newOnly) {
    if (c.OnlineCount > 0) list.Line("");
    line += support::IntToStr(c.OnlineCount);
    line += " new files (";
    line += bytes;
    line += " bytes) in this file area.";
    list.Line(line);
  } else {
    // Widened before adding, since the sum of two 32-bit counts may not fit in 32 bits.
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

}  // namespace

// The header file's lines as they stand, the centred title and the note on
// the age of new files, each when wanted.
void TextListSink::Begin(const ListStart& start) {
  const ListOptions& options = start.Options;
  // Kept because the totals of an area do not say which kind of run they belong to.
  newOnly_ = options.NewOnly;
  for (const std::string& line : start.HeaderLines) list_.Line(line);
  if (!options.Title.Empty()) {
    Text quoted("\"");
    quoted += options.Title;
    quoted += "\"";
    list_.Line("");
    // The quotes are added before centring, so they count towards the width.
    list_.Line(support::CenterText(quoted, 80));
  }
  // Any negative value means no note; 0 still prints one.
  if (options.NewDays > -1) {
    Text note(" \xFE Files which are tagged new are less than ");
    note += support::IntToStr(static_cast<std::int32_t>(options.NewDays));
    note += " day(s) old.";
    list_.Line("");
    list_.Line(note);
  }
}

void TextListSink::AreaBegin(const AreaHeading& area) { WriteBanner(area.Name, list_); }

void TextListSink::Entry(const ListedEntry& entry) { WriteEntry(entry, list_); }

void TextListSink::AreaEnd(const AreaTotals& totals) { WriteTotals(totals, newOnly_, list_); }

void TextListSink::Statistics(const StatisticsTable& table) { WriteStatistics(table, list_); }

void TextListSink::End() {
  list_.Put(" \xFE Compiled with ");
  list_.Line(footer_.Generator);
  list_.Put(" \xFE ");
  list_.Line(footer_.Notice);
  list_.Line("");
}

}  // namespace listing
