#include "listing/HtmlSink.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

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

// What each CP437 byte becomes inside a script string: plain ASCII, so that
// the data file reads the same in any character set.
struct ScriptTable {
  Escaped Of[256];
  ScriptTable() {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
      Escaped& e = Of[b];
      std::memset(e.Bytes, 0, sizeof e.Bytes);
      const auto byte = static_cast<std::uint8_t>(b);
      if (b == '"' || b == '\\') {
        e.Bytes[0] = '\\';
        e.Bytes[1] = static_cast<char>(b);
        e.Length = 2;
      } else if (b == '<') {
        // Never "</script>" inside the page's own script.
        std::memcpy(e.Bytes, "\\x3c", 4);
        e.Length = 4;
      } else if (b >= 0x20 && b < 0x7F) {
        e.Bytes[0] = static_cast<char>(b);
        e.Length = 1;
      } else {
        const char32_t cp = support::Cp437Glyph(byte);
        std::memcpy(e.Bytes, "\\u", 2);
        for (int i = 0; i < 4; ++i) e.Bytes[2 + i] = kHex[(cp >> (12 - 4 * i)) & 15];
        e.Length = 6;
      }
    }
  }
};

char* ScriptTextTo(char* out, std::string_view cp437) {
  static const ScriptTable table;
  return wordscan::EscapeTo(out, cp437, table.Of, [](std::uint64_t w) {
    using namespace wordscan;
    return !(HasHigh(w) || HasLess(w, 0x20) || HasByte(w, '<') || HasByte(w, '"') || HasByte(w, '\\') ||
             HasByte(w, 0x7F));
  });
}

