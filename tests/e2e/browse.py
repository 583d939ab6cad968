#!/usr/bin/python3
"""Opens a page in headless Chromium and prints, as JSON, the value of a
script expression evaluated once the page has loaded (a promise's value
once it settles), for the browser tests of the web page.

    browse.py [--width W] [--no-script] URL EXPRESSION
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import cdp  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--width", type=int, default=1280)
    parser.add_argument("--no-script", action="store_true")
    parser.add_argument("url")
    parser.add_argument("expression")
    args = parser.parse_args()
    with cdp.Browser(width=args.width) as browser:
        browser.open(args.url, scripts=not args.no_script)
        # With the page's script off, the expression still runs.
        browser.call("Emulation.setScriptExecutionDisabled", session=True, value=False)
        print(json.dumps(browser.evaluate(args.expression, await_promise=True)))


if __name__ == "__main__":
    main()
