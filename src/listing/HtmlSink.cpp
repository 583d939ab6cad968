#include "listing/HtmlSink.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "listing/WordScan.h"
#include "support/Cp437.h"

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
  static const HtmlTable table;
  return table;
}

// Writes `cp437` as page text from `out`, which has room for six bytes per
// character; returns where it ends.
char* HtmlTextTo(char* out, std::string_view cp437) {
  // Printable ASCII that needs no reference passes as it is.
  return wordscan::EscapeTo(out, cp437, Html().Of, [](std::uint64_t w) {
    using namespace wordscan;
    return !(HasHigh(w) || HasLess(w, 0x20) || HasByte(w, '<') || HasByte(w, '>') || HasByte(w, '&') ||
             HasByte(w, '"') || HasByte(w, 0x7F));
  });
}

// The page's look: a desktop table, one card per file on a phone, and
// plain black on white on paper. The table of contents comes last in the
// markup, when the file counts are known, and is shown after the header.
constexpr std::string_view kStyle = R"CSS(<style>
:root{color-scheme:light dark;--line:#8884;--new:#b60;--muted:#777}
body{margin:0;font:15px/1.4 system-ui,sans-serif}
.page{display:flex;flex-direction:column;max-width:72rem;margin:0 auto;padding:0 1rem}
.page>header{order:1}.page>#filter{order:2}.page>nav{order:3}.page>main{order:4}.page>footer{order:5}
[hidden]{display:none!important}
h1{font-size:1.6rem;margin:1rem 0 .5rem}h2{font-size:1.2rem;margin:1.5rem 0 .5rem}
pre.header{font:13px/1.15 ui-monospace,monospace;overflow-x:auto;margin:0 0 .5rem}
#filter{display:flex;flex-wrap:wrap;gap:.5rem 1rem;align-items:center;margin:.5rem 0}
#q{flex:1 1 14rem;font:inherit;padding:.3rem .5rem}
nav ol{margin:0;padding-left:1.5rem;columns:16rem}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;vertical-align:top;padding:.25rem .5rem;border-bottom:1px solid var(--line)}
td.size,td.count,td.bytes,th.size,th.count,th.bytes,td.downloads,th.downloads{text-align:right;font-variant-numeric:tabular-nums}
td.name{font-family:ui-monospace,monospace;white-space:nowrap}
td.new{color:var(--new);font-weight:bold}
tr.offline td{color:var(--muted)}
tfoot td{border-bottom:0;color:var(--muted)}
footer{margin:2rem 0 1rem;color:var(--muted);font-size:.85rem}
@media (max-width:40rem){
 .files thead{display:none}
 .files tr,.files td{display:block;border:0;padding:0}
 .files tbody tr{padding:.5rem 0;border-bottom:1px solid var(--line)}
 .files td.name{font-weight:bold;display:inline}
 .files td.size,.files td.date,.files td.new{display:inline;margin-left:.5rem}
 .files td.downloads{text-align:left}.files td.downloads::before{content:"Downloads: "}.files td.uploader::before{content:"Uploaded by "}
}
@media print{
 #filter{display:none!important}
 body{font-size:10pt;color:#000;background:#fff}
 a{color:inherit;text-decoration:none}
 tr{break-inside:avoid}
 h2{break-after:avoid}
}
</style>
)CSS";