// Host text (a link template, a style sheet's address), in UTF-8 already,
// in an attribute of the page or in a script string.
template <typename Out>
void AppendHostAttribute(Out& out, std::string_view utf8) {
  for (const char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
}
void AppendHostScriptText(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<') {
      out += "\\x3c";
    } else if (byte < 0x20) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

template <typename Out>
void AppendNumber(Out& out, std::int64_t value) {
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
  const int day = (stamp[8] - '0') * 10 + (stamp[9] - '0');
  if (month < 1 || month > 12) return {};
  return std::string(kMonths[month - 1]) + " " + std::to_string(day) + ", " + std::string(stamp.substr(0, 4));
}

// The page's look: a desktop table, one card per file on a phone, and
// plain black on white on paper. The contents list is a grid of its own
// that scrolls when it is long, folded on a phone.
constexpr std::string_view kStyle = R"CSS(<style>
:root{color-scheme:light dark;--line:#8884;--new:#b60;--muted:#777}
body{margin:0;font:15px/1.4 system-ui,sans-serif}
.page{max-width:72rem;margin:0 auto;padding:0 1rem}
[hidden]{display:none!important}
h1{font-size:1.6rem;margin:1rem 0 .5rem}h2{font-size:1.2rem;margin:1.5rem 0 .5rem}
pre.header{font:13px/1.15 ui-monospace,monospace;overflow-x:auto;margin:0 0 .5rem}
header p{margin:.25rem 0}
#filter{display:flex;flex-wrap:wrap;gap:.5rem 1rem;align-items:center;margin:.5rem 0;padding:.25rem 0;position:sticky;top:0;background:Canvas;z-index:1}
#q{flex:1 1 14rem;font:inherit;padding:.3rem .5rem}
#contents summary{cursor:pointer;font-weight:bold;margin:.5rem 0}
#contents ol{list-style:none;margin:0;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(18rem,1fr));gap:.1rem 1.5rem;max-height:60vh;overflow:auto}
#contents li{overflow-wrap:anywhere}
.count,.none,.more,.pages{color:var(--muted)}
body{overflow-anchor:none}
.count{white-space:nowrap}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;vertical-align:top;padding:.25rem .5rem;border-bottom:1px solid var(--line)}
td.size,td.count,td.bytes,th.size,th.count,th.bytes,td.downloads,th.downloads{text-align:right;font-variant-numeric:tabular-nums}
td.name{font-family:ui-monospace,monospace;white-space:nowrap}
td.new{color:var(--new);font-weight:bold}
tr.offline td{color:var(--muted)}
tfoot td{border-bottom:0;color:var(--muted)}
.label{display:none}
footer{margin:2rem 0 1rem;color:var(--muted);font-size:.85rem}
@media (max-width:40rem){
 #contents ol{max-height:40vh}
 .files thead{display:none}
 .files tr,.files td{display:block;border:0;padding:0}
 .files tbody tr{padding:.5rem 0;border-bottom:1px solid var(--line)}
 .files td.name{font-weight:bold;display:inline}
 .files td.size,.files td.date,.files td.new{display:inline;margin-left:.5rem}
 .files td.downloads{text-align:left}
 .label{display:inline}
}
@media print{
 #filter,.more{display:none!important}
 #contents ol{max-height:none;overflow:visible}
 body{font-size:10pt;color:#000;background:#fff}
 a{color:inherit;text-decoration:none}
 tr{break-inside:avoid}
 h2{break-after:avoid}
}
</style>
)CSS";

// The search box, the "new files only" switch and the rows near the
// screen, drawn from the data (window.quorvaneData). The search runs
// through one lower-case copy of all names and descriptions: the longest
// word is looked for in the whole text at once, the others in each line it
// hits. It starts at once on every change and works in slices, so that
// typing never waits for it and a newer search ends an older one. Both the
// search and the switch are read from the address (#q=words&new=1) and
// written back to it, so that a search can be linked; #area-N opens an
// area. Without the script the form stays hidden and the rows in the
// markup show.
constexpr std::string_view kScript = R"JS(<script>
(function () {
  "use strict";
  var data = window.quorvaneData;
  var form = document.getElementById("filter");
  var main = document.getElementById("files");
  if (!data || !form || !main) return;
  var box = document.getElementById("q");
  var newOnly = document.getElementById("new-only");
  var shown = document.getElementById("shown");
  var contents = document.getElementById("contents");
  // The text comes in pieces of whole lines, which a browser reads much
  // faster than one long string; starts and ends locate each file's line
  // in its piece.
  var chunks = data.text, lowers = chunks.map(function (c) { return c.toLowerCase(); });
  var flags = data.flags, total = flags.length, chunkCount = chunks.length;
  var areas = data.areas, areaCount = areas.length, dates = data.dates, uploaders = data.uploaders;
  var starts = new Int32Array(total), ends = new Int32Array(total), chunkFirst = new Int32Array(chunkCount + 1);
  for (var c = 0, i = 0; c < chunkCount; c++) {
    chunkFirst[c] = i;
    for (var p = 0, t = chunks[c], e; (e = t.indexOf("\n", p)) >= 0; p = e + 1, i++) { starts[i] = p; ends[i] = e; }
  }
  chunkFirst[chunkCount] = total;
  function chunkAt(i) {
    var lo = 0, hi = chunkCount - 1;
    while (lo < hi) { var mid = (lo + hi + 1) >> 1; if (chunkFirst[mid] <= i) lo = mid; else hi = mid - 1; }
    return lo;
  }
  var areaFirst = new Int32Array(areaCount + 1);
  for (var a = 0; a < areaCount; a++) areaFirst[a] = areas[a][3];
  areaFirst[areaCount] = total;
  var items = contents ? contents.querySelectorAll("li") : [];
  var counts = Array.prototype.map.call(items, function (li) { return li.querySelector(".count"); });
  var countTexts = counts.map(function (c) { return c ? c.textContent : ""; });
  var matches = new Int32Array(total), count = 0, areaShown = new Int32Array(areaCount);
  var filtered = false, job = 0, pendingArea = -1;
  var CHUNK = 100, winStart = 0, winEnd = 0;

  function esc(s) {
    return /[&<>"]/.test(s) ? s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;") : s;
  }
  function group(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
  function urlPiece(s) {
    return encodeURIComponent(s).replace(/[!'()*]/g, function (c) { return "%" + c.charCodeAt(0).toString(16).toUpperCase(); });
  }
  function link(dir, name) {
    return data.url.replace(/\{area\}|\{name\}/g, function (m) { return urlPiece(m === "{area}" ? dir : name); });
  }
  var headRow = "<thead><tr><th>Name</th><th class=\"size\">Bytes</th><th>Date</th><th>New</th><th>Description</th>" +
      (data.downloads ? "<th class=\"downloads\">Downloads</th>" : "") + (data.uploader ? "<th>Uploader</th>" : "") + "</tr></thead>";
  function rowHtml(i, dir) {
    var text = chunks[chunkAt(i)], s = starts[i], t1 = text.indexOf("\t", s), t2 = text.indexOf("\t", t1 + 1);
    var rest = text.slice(s, t1).split(","), name = text.slice(t1 + 1, t2), desc = text.slice(t2 + 1, ends[i]);
    var f = flags.charCodeAt(i), isNew = f & 1, offline = f & 2;
    var cell = esc(name);
    if (data.url && !offline) cell = "<a href=\"" + esc(link(dir, name)) + "\">" + cell + "</a>";
    var h = "<tr class=\"file" + (isNew ? " new" : "") + (offline ? " offline" : "") + "\"><td class=\"name\">" + cell +
        "</td><td class=\"size\">" + (offline ? "Offline" : group(rest[0])) + "</td><td class=\"date\">" +
        (offline ? "" : esc(dates[rest[1]])) + "</td><td class=\"new\">" + (isNew ? "*" : "") + "</td><td class=\"desc\">" + esc(desc) + "</td>";
    if (data.downloads) h += "<td class=\"downloads\"><span class=\"label\">Downloads: </span>" + rest[2] + "</td>";
    if (data.uploader) h += "<td class=\"uploader\"><span class=\"label\">Uploaded by </span>" + esc(uploaders[rest[3]]) + "</td>";
    return h + "</tr>";
  }
  function footHtml(a) {
    var ar = areas[a], columns = 5 + (data.downloads ? 1 : 0) + (data.uploader ? 1 : 0);
    return "<tfoot><tr><td colspan=\"" + columns + "\">Total of " + group(ar[4]) + (data.newOnly ? " new files (" : " online files (") +
        group(ar[6]) + " bytes) in this file area." + (!data.newOnly && ar[5] > 0 ? " Total of " + group(ar[5]) + " offline files in this area." : "") +
        "</td></tr></tfoot>";
  }
  function sectionHtml(a, rows, last) {
    var ar = areas[a], files = areaFirst[a + 1] - areaFirst[a];
    return "<section class=\"area\" id=\"area-" + ar[0] + "\" data-area=\"" + a + "\"><h2>" + esc(ar[1]) +
        (filtered ? " <span class=\"count\">(" + group(areaShown[a]) + " of " + group(files) + (files === 1 ? " file)" : " files)") + "</span>" : "") +
        "</h2><table class=\"files\">" + headRow + "<tbody>" + rows + "</tbody>" + (last ? footHtml(a) : "") + "</table></section>";
  }
  var above = document.createElement("p"), below = document.createElement("p");
  above.className = below.className = "more";
  above.innerHTML = "<button type=\"button\">Show earlier files</button>";
  below.innerHTML = "<button type=\"button\">Show more files</button>";
  main.parentNode.insertBefore(above, main);
  main.parentNode.insertBefore(below, main.nextSibling);
  // The matches from..to as sections, one per area; the area of an edge
  // row that is drawn already takes the rows of its own area.
  function groups(from, to, each) {
    var k = from;
    while (k < to) {
      var a = areaOf(matches[k]), end = k, rows = "", dir = areas[a][2];
      while (end < to && matches[end] < areaFirst[a + 1]) rows += rowHtml(matches[end++], dir);
      each(a, rows, end === count || matches[end] >= areaFirst[a + 1]);
      k = end;
    }
  }
  function areaOf(i) {
    var lo = 0, hi = areaCount - 1;
    while (lo < hi) { var mid = (lo + hi + 1) >> 1; if (areaFirst[mid] <= i) lo = mid; else hi = mid - 1; }
    return lo;
  }
  function down() {
    var to = Math.min(count, winEnd + CHUNK);
    groups(winEnd, to, function (a, rows, last) {
      var section = main.lastElementChild;
      if (section && +section.dataset.area === a) {
        section.querySelector("tbody").insertAdjacentHTML("beforeend", rows);
        if (last) section.querySelector("table").insertAdjacentHTML("beforeend", footHtml(a));
      } else {
        main.insertAdjacentHTML("beforeend", sectionHtml(a, rows, last));
      }
    });
    winEnd = to;
    below.hidden = winEnd >= count;
  }
  // Rows drawn above the screen push what is on it down by their height,
  // which is scrolled back so that the rows read stay in place.
  function up() {
    var from = Math.max(0, winStart - CHUNK), parts = [], mark = main.querySelector("tr.file");
    var before = mark ? mark.getBoundingClientRect().top : 0;
    groups(from, winStart, function (a, rows, last) { parts.push([a, rows, last]); });
    for (var k = parts.length - 1; k >= 0; k--) {
      var section = main.firstElementChild, a = parts[k][0];
      if (section && +section.dataset.area === a) section.querySelector("tbody").insertAdjacentHTML("afterbegin", parts[k][1]);
      else main.insertAdjacentHTML("afterbegin", sectionHtml(a, parts[k][1], parts[k][2]));
    }
    winStart = from;
    above.hidden = winStart === 0;
    if (mark) window.scrollBy(0, mark.getBoundingClientRect().top - before);
  }
  function near(element) {
    var box = element.getBoundingClientRect();
    return !element.hidden && box.top < innerHeight + 800 && box.bottom > -800;
  }
  function fill() {
    for (var n = 0; n < 50 && near(below); n++) down();
  }
  function draw(from) {
    main.textContent = "";
    winStart = winEnd = from;
    above.hidden = from === 0;
    below.hidden = true;
    if (count === 0) main.innerHTML = "<p class=\"none\">No file matches.</p>";
    else { down(); fill(); }
  }
  if (window.IntersectionObserver) {
    var watch = new IntersectionObserver(function (entries) {
      entries.forEach(function (e) {
        if (!e.isIntersecting) return;
        if (e.target === below) fill();
        else if (!above.hidden) up();
      });
    }, {rootMargin: "800px 0px"});
    watch.observe(above);
    watch.observe(below);
  }
  below.addEventListener("click", function () { down(); });
  above.addEventListener("click", function () { up(); });

  function jump(a) {
    var lo = 0, hi = count;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (matches[mid] < areaFirst[a]) lo = mid + 1; else hi = mid; }
    draw(lo);
    if (main.firstElementChild) main.firstElementChild.scrollIntoView();
  }
  function allIn(words, lower, from, to) {
    if (words.length === 0) return true;
    var line = lower.slice(from, to);
    for (var k = 0; k < words.length; k++) if (line.indexOf(words[k]) < 0) return false;
    return true;
  }
  function finish() {
    areaShown.fill(0);
    for (var k = 0, a = 0; k < count; k++) {
      while (matches[k] >= areaFirst[a + 1]) a++;
      areaShown[a]++;
    }
    for (var a2 = 0; a2 < items.length && a2 < areaCount; a2++) {
      var hide = filtered && areaShown[a2] === 0;
      if (items[a2].hidden !== hide) items[a2].hidden = hide;
      var files = areas[a2][4] + areas[a2][5];
      var t = filtered ? "(" + group(areaShown[a2]) + " of " + group(files) + (files === 1 ? " file)" : " files)") : countTexts[a2];
      if (counts[a2] && counts[a2].textContent !== t) counts[a2].textContent = t;
    }
    shown.textContent = count === 0 ? "No file matches" : group(count) + " of " + group(total) + (total === 1 ? " file shown" : " files shown");
    if (pendingArea >= 0) { var target = pendingArea; pendingArea = -1; jump(target); }
    else draw(0);
    document.dispatchEvent(new CustomEvent("quorvane-shown", {detail: count}));
  }
  function search() {
    var mine = ++job, onlyNew = newOnly.checked;
    var words = box.value.toLowerCase().split(/\s+/).filter(Boolean);
    words.sort(function (x, y) { return y.length - x.length; });
    var anchor = words[0], others = words.slice(1), chunk = 0, pos = 0, entry = 0;
    filtered = onlyNew || words.length > 0;
    count = 0;
    if (!anchor) {
      for (var k = 0; k < total; k++) if (!onlyNew || flags.charCodeAt(k) & 1) matches[count++] = k;
      finish();
      return;
    }
    (function slice() {
      if (mine !== job) return;
      var until = performance.now() + 30;
      for (var steps = 0; chunk < chunkCount; steps++) {
        var lower = lowers[chunk], hit = lower.indexOf(anchor, pos);
        if (hit < 0) {
          entry = chunkFirst[++chunk];
          pos = 0;
          continue;
        }
        while (ends[entry] < hit) entry++;
        var from = lower.indexOf("\t", starts[entry]) + 1, to = ends[entry];
        pos = to + 1;
        if (hit >= from && (!onlyNew || flags.charCodeAt(entry) & 1) && allIn(others, lower, from, to)) matches[count++] = entry;
        if ((steps & 1023) === 1023 && performance.now() > until) { setTimeout(slice, 0); return; }
      }
      finish();
    })();
  }
  function readAddress() {
    location.hash.replace(/^#/, "").split("&").forEach(function (pair) {
      var at = pair.indexOf("=");
      var key = at < 0 ? pair : pair.slice(0, at);
      var value = at < 0 ? "" : pair.slice(at + 1);
      try { value = decodeURIComponent(value.replace(/\+/g, " ")); } catch (e) { return; }
      if (key === "q") box.value = value;
      if (key === "new") newOnly.checked = value !== "0";
      var area = /^area-(\d+)$/.exec(key);
      if (area) for (var a = 0; a < areaCount; a++) if (areas[a][0] === +area[1]) pendingArea = a;
    });
  }
  function writeAddress() {
    var parts = [];
    if (box.value) parts.push("q=" + encodeURIComponent(box.value));
    if (newOnly.checked) parts.push("new=1");
    try { history.replaceState(null, "", parts.length ? "#" + parts.join("&") : location.pathname + location.search); } catch (e) {}
  }
  if (contents) contents.addEventListener("click", function (e) {
    var li = e.target.closest && e.target.closest("li");
    if (!li || !e.target.closest("a")) return;
    var a = Array.prototype.indexOf.call(items, li);
    if (a < 0) return;
    e.preventDefault();
    jump(a);
  });
  form.addEventListener("submit", function (e) { e.preventDefault(); });
  box.addEventListener("input", function () { search(); writeAddress(); });
  newOnly.addEventListener("change", function () { search(); writeAddress(); });
  window.addEventListener("hashchange", function () { readAddress(); search(); });
  var details = contents && contents.querySelector("details");
  if (details && window.matchMedia && matchMedia("(max-width: 40rem)").matches) details.open = false;
  form.hidden = false;
  readAddress();
  search();
})();
</script>
)JS";

}  // namespace

