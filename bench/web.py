#!/usr/bin/python3
"""The web page's benchmark: loads a page that quorvane --html wrote in
headless Chromium and measures, through the DevTools protocol,

  - the page ready: from the start of the navigation to the end of its load
    event, when the search can run;
  - one search over every entry: words typed into the search box one key
    at a time, from the last key to the first paint after the result is
    drawn (the time after typing stops);
  - the "new files only" switch and clearing the search, the same way;
  - the browser's peak memory: the largest sum of the proportional set
    sizes of all its processes while it ran.

    bench/web.py [--runs N] PAGE WORDS [WORDS...]

Each run starts a new browser. The medians of the runs are printed, one
line per figure, and the peak over all runs; with --json, one JSON object.
"""
import argparse
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

# Waits for the page's next result after `action` and resolves with the
# time from the action (or the last key typed) to the paint after it.
WATCH = r"""
(function (target) {
  window.__qvResult = null;
  window.__qvLast = performance.now();
  var box = document.getElementById("q");
  if (!window.__qvWatching) {
    window.__qvWatching = true;
    document.addEventListener("input", function () { window.__qvLast = performance.now(); }, true);
  }
  document.addEventListener("quorvane-shown", function done(e) {
    if (box.value !== target.query || document.getElementById("new-only").checked !== target.newOnly) return;
    document.removeEventListener("quorvane-shown", done);
    requestAnimationFrame(function () {
      setTimeout(function () {
        window.__qvResult = {ms: performance.now() - window.__qvLast, shown: e.detail,
                             rows: document.querySelectorAll("#files tr.file").length};
      }, 0);
    });
  });
})(%s)
"""


def result(browser):
    for _ in range(6000):
        value = browser.evaluate("window.__qvResult")
        if value:
            return value
        browser.call("Runtime.evaluate", session=True, expression="0")
    raise RuntimeError("the page gave no result")


def one_run(page, searches):
    figures = {}
    with cdp.Browser() as browser:
        figures["ready"] = browser.open("file://" + os.path.abspath(page))
        figures["total"] = browser.evaluate("window.quorvaneData.flags.length")
        browser.evaluate("document.getElementById('q').focus()")
        for words in searches:
            browser.evaluate(WATCH % json.dumps({"query": words, "newOnly": False}))
            browser.type_text(words)
            r = result(browser)
            figures["search " + words] = r["ms"]
            figures["found " + words] = r["shown"]
            # Clearing it: the whole text selected and deleted at once.
            browser.evaluate(WATCH % json.dumps({"query": "", "newOnly": False}))
            browser.evaluate("var b = document.getElementById('q'); b.select(); window.__qvLast = performance.now();"
                             "document.execCommand('delete')")
            figures["clear " + words] = result(browser)["ms"]
        browser.evaluate(WATCH % json.dumps({"query": "", "newOnly": True}))
        browser.evaluate("window.__qvLast = performance.now(); document.getElementById('new-only').click()")
        r = result(browser)
        figures["new only"] = r["ms"]
        figures["found new"] = r["shown"]
        figures["peak MiB"] = browser.peak_kib / 1024
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", action="store_true")
    parser.add_argument("page")
    parser.add_argument("words", nargs="+")
    args = parser.parse_args()
    if cdp.chromium_binary() is None:
        sys.exit("bench/web.py: chromium is not installed")
    runs = [one_run(args.page, args.words) for _ in range(args.runs)]
    summary = {}
    for key in runs[0]:
        values = [r[key] for r in runs]
        summary[key] = max(values) if key == "peak MiB" else statistics.median(values)
        summary[key + " spread"] = [min(values), max(values)]
    if args.json:
        print(json.dumps(summary))
        return
    for key in runs[0]:
        lo, hi = summary[key + " spread"]
        unit = "" if key.startswith("found") or key == "total" else (" MiB" if key == "peak MiB" else " ms")
        print(f"{key:40s} {summary[key]:10.1f}{unit}   ({lo:.1f} to {hi:.1f})")


if __name__ == "__main__":
    main()