// The search box and the "new files only" switch. Both are also read from
// the address (#q=words&new=1) and written back to it, so that a search can
// be linked. Without the script the form stays hidden and every row shows.
constexpr std::string_view kScript = R"JS(<script>
(function () {
  var form = document.getElementById("filter");
  var box = document.getElementById("q");
  var newOnly = document.getElementById("new-only");
  var shown = document.getElementById("shown");
  var rows = Array.prototype.slice.call(document.querySelectorAll("tr.file"));
  var areas = Array.prototype.slice.call(document.querySelectorAll("section.area"));
  var texts = rows.map(function (row) {
    return (row.querySelector(".name").textContent + " " + row.querySelector(".desc").textContent).toLowerCase();
  });
  function readAddress() {
    location.hash.replace(/^#/, "").split("&").forEach(function (pair) {
      var at = pair.indexOf("=");
      var key = at < 0 ? pair : pair.slice(0, at);
      var value = at < 0 ? "" : pair.slice(at + 1);
      try { value = decodeURIComponent(value.replace(/\+/g, " ")); } catch (e) { return; }
      if (key === "q") box.value = value;
      if (key === "new") newOnly.checked = value !== "0";
    });
  }
  function writeAddress() {
    var parts = [];
    if (box.value) parts.push("q=" + encodeURIComponent(box.value));
    if (newOnly.checked) parts.push("new=1");
    try { history.replaceState(null, "", parts.length ? "#" + parts.join("&") : location.pathname + location.search); } catch (e) {}
  }
  function apply() {
    var words = box.value.toLowerCase().split(/\s+/).filter(Boolean);
    var count = 0;
    rows.forEach(function (row, i) {
      var match = (!newOnly.checked || row.classList.contains("new")) &&
          words.every(function (word) { return texts[i].indexOf(word) >= 0; });
      row.hidden = !match;
      if (match) count++;
    });
    areas.forEach(function (area) { area.hidden = !area.querySelector("tr.file:not([hidden])"); });
    shown.textContent = count + " of " + rows.length + " files shown";
  }
  form.addEventListener("submit", function (e) { e.preventDefault(); });
  box.addEventListener("input", function () { apply(); writeAddress(); });
  newOnly.addEventListener("change", function () { apply(); writeAddress(); });
  window.addEventListener("hashchange", function () { readAddress(); apply(); });
  form.hidden = false;
  readAddress();
  apply();
})();
</script>
)JS";

}  // namespace

