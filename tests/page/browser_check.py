#!/usr/bin/env python3
"""Opens each page memscale-report wrote in headless Chromium and checks it.

    browser_check.py PAGE.html ...

For each page: it loads with no console message of level error or warning,
no exception and no request beyond the file itself; every chart's figure
holds an SVG with a size, or says why it has none; the only script element
is the page's data block, and no image or other element came from its text;
no direction mark is left to turn a name around, in the text or the charts;
and the hostile names of the pages made to hold them appear as text.

Chromium is driven over its DevTools pipe (file descriptors 3 and 4), so the
check needs nothing beyond Debian's chromium and Python. Exit status 0 when
every page passes, 1 when one fails, 77 when there is no Chromium to run.
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

# Longer than any page takes to open, even on a loaded machine.
TIMEOUT_SECONDS = 60

# The names the golden pages were made with (tests/app/golden_test.cpp), as
# the page must show them: markup as text, a bidi control as its escape.
HOSTILE_TEXT = {
    "page_hostile.html": ['</script><b>bold</b>', '"><img src=x onerror=alert(1)>.json',
                          '\\u202eexe.txt'],
    "page_hostile_fleet.html": ['<script>alert(3)</script>\\u202e'],
}

# What the page is asked once it has loaded.
PROBE = r"""
(() => {
  const figures = [...document.querySelectorAll('figure.chart')].map(f => {
    const svg = f.querySelector(':scope > svg');
    const box = svg ? svg.getBoundingClientRect() : null;
    return {svg: !!svg, width: box ? box.width : 0, height: box ? box.height : 0,
            none: (f.querySelector(':scope > p') || {textContent: ''}).textContent};
  });
  const scripts = [...document.querySelectorAll('script')].map(
      s => s.type + '#' + s.id);
  const data = document.getElementById('memscale-report-data');
  // Every text the page shows, its charts' included: all but the data.
  const shown = [];
  const walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.parentElement.tagName.toLowerCase() !== 'script') shown.push(n.textContent);
  }
  let parsed = false;
  try { JSON.parse(data.textContent); parsed = true; } catch (e) {}
  return JSON.stringify({
    figures, scripts, parsed,
    images: document.querySelectorAll('img, iframe, object, embed, link[href]').length,
    handlers: [...document.querySelectorAll('*')].filter(
        e => [...e.attributes].some(a => a.name.startsWith('on'))).length,
    text: document.body.innerText,
    bidi: shown.some(t => /[\u200e\u200f\u202a-\u202e\u2066-\u2069]/.test(t)),
    title: document.title,
  });
})()
"""


class Browser:
    """Chromium with its DevTools protocol on a pair of pipes."""

    def __init__(self, chromium, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile,
                "--remote-debugging-pipe", "about:blank"]
        # Chromium's sandbox cannot start as root; elsewhere it stays on.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def descriptors():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=descriptors,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("Chromium did not answer in time")
            ready, _, _ = select.select([self.from_child], [], [], left)
            if ready:
                chunk = os.read(self.from_child, 1 << 16)
                if not chunk:
                    raise RuntimeError("Chromium closed its DevTools pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, deadline=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        deadline = deadline or time.monotonic() + TIMEOUT_SECONDS
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, deadline):
        while True:
            for event in self.events:
                if event.get("method") == method:
                    return
            self.events.append(self._read(deadline))

    def close(self):
        try:
            self.call("Browser.close", deadline=time.monotonic() + 10)
        except (RuntimeError, TimeoutError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def check_page(browser, path):
    """The faults of one page, as lines; none when it passes."""
    faults = []
    url = "file://" + os.path.abspath(path)
    deadline = time.monotonic() + TIMEOUT_SECONDS
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget",
                           {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Runtime", "Log", "Network", "Page"):
        browser.call(domain + ".enable", session=session)
    browser.events = []
    browser.call("Page.navigate", {"url": url}, session=session)
    browser.wait_for("Page.loadEventFired", deadline)
    probe = json.loads(browser.call("Runtime.evaluate", {"expression": PROBE,
                                                         "returnByValue": True},
                                    session=session)["result"]["value"])
    for event in browser.events:
        if event.get("sessionId") != session:
            continue
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning",
                                                                            "assert"):
            faults.append("console " + params["type"] + ": " + json.dumps(params.get("args")))
        elif method == "Runtime.exceptionThrown":
            faults.append("exception: " + json.dumps(params.get("exceptionDetails")))
        elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
            faults.append("console " + params["entry"]["level"] + ": " + params["entry"]["text"])
        elif method == "Network.requestWillBeSent" and params["request"]["url"] != url:
            faults.append("a request beyond the file: " + params["request"]["url"])
    if not probe["figures"]:
        faults.append("no chart at all")
    for k, figure in enumerate(probe["figures"], 1):
        if figure["svg"] and (figure["width"] <= 0 or figure["height"] <= 0):
            faults.append("chart %d has no size (%gx%g)" % (k, figure["width"], figure["height"]))
        if not figure["svg"] and not figure["none"].startswith("No chart: "):
            faults.append("chart %d has neither its SVG nor why not" % k)
    if not any(f["svg"] for f in probe["figures"]):
        faults.append("no chart is drawn")
    if probe["scripts"] != ["application/json#memscale-report-data"]:
        faults.append("scripts other than the data block: " + json.dumps(probe["scripts"]))
    if not probe["parsed"]:
        faults.append("the data block is no JSON")
    if probe["images"]:
        faults.append("%d elements that load something" % probe["images"])
    if probe["handlers"]:
        faults.append("%d elements with an event handler" % probe["handlers"])
    if probe["bidi"]:
        faults.append("a direction mark in the page's text (its charts' too) turns a name around")
    if not probe["title"].startswith("memscale-report: "):
        faults.append("title: " + probe["title"])
    for text in HOSTILE_TEXT.get(os.path.basename(path), []):
        if text not in probe["text"]:
            faults.append("does not show as text: " + text)
    browser.call("Target.closeTarget", {"targetId": target})
    return faults


def main(pages):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("browser_check: no chromium on PATH (Debian package chromium): not run")
        return 77
    failed = False
    with tempfile.TemporaryDirectory(prefix="memscale-browser-") as profile:
        browser = Browser(chromium, profile)
        try:
            for page in pages:
                faults = check_page(browser, page)
                print(("FAIL " if faults else "ok   ") + page)
                for fault in faults:
                    print("     " + fault)
                failed |= bool(faults)
        finally:
            browser.close()
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