void TextBuffer::Grow(std::size_t n) {
  const std::size_t capacity = std::max(capacity_ * 2, size_ + n + 4096);
  auto bigger = std::make_unique<char[]>(capacity);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = capacity;
}

namespace {

void AppendHtmlText(TextBuffer& out, std::string_view cp437) { out.Commit(HtmlTextTo(out.Reserve(cp437.size() * 6), cp437)); }
void AppendScriptText(TextBuffer& out, std::string_view cp437) {
  out.Commit(ScriptTextTo(out.Reserve(cp437.size() * 6), cp437));
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view cp437) {
  const std::size_t old = out.size();
  out.resize(old + cp437.size() * 6);
  char* const end = HtmlTextTo(out.data() + old, cp437);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendScriptText(std::string& out, std::string_view cp437) {
  const std::size_t old = out.size();
  out.resize(old + cp437.size() * 6);
  char* const end = ScriptTextTo(out.data() + old, cp437);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string HtmlSink::DataFileName(const std::string& pageName) {
  const std::size_t dot = pageName.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? pageName : pageName.substr(0, dot);
  return stem + "-data.js";
}

std::string HtmlSink::PagesFileName(const std::string& pageName, std::size_t page) {
  const std::size_t dot = pageName.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? pageName.substr(0, dot) : pageName;
  return stem + "-" + std::to_string(page) + (hasExtension ? pageName.substr(dot) : std::string(".html"));
}

std::size_t HtmlSink::PagesFileNumber(const std::string& pageName, std::string_view fileName) {
  const std::string first = PagesFileName(pageName, 1);
  const std::size_t dash = first.rfind("-1");
  const std::string_view stem = std::string_view(first).substr(0, dash + 1), extension = std::string_view(first).substr(dash + 2);
  if (fileName.size() <= stem.size() + extension.size() || fileName.substr(0, stem.size()) != stem ||
      fileName.substr(fileName.size() - extension.size()) != extension)
    return 0;
  const std::string_view digits = fileName.substr(stem.size(), fileName.size() - stem.size() - extension.size());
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

HtmlSink::HtmlSink(platform::OutputFile& out, Settings settings, FileMaker* maker)
    : settings_(std::move(settings)), maker_(maker), page_(out), fileUrl_(settings_.FileUrl) {}

HtmlSink::~HtmlSink() = default;

std::int32_t HtmlSink::IndexOf(TextIndex& table, std::vector<std::string>& list, std::string_view text) {
  if (const auto at = table.find(text); at != table.end()) return at->second;
  const auto index = static_cast<std::int32_t>(list.size());
  table.emplace(std::string(text), index);
  list.emplace_back(text);
  return index;
}

void HtmlSink::Begin(const ListStart& start) {
  options_ = &start.Options;
  headerLines_.assign(start.HeaderLines.begin(), start.HeaderLines.end());
  if (start.Options.Title.Empty()) titleHtml_ = "File list";
  else AppendHtmlText(titleHtml_, start.Options.Title.View());
}

void HtmlSink::WritePageTop(ListWriter& out, const std::string& title) const {
  std::string top = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  if (!settings_.Generator.empty()) {
    top += "<meta name=\"generator\" content=\"";
    AppendHtmlText(top, settings_.Generator);
    top += "\">\n";
  }
  top += "<title>" + title + "</title>\n";
  out.Put(top);
  out.Put(kStyle);
  top.clear();
  if (!settings_.StyleSheet.empty()) {
    top += "<link rel=\"stylesheet\" href=\"";
    AppendHostAttribute(top, settings_.StyleSheet);
    top += "\">\n";
  }
  if (!settings_.FeedLink.empty()) {
    top += "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"";
    AppendFileLink(top, settings_.FeedLink);
    top += "\">\n";
  }
  top += "</head>\n<body>\n<div class=\"page\">\n";
  out.Put(top);
}

void HtmlSink::OpenSection(SectionStart start) {
  const bool continued = start == SectionStart::Continued;
  const Area& area = areas_.back();
  rows_ += "<section class=\"area\"";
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
  if (!continues) {
    const Area& area = areas_.back();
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
    maker_ = nullptr;
    return;
  }
  split_ = true;
  data_ = std::make_unique<ListWriter>(*file);
  data_->Put("window.quorvaneData = {\"text\": [\"");
  data_->Put(dataText_.View());
  dataText_.Clear();
}

// Writes the rows gathered so far as one page without the script.
void HtmlSink::FlushRowsPage(RowsPage which) {
  const bool last = which == RowsPage::Last;
  const bool continues = inArea_ && !last;
  if (inArea_) CloseSection(continues ? SectionEnd::ContinuesOnNextPage : SectionEnd::Closed);
  platform::OutputFile* file = maker_->Make(PagesFileName(settings_.PageName, rowsPage_));
  if (file == nullptr) throw support::IoFailure(support::kWriteFailure, "creating", PagesFileName(settings_.PageName, rowsPage_));
  {
    ListWriter out(*file, 64 * 1024);
    std::string title = titleHtml_ + ", page ";
    AppendNumber(title, static_cast<std::int64_t>(rowsPage_));
    WritePageTop(out, title);
    std::string nav = "<header>\n<h1>" + titleHtml_ + "</h1>\n<p class=\"pages\"><a href=\"" + Link(settings_.PageName) +
                      "\">Contents and search</a> · page ";
    AppendNumber(nav, static_cast<std::int64_t>(rowsPage_));
    if (rowsPage_ > 1) nav += " · <a href=\"" + Link(PagesFileName(settings_.PageName, rowsPage_ - 1)) + "\">previous page</a>";
    if (!last) nav += " · <a href=\"" + Link(PagesFileName(settings_.PageName, rowsPage_ + 1)) + "\">next page</a>";
    nav += "</p>\n</header>\n<main>\n";
    out.Put(nav);
    out.Put(rows_.View());
    out.Put("</main>\n");
    nav = nav.substr(nav.find("<p class=\"pages\">"));
    out.Put(nav.substr(0, nav.find("</header>")));
    std::string foot = "<footer>";
    if (!settings_.Generator.empty()) {
      foot += "Compiled with ";
      AppendHtmlText(foot, settings_.Generator);
    }
    foot += "</footer>\n</div>\n</body>\n</html>\n";
    out.Put(foot);
    out.Flush();
  }
  rows_.Clear();
  rowsEntries_ = 0;
  ++rowsPage_;
  if (continues) OpenSection(SectionStart::Continued);
}

void HtmlSink::AreaBegin(const AreaHeading& area) {
  if (!split_ && static_cast<std::size_t>(entries_) >= settings_.OnePageEntries) StartSplit();
  if (split_ && rowsEntries_ >= settings_.PageEntries) FlushRowsPage(RowsPage::Further);
  Area a;
  a.Number = area.Number;
  AppendHtmlText(a.Html, area.Name);
  a.Js = "\"";
  AppendScriptText(a.Js, area.Name);
  a.Js += '"';
  a.DirJs = "\"";
  AppendScriptText(a.DirJs, area.FileName);
  a.DirJs += '"';
  a.First = entries_;
  a.Page = rowsPage_;
  areas_.push_back(std::move(a));
  fileUrl_.Area(area.FileName);
  inArea_ = true;
  OpenSection(SectionStart::Fresh);
}

void HtmlSink::Entry(const ListedEntry& entry) {
  if (!split_ && static_cast<std::size_t>(entries_) >= settings_.OnePageEntries) StartSplit();
  if (split_ && rowsEntries_ >= settings_.PageEntries) FlushRowsPage(RowsPage::Further);
  ++entries_;
  ++rowsEntries_;

  // The data: "size,date,downloads,uploader<TAB>name<TAB>description".
  if (entry.UploadDate != lastDate_ || dates_.empty()) {
    lastDate_.assign(entry.UploadDate);
    lastDateIndex_ = IndexOf(dateIndex_, dates_, entry.UploadDate);
  }
  const std::int32_t uploader = IndexOf(uploaderIndex_, uploaders_, entry.Uploader);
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
  const std::string_view description = entry.Description != nullptr ? entry.Description->Paragraph() : std::string_view();
  AppendScriptText(line, description);
  line += "\\n";
  // A new piece of the text after every 128 KiB or so.
  chunkBytes_ += line.View().size() - lineStart;
  if (chunkBytes_ >= 128 * 1024) {
    line += "\",\n\"";
    chunkBytes_ = 0;
  }
  if (split_) data_->Put(line.View());
  flags_ += static_cast<char>('0' + (entry.IsNew ? 1 : 0) + (entry.Offline ? 2 : 0));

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
  Area& area = areas_.back();
  area.Online = totals.OnlineCount;
  area.Offline = totals.OfflineCount;
  area.Bytes = totals.ByteTotal;
  CloseSection(SectionEnd::Closed);
  inArea_ = false;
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

void HtmlSink::End() {
  if (split_) FlushRowsPage(RowsPage::Last);

  // The rest of the data, after the text.
  std::string tail = "\"],\n\"flags\": \"";
  tail += flags_;
  tail += "\",\n\"dates\": [";
  for (std::size_t i = 0; i < dates_.size(); ++i) {
    if (i > 0) tail += ',';
    tail += '"';
    AppendScriptText(tail, dates_[i]);
    tail += '"';
  }
  tail += "],\n\"uploaders\": [";
  for (std::size_t i = 0; i < uploaders_.size(); ++i) {
    if (i > 0) tail += ',';
    tail += '"';
    AppendScriptText(tail, uploaders_[i]);
    tail += '"';
  }
  tail += "],\n\"areas\": [";
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    const Area& a = areas_[i];
    tail += i == 0 ? "\n[" : ",\n[";
    AppendNumber(tail, a.Number);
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
  tail += "],\n\"url\": \"";
  AppendHostScriptText(tail, settings_.FileUrl);
  tail += "\", \"downloads\": ";
  tail += options_->ShowDownloads ? "true" : "false";
  tail += ", \"uploader\": ";
  tail += options_->ShowUploader ? "true" : "false";
  tail += ", \"newOnly\": ";
  tail += options_->NewOnly ? "true" : "false";
  tail += "};\n";
  if (split_) {
    data_->Put(tail);
    data_->Flush();
  }

  // The page: the header, the search, the contents, the files (or the
  // pages that hold them), the statistics.
  WritePageTop(page_, titleHtml_);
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
  if (options_->NewDays > -1) {
    s += "<p class=\"note\">Files which are tagged new are less than ";
    AppendNumber(s, options_->NewDays);
    s += " day(s) old.</p>\n";
  }
  const std::string madeOn = ReadableDate(settings_.Generated);
  if (!madeOn.empty() || !settings_.ListLink.empty() || !settings_.FeedLink.empty()) {
    s += "<p class=\"made\">";
    if (!madeOn.empty()) {
      s += "List made on <time datetime=\"";
      AppendHostAttribute(s, settings_.Generated);
      s += "\">" + madeOn + "</time>.";
    }
    if (!settings_.ListLink.empty()) {
      s += " <a href=\"";
      AppendFileLink(s, settings_.ListLink);
      s += "\">The list as text</a>";
    }
    if (!settings_.FeedLink.empty()) {
      s += " <a href=\"";
      AppendFileLink(s, settings_.FeedLink);
      s += "\">New files as a feed</a>";
    }
    s += "</p>\n";
  }
  s += "</header>\n"
       "<form id=\"filter\" role=\"search\" hidden>\n"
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
    if (split_) s += Link(PagesFileName(settings_.PageName, a.Page));
    s += "#area-";
    AppendNumber(s, a.Number);
    s += "\">" + a.Html + "</a> <span class=\"count\">(";
    AppendGrouped(s, a.Online);
    s += a.Online == 1 ? " file" : " files";
    if (a.Offline > 0) {
      s += ", ";
      AppendGrouped(s, a.Offline);
      s += " offline";
    }
    s += ")</span></li>\n";
    page_.Put(s);
  }
  page_.Put("</ol>\n</details>\n</nav>\n<main id=\"files\">\n");
  if (split_) {
    s = "<p class=\"pages\">The files are on ";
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
  page_.Put(statistics_);
  s = "<footer>";
  if (!settings_.Generator.empty()) {
    s += "Compiled with ";
    AppendHtmlText(s, settings_.Generator);
  }
  s += "</footer>\n</div>\n";
  page_.Put(s);
  if (split_) {
    page_.Put("<script src=\"" + Link(DataFileName(settings_.PageName)) + "\"></script>\n");
  } else {
    page_.Put("<script>\nwindow.quorvaneData = {\"text\": [\"");
    page_.Put(dataText_.View());
    page_.Put(tail);
    page_.Put("</script>\n");
  }
  page_.Put(kScript);
  page_.Put("</body>\n</html>\n");
  page_.Flush();
}

}  // namespace listing
