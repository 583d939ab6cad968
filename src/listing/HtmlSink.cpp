/*
 * Builds the list as an HTML page with its own search data. While areas and files arrive, the
 * table rows and the script's data gather side by side in memory; the page itself is written in
 * End, because its contents need area totals that come late. Once the split plan asks for it, the
 * data move to a script file and the rows go out as numbered pages beside the page. Begin has to
 * come first, since later calls read the options it keeps, and a file or an area's end belongs to
 * the area begun last.
 */
#include "listing/HtmlSink.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "listing/JsonText.h"
#include "listing/PageAssets.h"
#include "listing/WordScan.h"
#include "support/Cp437.h"
#include "support/IoFailure.h"

namespace listing {

namespace {

using wordscan::Escaped;

// What each CP437 byte becomes in the page's text.
struct HtmlTable {
  Escaped Of[256];
  HtmlTable() {
    for (int b = 0; b < 256; ++b) {
      Escaped& e = Of[b];
      std::memset(e.Bytes, 0, sizeof e.Bytes);
      const auto byte = static_cast<std::uint8_t>(b);
      // The double quote is replaced too, so the same text can stand in a double-quoted attribute,
      // as the generator's name does. An apostrophe passes unchanged, so an attribute filled from
      // this table must not use single quotes.
      const char* reference = b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '&' ? "&amp;" : b == '"' ? "&quot;" : nullptr;
      if (reference != nullptr) {
        e.Length = static_cast<std::uint8_t>(std::strlen(reference));
        std::memcpy(e.Bytes, reference, e.Length);
      } else {
        // Control bytes show as the DOS screen showed them.
        e.Length = static_cast<std::uint8_t>(support::EncodeUtf8(support::Cp437Glyph(byte), e.Bytes));
      }
    }
  }
};

const HtmlTable& Html() {
  // Built once, on the first call; later calls share the finished table.
  static const HtmlTable table;
  return table;
}

// Writes `cp437` as page text from `out`, which has room for six bytes per
// character; returns where it ends.
char* HtmlTextTo(char* out, std::string_view cp437) {
  // Printable ASCII that needs no reference passes as it is.
  return wordscan::EscapeTo(out, cp437, Html().Of, [](std::uint64_t w) {
    using namespace wordscan;
    // True lets the whole word through unchanged. 0x7F needs a test of its own: it is neither a
    // high byte nor below 0x20, yet it has a picture in CP437 that the table supplies.
    return !(HasHigh(w) || HasLess(w, 0x20) || HasByte(w, '<') || HasByte(w, '>') || HasByte(w, '&') ||
             HasByte(w, '"') || HasByte(w, 0x7F));
  });
}

// Host text (a link template, a style sheet's address), in UTF-8 already,
// in an attribute of the page or in a script string.
template <typename Out>
void AppendHostAttribute(Out& out, std::string_view utf8) {
  // Bytes above 0x7F are copied as they stand, since passing them through the CP437 table would
  // encode them a second time. An address ending in "?a=1&b=2" comes out as "?a=1&amp;b=2".
  for (const char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
}
template <typename Out>
void AppendNumber(Out& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room and its error code needs no test.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

// A number with its thousands grouped by commas, as the list shows sizes.
template <typename Out>
void AppendGrouped(Out& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const std::size_t length = static_cast<std::size_t>(result.ptr - digits);
  const std::size_t sign = value < 0 ? 1 : 0;
  for (std::size_t i = 0; i < length; ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six
    // left and one with three left, giving 1,234,567. Comparing with the sign keeps a comma from
    // following the minus, so -123456 becomes -123,456.
    if (i > sign && (length - i) % 3 == 0) out += ',';
    out += digits[i];
  }
}

// The date a timestamp (2026-12-24T21:05:09+01:00) names, as a reader
// says it: December 24, 2026. Empty when the text is no timestamp.
std::string ReadableDate(std::string_view stamp) {
  static constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
  if (stamp.size() < 10 || stamp[4] != '-' || stamp[7] != '-') return {};
  const int month = (stamp[5] - '0') * 10 + (stamp[6] - '0');
  // Going through a number drops a leading zero, so "05" reads as 5.
  const int day = (stamp[8] - '0') * 10 + (stamp[9] - '0');
  // Keeps the index into kMonths in range when the two month characters are not a month.
  if (month < 1 || month > 12) return {};
  return std::string(kMonths[month - 1]) + " " + std::to_string(day) + ", " + std::string(stamp.substr(0, 4));
}


}  // namespace

void TextBuffer::Grow(std::size_t n) {
  // `n` is the room needed beyond what is already used. Doubling keeps repeated appends cheap, and
  // the other term covers the first growth and large requests: an empty buffer asked for 10 bytes
  // gets 4106. Pointers and views into the old block are dead after this.
  const std::size_t capacity = std::max(capacity_ * 2, size_ + n + 4096);
  auto bigger = std::make_unique<char[]>(capacity);
  // On the first growth there may be no old block, and memcpy must not be given a null pointer
  // even for zero bytes.
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = capacity;
}

namespace {

// Reserves the worst case of six bytes per character, the length of "&quot;", and then commits
// just the part that was written.
void AppendHtmlText(TextBuffer& out, std::string_view cp437) { out.Commit(HtmlTextTo(out.Reserve(cp437.size() * 6), cp437)); }
void AppendScriptText(TextBuffer& out, std::string_view cp437) {
  out.Commit(JsonTextTo(out.Reserve(cp437.size() * kJsonBytesPerByte), cp437, JsonTarget::Script));
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view cp437) {
  const std::size_t old = out.size();
  // Grows to the worst case so that the text can be written in place, then cuts back to the real
  // end. A three-character "a<b" takes 18 bytes for a moment and keeps 6.
  out.resize(old + cp437.size() * 6);
  char* const end = HtmlTextTo(out.data() + old, cp437);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string HtmlSink::DataFileName(const std::string& pageName) {
  const std::size_t dot = pageName.rfind('.');
  // A dot in first place does not start an extension: "files.html" gives "files-data.js", but
  // ".html" gives ".html-data.js".
  const std::string stem = dot == std::string::npos || dot == 0 ? pageName : pageName.substr(0, dot);
  return stem + "-data.js";
}

std::string HtmlSink::PagesFileName(const std::string& pageName, std::size_t page) {
  const std::size_t dot = pageName.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? pageName.substr(0, dot) : pageName;
  // "files.html" and page 3 give "files-3.html". A name without an extension gets ".html", so
  // "files" leads to the same result.
  return stem + "-" + std::to_string(page) + (hasExtension ? pageName.substr(dot) : std::string(".html"));
}

// The reverse of PagesFileName: the page number that `fileName` carries, or 0 when it is not such
// a name. The parts around the number are taken from the name of page 1, so both methods follow
// one naming rule.
std::size_t HtmlSink::PagesFileNumber(const std::string& pageName, std::string_view fileName) {
  const std::string first = PagesFileName(pageName, 1);
  const std::size_t dash = first.rfind("-1");
  const std::string_view stem = std::string_view(first).substr(0, dash + 1), extension = std::string_view(first).substr(dash + 2);
  // The "<=" asks for at least one character between stem and extension, which the look at
  // digits[0] further down relies on.
  if (fileName.size() <= stem.size() + extension.size() || fileName.substr(0, stem.size()) != stem ||
      fileName.substr(fileName.size() - extension.size()) != extension)
    return 0;
  const std::string_view digits = fileName.substr(stem.size(), fileName.size() - stem.size() - extension.size());
  // Nine digits fit in 32 bits, so the sum cannot overflow. A leading zero is refused because
  // PagesFileName writes none: "files-12.html" is page 12, "files-012.html" is 0.
  if (digits.size() > 9 || digits[0] == '0') return 0;
  std::size_t page = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    page = page * 10 + static_cast<std::size_t>(c - '0');
  }
  return page;
}

namespace {

std::string Link(const std::string& fileName) {
  std::string link;
  AppendFileLink(link, fileName);
  return link;
}

}  // namespace

// `splitPlan_` reads the member `settings_`, not the moved-from parameter, and `fileUrl_` reads
// `shared_`. Members are initialised in the order the class declares them, so both sources have to
// be declared ahead of their users. A null `maker` keeps the whole list on one page.
HtmlSink::HtmlSink(platform::OutputFile& out, const CompanionSettings& shared, Settings settings, FileMaker* maker)
    : shared_(shared), settings_(std::move(settings)), maker_(maker), splitPlan_(settings_), page_(out), fileUrl_(shared_.FileUrl) {}

HtmlSink::~HtmlSink() = default;

// Gives each distinct text one number, its position in `list`: "A", "B", "A" yield 0, 1, 0. The
// data lines carry these numbers and DataTail writes the lists in the same order, so entries must
// not be moved or removed.
std::int32_t HtmlSink::IndexOf(TextIndex& table, std::vector<std::string>& list, std::string_view text) {
  if (const auto at = table.find(text); at != table.end()) return at->second;
  const auto index = static_cast<std::int32_t>(list.size());
  table.emplace(std::string(text), index);
  list.emplace_back(text);
  return index;
}

void HtmlSink::Begin(const ListStart& start) {
  // Just the address is kept, so the caller's options have to stay alive until End has returned.
  options_ = &start.Options;
  headerLines_.assign(start.HeaderLines.begin(), start.HeaderLines.end());
  // The title is held as finished HTML; later code joins it into tags without escaping it again.
  if (start.Options.Title.Empty()) titleHtml_ = "File list";
  else AppendHtmlText(titleHtml_, start.Options.Title.View());
}

// A link to a file of the page's folder: under the public URL when there
// is one, else relative to the page.
std::string HtmlSink::Linked(const std::string& fileName) const {
  // The public URL goes directly before the file name with no separator, so it has to bring its
  // own closing slash. The result still needs escaping for an attribute, because that URL is host
  // text.
  std::string link = shared_.PublicUrl;
  AppendFileLink(link, fileName);
  return link;
}

void HtmlSink::WritePageTop(ListWriter& out, const std::string& title, const std::string& ownName) const {
  std::string top = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  if (!shared_.Generator.empty()) {
    top += "<meta name=\"generator\" content=\"";
    AppendHtmlText(top, shared_.Generator);
    top += "\">\n";
  }
  top += "<title>" + title + "</title>\n";
  top += "<style>\n";
  out.Put(top);
  out.Put(PageStyle());
  top = "</style>\n";
  // The host's style sheet is linked after the built-in styles, so that its rules win where both
  // are equally specific.
  if (!settings_.StyleSheet.empty()) {
    top += "<link rel=\"stylesheet\" href=\"";
    AppendHostAttribute(top, settings_.StyleSheet);
    top += "\">\n";
  }
  if (!shared_.PublicUrl.empty() && !ownName.empty()) {
    top += "<link rel=\"canonical\" href=\"";
    AppendHostAttribute(top, Linked(ownName));
    top += "\">\n";
  }
  if (!settings_.FeedLink.empty()) {
    top += "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"";
    AppendHostAttribute(top, Linked(settings_.FeedLink));
    top += "\">\n";
  }
  // The body and this div stay open; FlushRowsPage and End each write the closing tags after their
  // footer.
  top += "</head>\n<body>\n<div class=\"page\">\n";
  out.Put(top);
}

void HtmlSink::OpenSection(SectionStart start) {
  const bool continued = start == SectionStart::Continued;
  const Area& area = areas_.back();
  rows_ += "<section class=\"area\"";
  // A continued part gets no id, so a link to "#area-4" leads to the page where the area starts.
  if (!continued) {
    rows_ += " id=\"area-";
    AppendNumber(rows_, area.Number);
    rows_ += '"';
  }
  rows_ += ">\n<h2>";
  rows_ += area.Html;
  if (continued) rows_ += " <span class=\"count\">(continued)</span>";
  rows_ += "</h2>\n<table class=\"files\">\n<thead><tr><th>Name</th><th class=\"size\">Bytes</th><th>Date</th>"
           "<th>New</th><th>Description</th>";
  if (options_->ShowDownloads) rows_ += "<th class=\"downloads\">Downloads</th>";
  if (options_->ShowUploader) rows_ += "<th>Uploader</th>";
  rows_ += "</tr></thead>\n<tbody>\n";
}

void HtmlSink::CloseSection(SectionEnd end) {
  const bool continues = end == SectionEnd::ContinuesOnNextPage;
  rows_ += "</tbody>\n";
  // The totals arrive with AreaEnd, so a part that goes on to another page cannot show them yet.
  if (!continues) {
    const Area& area = areas_.back();
    // Five fixed columns and the two optional ones, so 5 to 7. This has to match the headings in
    // OpenSection and the cells in Entry.
    const int columns = 5 + (options_->ShowDownloads ? 1 : 0) + (options_->ShowUploader ? 1 : 0);
    rows_ += "<tfoot><tr><td colspan=\"";
    AppendNumber(rows_, columns);
    rows_ += "\">Total of ";
    AppendGrouped(rows_, area.Online);
    rows_ += options_->NewOnly ? " new files (" : " online files (";
    AppendGrouped(rows_, area.Bytes);
    rows_ += " bytes) in this file area.";
    if (!options_->NewOnly && area.Offline > 0) {
      rows_ += " Total of ";
      AppendGrouped(rows_, area.Offline);
      rows_ += " offline files in this area.";
    }
    rows_ += "</td></tr></tfoot>\n";
  }
  rows_ += "</table>\n";
  if (continues) {
    rows_ += "<p class=\"more\"><a href=\"";
    // `rowsPage_` still numbers the page being closed here; FlushRowsPage raises it after writing.
    rows_ += Link(PagesFileName(settings_.PageName, rowsPage_ + 1));
    rows_ += "\">Continued on page ";
    AppendNumber(rows_, static_cast<std::int64_t>(rowsPage_ + 1));
    rows_ += "</a></p>\n";
  }
  rows_ += "</section>\n";
}

// The list has more files than one page holds: the data go to a script
// file of their own, and the rows to pages beside the page.
void HtmlSink::StartSplit() {
  if (maker_ == nullptr || settings_.PageName.empty()) return;
  platform::OutputFile* file = maker_->Make(DataFileName(settings_.PageName));
  if (file == nullptr) {
    // Without the data file the list stays in one piece: `split_` remains false and, with the
    // maker gone, later calls of FollowSplit return at once.
    maker_ = nullptr;
    return;
  }
  split_ = true;
  data_ = std::make_unique<ListWriter>(*file);
  // The same opening that WriteScripts puts in the page when there is no split. The text gathered
  // so far follows it, and from here on Entry sends its lines straight to this file.
  data_->Put("window.quorvaneData = {\"text\": [\"");
  data_->Put(dataText_.View());
  dataText_.Clear();
}

// Writes the rows gathered so far as one page without the script.
void HtmlSink::FlushRowsPage(RowsPage which) {
  const bool last = which == RowsPage::Last;
  // The page break falls inside an area whose section is open. That section is closed here with a
  // link onward and opened again below on the next page.
  const bool continues = sectionOpen_ && !last;
  if (sectionOpen_) CloseSection(continues ? SectionEnd::ContinuesOnNextPage : SectionEnd::Closed);
  platform::OutputFile* file = maker_->Make(PagesFileName(settings_.PageName, rowsPage_));
  // Unlike a missing data file this ends the run, because the contents and the neighbouring pages
  // link to this page by its number.
  if (file == nullptr) throw support::IoFailure(support::kWriteFailure, "creating", PagesFileName(settings_.PageName, rowsPage_));
  {
    ListWriter out(*file, 64 * 1024);
    std::string title = titleHtml_ + ", page ";
    AppendNumber(title, static_cast<std::int64_t>(rowsPage_));
    WritePageTop(out, title, PagesFileName(settings_.PageName, rowsPage_));
    std::string nav = "<header>\n<h1>" + titleHtml_ + "</h1>\n<p class=\"pages\"><a href=\"" + Link(settings_.PageName) +
                      "\">Contents and search</a> · page ";
    AppendNumber(nav, static_cast<std::int64_t>(rowsPage_));
    if (rowsPage_ > 1) nav += " · <a href=\"" + Link(PagesFileName(settings_.PageName, rowsPage_ - 1)) + "\">previous page</a>";
    if (!last) nav += " · <a href=\"" + Link(PagesFileName(settings_.PageName, rowsPage_ + 1)) + "\">next page</a>";
    nav += "</p>\n</header>\n<main>\n";
    out.Put(nav);
    out.Put(rows_.View());
    out.Put("</main>\n");
    // The links at the foot repeat those of the header: the text from this paragraph up to
    // "</header>". The search cannot stop inside the title, whose "<" characters are already
    // references.
    nav = nav.substr(nav.find("<p class=\"pages\">"));
    out.Put(nav.substr(0, nav.find("</header>")));
    out.Put(Footer() + "</div>\n</body>\n</html>\n");
    out.Flush();
  }
  // The rows are cleared and the page number raised before the section opens again, since
  // OpenSection writes its table head into the same buffer.
  rows_.Clear();
  rowsEntries_ = 0;
  ++rowsPage_;
  if (continues) OpenSection(SectionStart::Continued);
}

// Makes the further files, as the split asks for them.
void HtmlSink::FollowSplit() {
  if (maker_ == nullptr || settings_.PageName.empty()) return;
  // Asked before the coming file is counted or added, so a page break falls ahead of that file and
  // not after it.
  const Split::Step step = splitPlan_.Before();
  if (step.Data) StartSplit();
  if (step.Page != 0) FlushRowsPage(RowsPage::Further);
}

// An area's section is opened by its first file, or by its end when it
// has none: an area without a listed file counts toward neither the files
// of a one-file page nor a page of its own.
void HtmlSink::AreaBegin(const AreaHeading& area) {
  Area a;
  a.Number = area.Number;
  AppendHtmlText(a.Html, area.Name);
  AppendJsonString(a.Js, area.Name, JsonTarget::Script);
  std::string dirPiece;
  AppendUrlPiece(dirPiece, area.FileName);
  AppendJsonHostString(a.DirJs, dirPiece, JsonTarget::Script);
  // The number of files so far is the index of this area's first one: after ten files it is 10. An
  // area without files has the same value as the area after it.
  a.First = entries_;
  areas_.push_back(std::move(a));
  fileUrl_.Area(area.FileName);
}

void HtmlSink::OpenArea() {
  // Noted when the section opens and not in AreaBegin, because a page break may come between the
  // two; the contents link to this page.
  areas_.back().Page = rowsPage_;
  OpenSection(SectionStart::Fresh);
  sectionOpen_ = true;
}

void HtmlSink::Entry(const ListedEntry& entry) {
  // Has to run before the section opens, or a new area's heading could be left at the foot of the
  // page before its first file.
  FollowSplit();
  splitPlan_.Counted();
  if (!sectionOpen_) OpenArea();
  ++entries_;
  ++rowsEntries_;

  // The data: "size,date,downloads,uploader<TAB>name<TAB>description".
  if (entry.UploadDate.View() != lastDate_ || dates_.empty()) {
    lastDate_.assign(entry.UploadDate);
    lastDateIndex_ = IndexOf(dateIndex_, dates_, entry.UploadDate);
  }
  const std::int32_t uploader = IndexOf(uploaderIndex_, uploaders_, entry.Uploader);
  // Before the split the lines pile up in `dataText_`; after it `line_` holds one file's line at a
  // time. `lineStart` lets the count of bytes below work for both.
  TextBuffer& line = split_ ? line_ : dataText_;
  if (split_) line.Clear();
  const std::size_t lineStart = line.View().size();
  AppendNumber(line, entry.Size);
  line += ',';
  AppendNumber(line, lastDateIndex_);
  line += ',';
  AppendNumber(line, entry.Downloads);
  line += ',';
  AppendNumber(line, uploader);
  line += '\t';
  AppendScriptText(line, entry.FileName);
  line += '\t';
  const std::string_view description = entry.Description.Paragraph();
  AppendScriptText(line, description);
  // A backslash and an "n", not a real line end, which a script string in quotes must not contain.
  line += "\\n";
  // A new piece of the text after every 128 KiB or so.
  chunkBytes_ += line.View().size() - lineStart;
  if (chunkBytes_ >= 128 * 1024) {
    // Ends one string of the "text" array and starts the next. As this follows a finished line, no
    // file is split between two pieces.
    line += "\",\n\"";
    chunkBytes_ = 0;
  }
  if (split_) data_->Put(line.View());
  // One digit per file, at the file's index: 0 for neither, 1 for new, 2 for offline, 3 for both.
  flags_ += static_cast<char>('0' + (entry.IsNew ? 1 : 0) + (entry.Offline ? 2 : 0));
  // The script links a name by the text it shows, in which a control
  // byte is its picture: such a name's own piece of the link comes along.
  if (!fileUrl_.Empty() && std::any_of(entry.FileName.View().begin(), entry.FileName.View().end(),
                                       [](char c) { return support::IsControlByte(static_cast<std::uint8_t>(c)); })) {
    if (!namePieces_.empty()) namePieces_ += ',';
    namePieces_ += '"';
    // `entries_` already counts this file, so one less is its index from 0, on the same footing as
    // an area's `First`.
    AppendNumber(namePieces_, entries_ - 1);
    namePieces_ += "\":\"";
    AppendUrlPiece(namePieces_, entry.FileName);
    namePieces_ += '"';
  }

  // The row.
  rows_ += "<tr class=\"file";
  if (entry.IsNew) rows_ += " new";
  if (entry.Offline) rows_ += " offline";
  rows_ += "\"><td class=\"name\">";
  if (!fileUrl_.Empty() && !entry.Offline) {
    rows_ += "<a href=\"";
    AppendHostAttribute(rows_, fileUrl_.Of(entry.FileName));
    rows_ += "\">";
    AppendHtmlText(rows_, entry.FileName);
    rows_ += "</a>";
  } else {
    AppendHtmlText(rows_, entry.FileName);
  }
  rows_ += "</td><td class=\"size\">";
  // An offline file shows this word in place of its size, and no date or link, while its data line
  // keeps both size and date.
  if (entry.Offline) rows_ += "Offline";
  else AppendGrouped(rows_, entry.Size);
  rows_ += "</td><td class=\"date\">";
  if (!entry.Offline) AppendHtmlText(rows_, entry.UploadDate);
  rows_ += "</td><td class=\"new\">";
  if (entry.IsNew) rows_ += '*';
  rows_ += "</td><td class=\"desc\">";
  AppendHtmlText(rows_, description);
  rows_ += "</td>";
  if (options_->ShowDownloads) {
    rows_ += "<td class=\"downloads\"><span class=\"label\">Downloads: </span>";
    AppendNumber(rows_, entry.Downloads);
    rows_ += "</td>";
  }
  if (options_->ShowUploader) {
    rows_ += "<td class=\"uploader\"><span class=\"label\">Uploaded by </span>";
    AppendHtmlText(rows_, entry.Uploader);
    rows_ += "</td>";
  }
  rows_ += "</tr>\n";
}

void HtmlSink::AreaEnd(const AreaTotals& totals) {
  if (areas_.empty()) return;
  // The totals must be stored before CloseSection, which prints them.
  Area& area = areas_.back();
  area.Online = totals.OnlineCount;
  area.Offline = totals.OfflineCount;
  area.Bytes = totals.ByteTotal;
  // An area without files gets its section here, past FollowSplit, so it cannot cause a page
  // break.
  if (!sectionOpen_) OpenArea();
  CloseSection(SectionEnd::Closed);
  sectionOpen_ = false;
}

void HtmlSink::Statistics(const StatisticsTable& table) {
  std::string& s = statistics_;
  s += "<section class=\"statistics\" id=\"statistics\">\n<h2>Directory Information</h2>\n"
       "<table>\n<thead><tr><th>Directory Name</th><th class=\"count\"># Files</th><th class=\"bytes\"># Bytes</th>"
       "</tr></thead>\n<tbody>\n";
  for (const StatisticsRow& row : table.Rows) {
    s += "<tr><td>";
    AppendHtmlText(s, row.Name);
    s += "</td><td class=\"count\">";
    AppendGrouped(s, row.FileCount);
    s += "</td><td class=\"bytes\">";
    AppendGrouped(s, row.ByteCount);
    s += "</td></tr>\n";
  }
  s += "</tbody>\n<tfoot><tr><td>Directory Totals</td><td class=\"count\">";
  AppendGrouped(s, table.FileTotal);
  s += "</td><td class=\"bytes\">";
  AppendGrouped(s, table.ByteTotal);
  s += "</td></tr></tfoot>\n</table>\n</section>\n";
}

// The rest of the data, after the text: the flags, the tables of dates
// and uploaders, the areas and what the page shows.
std::string HtmlSink::DataTail() const {
  // Begins by closing the last string of the text array, so it has to follow the data text
  // directly.
  std::string tail = "\"],\n\"flags\": \"";
  tail += flags_;
  tail += "\",\n\"dates\": [";
  for (std::size_t i = 0; i < dates_.size(); ++i) {
    if (i > 0) tail += ',';
    AppendJsonString(tail, dates_[i], JsonTarget::Script);
  }
  tail += "],\n\"uploaders\": [";
  for (std::size_t i = 0; i < uploaders_.size(); ++i) {
    if (i > 0) tail += ',';
    AppendJsonString(tail, uploaders_[i], JsonTarget::Script);
  }
  tail += "],\n\"areas\": [";
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    const Area& a = areas_[i];
    tail += i == 0 ? "\n[" : ",\n[";
    AppendNumber(tail, a.Number);
    // Both pieces were made complete JSON strings, quotes included, in AreaBegin.
    tail += ',' + a.Js + ',' + a.DirJs + ',';
    AppendNumber(tail, a.First);
    tail += ',';
    AppendNumber(tail, a.Online);
    tail += ',';
    AppendNumber(tail, a.Offline);
    tail += ',';
    AppendNumber(tail, a.Bytes);
    tail += ']';
  }
  tail += "],\n\"names\": {" + namePieces_ + "},\n\"url\": ";
  AppendJsonHostString(tail, shared_.FileUrl, JsonTarget::Script);
  tail += ", \"downloads\": ";
  tail += options_->ShowDownloads ? "true" : "false";
  tail += ", \"uploader\": ";
  tail += options_->ShowUploader ? "true" : "false";
  tail += ", \"newOnly\": ";
  tail += options_->NewOnly ? "true" : "false";
  tail += "};\n";
  return tail;
}

// The page's header: the title, the header file's lines, what the new tag
// means, and when the list was made with the links to its other forms.
void HtmlSink::WriteHeader() {
  std::string s = "<header>\n<h1>" + titleHtml_ + "</h1>\n";
  if (!headerLines_.empty()) {
    // A line end right after <pre> is dropped by every parser, so one
    // more keeps a first line that is empty.
    s += "<pre class=\"header\">\n";
    for (const std::string& line : headerLines_) {
      AppendHtmlText(s, line);
      s += '\n';
    }
    s += "</pre>\n";
  }
  // Zero still shows the note; a negative value means nothing is tagged new.
  if (options_->NewDays > -1) {
    s += "<p class=\"note\">Files which are tagged new are less than ";
    AppendNumber(s, options_->NewDays);
    s += " day(s) old.</p>\n";
  }
  const std::string madeOn = ReadableDate(shared_.Generated);
  if (!madeOn.empty() || !settings_.ListLink.empty() || !settings_.FeedLink.empty()) {
    s += "<p class=\"made\">";
    if (!madeOn.empty()) {
      s += "List made on <time datetime=\"";
      AppendHostAttribute(s, shared_.Generated);
      s += "\">" + madeOn + "</time>.";
    }
    if (!settings_.ListLink.empty()) {
      s += " <a href=\"";
      // Percent-encoding leaves no character that an attribute would need escaped. The text list
      // is linked relative to the page, whereas the feed goes under the public URL.
      AppendFileLink(s, settings_.ListLink);
      s += "\">The list as text</a>";
    }
    if (!settings_.FeedLink.empty()) {
      s += " <a href=\"";
      AppendHostAttribute(s, Linked(settings_.FeedLink));
      s += "\">New files as a feed</a>";
    }
    s += "</p>\n";
  }
  s += "</header>\n";
  page_.Put(s);
}

// The search form, hidden until the script shows it, and the table of
// contents with each area's counts.
void HtmlSink::WriteContents() {
  std::string s = "<form id=\"filter\" role=\"search\" hidden>\n"
                  "<input type=\"search\" id=\"q\" placeholder=\"Search names and descriptions\" aria-label=\"Search\">\n"
                  "<label><input type=\"checkbox\" id=\"new-only\"> New files only</label>\n"
                  "<output id=\"shown\"></output>\n"
                  "</form>\n<nav id=\"contents\">\n<details open>\n<summary>File areas (";
  AppendGrouped(s, static_cast<std::int64_t>(areas_.size()));
  s += ")</summary>\n<ol>\n";
  page_.Put(s);
  for (const Area& a : areas_) {
    s.clear();
    s += "<li><a href=\"";
    // With the rows on pages of their own the link names the page, as in "files-2.html#area-4";
    // otherwise the fragment alone is enough.
    if (split_) s += Link(PagesFileName(settings_.PageName, a.Page));
    s += "#area-";
    AppendNumber(s, a.Number);
    s += "\">" + a.Html + "</a> <span class=\"count\">(";
    // Every listed file, as the script counts them when it filters.
    AppendGrouped(s, static_cast<std::int64_t>(a.Online) + a.Offline);
    s += a.Online + a.Offline == 1 ? " file" : " files";
    if (a.Offline > 0) {
      s += ", ";
      AppendGrouped(s, a.Offline);
      s += " offline";
    }
    s += ")</span></li>\n";
    page_.Put(s);
  }
  page_.Put("</ol>\n</details>\n</nav>\n");
}

// The files: their rows, or once they are on pages of their own, the links
// to those pages.
void HtmlSink::WriteFiles() {
  page_.Put("<main id=\"files\">\n");
  if (split_) {
    std::string s = "<p class=\"pages\">The files are on ";
    // The last FlushRowsPage has moved `rowsPage_` one past the final page, so after three pages
    // it is 4.
    AppendGrouped(s, static_cast<std::int64_t>(rowsPage_ - 1));
    s += " pages:";
    for (std::size_t p = 1; p < rowsPage_; ++p) {
      s += " <a href=\"" + Link(PagesFileName(settings_.PageName, p)) + "\">";
      AppendNumber(s, static_cast<std::int64_t>(p));
      s += "</a>";
    }
    s += "</p>\n";
    page_.Put(s);
  } else {
    page_.Put(rows_.View());
  }
  page_.Put("</main>\n");
}

std::string HtmlSink::Footer() const {
  std::string s = "<footer>";
  if (!shared_.Generator.empty()) {
    s += "Compiled with ";
    AppendHtmlText(s, shared_.Generator);
  }
  s += "</footer>\n";
  return s;
}

// The page's data, in the page or in the data file beside it, then its
// script.
void HtmlSink::WriteScripts(const std::string& dataTail) {
  if (split_) {
    // The data script stands before the page's script: such scripts run in the order of the page,
    // so the data exist when the second one starts.
    page_.Put("<script src=\"" + Link(DataFileName(settings_.PageName)) + "\"></script>\n");
  } else {
    page_.Put("<script>\nwindow.quorvaneData = {\"text\": [\"");
    page_.Put(dataText_.View());
    page_.Put(dataTail);
    page_.Put("</script>\n");
  }
  page_.Put("<script>\n");
  page_.Put(PageScript());
  page_.Put("</script>\n");
}

void HtmlSink::End() {
  // The last rows go out first, because WriteFiles needs the final page count. The page itself
  // comes last, when area totals, page numbers and statistics are settled.
  if (split_) FlushRowsPage(RowsPage::Last);
  const std::string tail = DataTail();
  if (split_) {
    data_->Put(tail);
    data_->Flush();
  }
  WritePageTop(page_, titleHtml_, settings_.PageName);
  WriteHeader();
  WriteContents();
  WriteFiles();
  page_.Put(statistics_);
  page_.Put(Footer() + "</div>\n");
  WriteScripts(tail);
  page_.Put("</body>\n</html>\n");
  page_.Flush();
}

}  // namespace listing
