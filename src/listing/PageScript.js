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
  // The area's piece comes encoded in the data, and so does the name's
  // when it holds a control byte, which the text shows as its picture.
  function link(dir, i, name) {
    var piece = data.names[i];
    if (piece === undefined) piece = urlPiece(name);
    return data.url.replace(/\{area\}|\{name\}/g, function (m) { return m === "{area}" ? dir : piece; });
  }
  var headRow = "<thead><tr><th>Name</th><th class=\"size\">Bytes</th><th>Date</th><th>New</th><th>Description</th>" +
      (data.downloads ? "<th class=\"downloads\">Downloads</th>" : "") + (data.uploader ? "<th>Uploader</th>" : "") + "</tr></thead>";
  function rowHtml(i, dir) {
    var text = chunks[chunkAt(i)], s = starts[i], t1 = text.indexOf("\t", s), t2 = text.indexOf("\t", t1 + 1);
    var rest = text.slice(s, t1).split(","), name = text.slice(t1 + 1, t2), desc = text.slice(t2 + 1, ends[i]);
    var f = flags.charCodeAt(i), isNew = f & 1, offline = f & 2;
    var cell = esc(name);
    if (data.url && !offline) cell = "<a href=\"" + esc(link(dir, i, name)) + "\">" + cell + "</a>";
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
  // The matches lie in one tall column, as if every row were drawn: two
  // pads stand for the rows above and below the few drawn near the screen,
  // with the height that a row and an area's heading have on average (as
  // measured), so that any place the page is scrolled to (the End key, a
  // fast scroll, a jump) finds the rows that belong there drawn at once.
  var topPad = document.createElement("div"), bottomPad = document.createElement("div");
  var rowHeight = 0, areaHeight = 0, groupStarts = new Int32Array(areaCount), groupCount = 0;
  var MARGIN = 1000, MOST = 6 * CHUNK, pending = false;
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
  // The areas begun up to match k (k included).
  function areasTo(k) {
    var lo = 0, hi = groupCount;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (groupStarts[mid] <= k) lo = mid + 1; else hi = mid; }
    return lo;
  }
  // Where match k's area heading (when it starts one) begins in the column,
  // and where the column ends.
  function placeOf(k) { return k * rowHeight + (areasTo(k) - 1) * areaHeight; }
  function columnHeight() { return count * rowHeight + groupCount * areaHeight; }
  // The match at `y` in the column.
  function matchAt(y) {
    var lo = 0, hi = count - 1;
    while (lo < hi) { var mid = (lo + hi + 1) >> 1; if (placeOf(mid) <= y) lo = mid; else hi = mid - 1; }
    return Math.max(0, lo);
  }
  function firstSection() { var e = topPad.nextElementSibling; return e === bottomPad ? null : e; }
  function lastSection() { var e = bottomPad.previousElementSibling; return e === topPad ? null : e; }
  function setPads() {
    topPad.style.height = Math.max(0, placeOf(winStart)) + "px";
    bottomPad.style.height = Math.max(0, columnHeight() - winEnd * rowHeight - areasTo(winEnd - 1) * areaHeight) + "px";
  }
  function down() {
    var to = Math.min(count, winEnd + CHUNK);
    groups(winEnd, to, function (a, rows, last) {
      var section = lastSection();
      if (section && +section.dataset.area === a) {
        section.querySelector("tbody").insertAdjacentHTML("beforeend", rows);
        if (last) section.querySelector("table").insertAdjacentHTML("beforeend", footHtml(a));
      } else {
        bottomPad.insertAdjacentHTML("beforebegin", sectionHtml(a, rows, last));
      }
    });
    winEnd = to;
  }
  // Rows drawn above the screen take the place of as much of the pad above
  // them, so that the rows read stay in place; what the pad lacks or has
  // too much is scrolled back.
  function up() {
    var from = Math.max(0, winStart - CHUNK), parts = [], mark = main.querySelector("tr.file");
    var before = mark.getBoundingClientRect().top, pad = parseFloat(topPad.style.height) || 0;
    groups(from, winStart, function (a, rows, last) { parts.push([a, rows, last]); });
    for (var k = parts.length - 1; k >= 0; k--) {
      var section = firstSection(), a = parts[k][0];
      if (section && +section.dataset.area === a) section.querySelector("tbody").insertAdjacentHTML("afterbegin", parts[k][1]);
      else topPad.insertAdjacentHTML("afterend", sectionHtml(a, parts[k][1], parts[k][2]));
    }
    winStart = from;
    var grown = mark.getBoundingClientRect().top - before;
    topPad.style.height = (winStart === 0 ? 0 : Math.max(0, pad - grown)) + "px";
    var moved = mark.getBoundingClientRect().top - before;
    if (moved) window.scrollBy(0, moved);
  }
  // The drawn rows' place against the screen, with MARGIN pixels beyond it.
  function update() {
    pending = false;
    if (count === 0 || !rowHeight) return;
    var top = topPad.getBoundingClientRect().bottom, bottom = bottomPad.getBoundingClientRect().top;
    if (bottom < -MARGIN || top > innerHeight + MARGIN) {
      // Far from the drawn rows: draw those of this place.
      drawAt(matchAt(-main.getBoundingClientRect().top - MARGIN / 2));
    }
    for (var n = 0; n < 50 && winEnd < count && bottomPad.getBoundingClientRect().top < innerHeight + MARGIN; n++) {
      down();
      setPads();
    }
    for (var m = 0; m < 50 && winStart > 0 && topPad.getBoundingClientRect().bottom > -MARGIN; m++) up();
    // Too many rows drawn: draw again from the first one on the screen.
    if (winEnd - winStart > MOST) {
      var rows = main.querySelectorAll("tr.file"), j = 0;
      while (j < rows.length - 1 && rows[j].getBoundingClientRect().bottom < 0) j++;
      var anchor = winStart + j, at = rows[j].getBoundingClientRect().top;
      drawAt(Math.max(0, anchor - CHUNK));
      var row = main.querySelectorAll("tr.file")[anchor - winStart];
      if (row) window.scrollBy(0, row.getBoundingClientRect().top - at);
    }
  }
  function later() {
    if (!pending) { pending = true; requestAnimationFrame(update); }
  }
  // Draws the rows from match `from` on, enough to fill the screen.
  function drawAt(from) {
    var keep = window.scrollY;
    while (topPad.nextElementSibling !== bottomPad) main.removeChild(topPad.nextElementSibling);
    winStart = winEnd = from;
    down();
    setPads();
    if (window.scrollY !== keep) window.scrollTo(0, keep);
    for (var n = 0; n < 50 && winEnd < count && bottomPad.getBoundingClientRect().top < innerHeight + MARGIN; n++) {
      down();
      setPads();
    }
  }
  // Measures a row and an area's heading, table head and foot, on the rows
  // first drawn; the phone's cards and the desktop's rows differ.
  function measure() {
    var rows = main.querySelectorAll("tr.file"), sections = main.querySelectorAll("section"), drawn = winEnd - winStart;
    if (!rows.length) return;
    var height = bottomPad.getBoundingClientRect().top - topPad.getBoundingClientRect().bottom, rowsHeight = 0;
    for (var k = 0; k < rows.length; k++) rowsHeight += rows[k].getBoundingClientRect().height;
    rowHeight = Math.max(1, rowsHeight / drawn);
    areaHeight = Math.max(0, (height - rowsHeight) / sections.length);
  }
  function draw(from) {
    main.textContent = "";
    winStart = winEnd = 0;
    if (count === 0) {
      main.innerHTML = "<p class=\"none\">No file matches.</p>";
      return;
    }
    groupCount = 0;
    for (var k = 0, at = -1; k < count; k++) {
      if (at < 0 || matches[k] >= areaFirst[at + 1]) {
        at = areaOf(matches[k]);
        groupStarts[groupCount++] = k;
      }
    }
    main.appendChild(topPad);
    main.appendChild(bottomPad);
    rowHeight = 0;
    down();
    measure();
    drawAt(from);
    later();
  }
  window.addEventListener("scroll", later, {passive: true});
  window.addEventListener("resize", function () { if (count) { measure(); setPads(); later(); } });

  // The sticky search bar stands over the top of the screen: an area
  // jumped to, by the script or by the browser for the address, goes below
  // it.
  function barHeight() { return form.hidden ? 0 : form.getBoundingClientRect().bottom - Math.max(0, form.getBoundingClientRect().top); }
  function markBar() { document.documentElement.style.setProperty("--bar", Math.ceil(barHeight()) + "px"); }
  function jump(a) {
    var lo = 0, hi = count;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (matches[mid] < areaFirst[a]) lo = mid + 1; else hi = mid; }
    draw(lo);
    var section = firstSection();
    if (!section) return;
    window.scrollTo(0, window.scrollY + section.getBoundingClientRect().top - barHeight());
    update();
    section = main.querySelector("section[data-area=\"" + areaOf(matches[lo]) + "\"]");
    if (section) window.scrollBy(0, section.getBoundingClientRect().top - barHeight());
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
  markBar();
  window.addEventListener("resize", markBar);
  readAddress();
  search();
})();