void AppendHtmlText(std::string& out, std::string_view cp437) {
  const std::size_t old = out.size();
  out.resize(old + cp437.size() * 6);
  char* const end = HtmlTextTo(out.data() + old, cp437);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

HtmlSink::HtmlSink(platform::OutputFile& out, Settings settings)
    : writer_(out), settings_(std::move(settings)), fileUrl_(settings_.FileUrl) {}

void HtmlSink::PutText(std::string_view cp437) {
  // In pieces, so that the room asked of the writer stays small.
  constexpr std::size_t kPiece = 4096;
  for (std::size_t at = 0; at < cp437.size(); at += kPiece) {
    const std::string_view piece = cp437.substr(at, kPiece);
    writer_.Commit(HtmlTextTo(writer_.Reserve(piece.size() * 6), piece));
  }
}

void HtmlSink::PutNumber(std::int64_t value) {
  char digits[32];  // room for a whole 32-byte move of the list writer
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void HtmlSink::Begin(const ListStart& start) {
  const ListOptions& options = start.Options;
  options_ = &options;
  Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  if (!settings_.Generator.empty()) {
    Put("<meta name=\"generator\" content=\"");
    PutText(settings_.Generator);
    Put("\">\n");
  }
  Put("<title>");
  if (options.Title.Empty()) Put("File list");
  else PutText(options.Title.View());
  Put("</title>\n");
  Put(kStyle);
  Put("</head>\n<body>\n<div class=\"page\">\n<header>\n<h1>");
  if (options.Title.Empty()) Put("File list");
  else PutText(options.Title.View());
  Put("</h1>\n");
  if (!start.HeaderLines.empty()) {
    Put("<pre class=\"header\">");
    for (const std::string& line : start.HeaderLines) {
      PutText(line);
      Put("\n");
    }
    Put("</pre>\n");
  }
  if (options.NewDays > -1) {
    Put("<p class=\"note\">Files which are tagged new are less than ");
    PutNumber(options.NewDays);
    Put(" day(s) old.</p>\n");
  }
  Put("</header>\n"
      "<form id=\"filter\" role=\"search\" hidden>\n"
      "<input type=\"search\" id=\"q\" placeholder=\"Search names and descriptions\" aria-label=\"Search\">\n"
      "<label><input type=\"checkbox\" id=\"new-only\"> New files only</label>\n"
      "<output id=\"shown\"></output>\n"
      "</form>\n<main>\n");
}

void HtmlSink::AreaBegin(const AreaHeading& area) {
  TocArea toc{area.Number, std::string(), 0, 0};
  AppendHtmlText(toc.Name, area.Name);
  toc_.push_back(std::move(toc));
  fileUrl_.Area(area.FileName);

  Put("<section class=\"area\" id=\"area-");
  PutNumber(area.Number);
  Put("\">\n<h2>");
  Put(toc_.back().Name);
  Put("</h2>\n<table class=\"files\">\n<thead><tr><th>Name</th><th class=\"size\">Bytes</th><th>Date</th>"
      "<th>New</th><th>Description</th>");
  if (options_->ShowDownloads) Put("<th class=\"downloads\">Downloads</th>");
  if (options_->ShowUploader) Put("<th>Uploader</th>");
  Put("</tr></thead>\n<tbody>\n");
}

void HtmlSink::Entry(const ListedEntry& entry) {
  Put("<tr class=\"file");
  if (entry.IsNew) Put(" new");
  if (entry.Offline) Put(" offline");
  Put("\"><td class=\"name\">");
  if (!fileUrl_.Empty() && !entry.Offline) {
    Put("<a href=\"");
    href_.clear();
    for (const char c : fileUrl_.Of(entry.FileName)) {
      if (c == '&') href_ += "&amp;";
      else if (c == '"') href_ += "&quot;";
      else if (c == '<') href_ += "&lt;";
      else if (c == '>') href_ += "&gt;";
      else href_ += c;
    }
    Put(href_);
    Put("\">");
    PutText(entry.FileName);
    Put("</a>");
  } else {
    PutText(entry.FileName);
  }
  Put("</td><td class=\"size\">");
  if (entry.Offline) Put("Offline");
  else PutNumber(entry.Size);
  Put("</td><td class=\"date\">");
  if (!entry.Offline) PutText(entry.UploadDate);
  Put("</td><td class=\"new\">");
  if (entry.IsNew) Put("*");
  Put("</td><td class=\"desc\">");
  if (entry.Description != nullptr) PutText(entry.Description->Paragraph());
  Put("</td>");
  if (options_->ShowDownloads) {
    Put("<td class=\"downloads\">");
    PutNumber(entry.Downloads);
    Put("</td>");
  }
  if (options_->ShowUploader) {
    Put("<td class=\"uploader\">");
    PutText(entry.Uploader);
    Put("</td>");
  }
  Put("</tr>\n");
}

void HtmlSink::AreaEnd(const AreaTotals& totals) {
  if (!toc_.empty()) {
    toc_.back().Online = totals.OnlineCount;
    toc_.back().Offline = totals.OfflineCount;
  }
  const int columns = 5 + (options_->ShowDownloads ? 1 : 0) + (options_->ShowUploader ? 1 : 0);
  Put("</tbody>\n<tfoot><tr><td colspan=\"");
  PutNumber(columns);
  Put("\">Total of ");
  PutNumber(totals.OnlineCount);
  Put(options_->NewOnly ? " new files (" : " online files (");
  PutNumber(totals.ByteTotal);
  Put(" bytes) in this file area.");
  if (!options_->NewOnly && totals.OfflineCount > 0) {
    Put(" Total of ");
    PutNumber(totals.OfflineCount);
    Put(" offline files in this area.");
  }
  Put("</td></tr></tfoot>\n</table>\n</section>\n");
}

void HtmlSink::Statistics(const StatisticsTable& table) {
  Put("<section class=\"statistics\" id=\"statistics\">\n<h2>Directory Information</h2>\n"
      "<table>\n<thead><tr><th>Directory Name</th><th class=\"count\"># Files</th><th class=\"bytes\"># Bytes</th>"
      "</tr></thead>\n<tbody>\n");
  for (const StatisticsRow& row : table.Rows) {
    Put("<tr><td>");
    PutText(row.Name);
    Put("</td><td class=\"count\">");
    PutNumber(row.FileCount);
    Put("</td><td class=\"bytes\">");
    PutNumber(row.ByteCount);
    Put("</td></tr>\n");
  }
  Put("</tbody>\n<tfoot><tr><td>Directory Totals</td><td class=\"count\">");
  PutNumber(table.FileTotal);
  Put("</td><td class=\"bytes\">");
  PutNumber(table.ByteTotal);
  Put("</td></tr></tfoot>\n</table>\n</section>\n");
}

void HtmlSink::End() {
  Put("</main>\n<nav>\n<h2>File areas</h2>\n<ol>\n");
  for (const TocArea& area : toc_) {
    Put("<li><a href=\"#area-");
    PutNumber(area.Number);
    Put("\">");
    Put(area.Name);
    Put("</a> <span class=\"count\">(");
    PutNumber(area.Online);
    Put(area.Online == 1 ? " file" : " files");
    if (area.Offline > 0) {
      Put(", ");
      PutNumber(area.Offline);
      Put(" offline");
    }
    Put(")</span></li>\n");
  }
  Put("</ol>\n</nav>\n<footer>");
  if (!settings_.Generator.empty()) {
    Put("Compiled with ");
    PutText(settings_.Generator);
  }
  Put("</footer>\n</div>\n");
  Put(kScript);
  Put("</body>\n</html>\n");
  writer_.Flush();
}

}  // namespace listing
