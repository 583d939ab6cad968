"""Headless Chromium driven through its DevTools protocol, for the web
benchmark (bench/web.py) and the browser tests of the page.

Needs Debian's python3-websocket. The browser runs with a profile of its
own in a scratch folder, no network and no sandbox when run as root; the
peak memory of its whole process tree (the sum of the processes'
proportional set sizes) is sampled while it runs.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import websocket


def chromium_binary():
    for path in ("/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.access(path, os.X_OK):
            return path
    return None


def _children(pid):
    found = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            kids = [int(k) for k in f.read().split()]
    except OSError:
        return found
    for kid in kids:
        found.append(kid)
        found.extend(_children(kid))
    return found


def _pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Browser:
    """One headless Chromium with one page (tab)."""

    def __init__(self, width=1280, height=900, timeout=60):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="quorvane-chromium-")
        args = [chromium_binary(), "--headless", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking", "--disable-sync",
                "--host-resolver-rules=MAP * ~NOTFOUND", "--remote-debugging-port=0",
                f"--user-data-dir={self.profile}", f"--window-size={width},{height}", "about:blank"]
        if os.getuid() == 0:
            args.insert(1, "--no-sandbox")
        env = {"HOME": self.profile, "PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=env)
        self.peak_kib = 0
        self._sampling = True
        self._sampler = threading.Thread(target=self._sample, daemon=True)
        self._sampler.start()
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + timeout
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.time() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("chromium did not start")
            time.sleep(0.05)
        time.sleep(0.05)
        with open(port_file) as f:
            port, path = f.read().split()[:2]
        self.ws = websocket.create_connection(f"ws://127.0.0.1:{port}{path}", timeout=timeout,
                                              suppress_origin=True)
        self._id = 0
        self.events = []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable", session=True)
        self.call("Runtime.enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 600)

    def _sample(self):
        while self._sampling:
            pids = [self.process.pid] + _children(self.process.pid)
            self.peak_kib = max(self.peak_kib, sum(_pss_kib(p) for p in pids))
            time.sleep(0.02)

    def call(self, method, session=False, **params):
        self._id += 1
        message = {"id": self._id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self._id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, timeout=None):
        deadline = time.time() + (timeout or self.timeout)
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(i)
            if time.time() > deadline:
                raise RuntimeError(f"no {method} within the time allowed")
            self.ws.settimeout(max(0.01, deadline - time.time()))
            self.events.append(json.loads(self.ws.recv()))

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", session=True, expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}...: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url, scripts=True):
        """Loads `url` and waits for its load event; returns the time from
        the start of the navigation to the end of the load event, in ms."""
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Emulation.setScriptExecutionDisabled", session=True, value=not scripts)
        self.call("Page.navigate", session=True, url=url)
        self.wait_event("Page.loadEventFired")
        # The load event's end is set once its handlers have run.
        for _ in range(100):
            ready = self.evaluate("performance.getEntriesByType('navigation')[0].loadEventEnd")
            if ready:
                return ready
            time.sleep(0.01)
        return None

    def type_text(self, text, gap=0.05):
        for c in text:
            self.call("Input.insertText", session=True, text=c)
            time.sleep(gap)

    def close(self):
        self._sampling = False
        try:
            self.ws.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self._sampler.join()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
