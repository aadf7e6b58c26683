"""A small DevTools-protocol client for headless Chromium: start the browser, open a page,
read its console, take screenshots, send touches and keys, evaluate JavaScript."""

import base64
import json
import os
import re
import shutil
import subprocess
import time
import urllib.request

import websocket


class Browser:
    def __init__(self, profile, port=9222, width=1280, height=720):
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise RuntimeError("no chromium (scripts/setup-web-deps installs it)")
        self.proc = subprocess.Popen(
            [exe, "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             "--no-sandbox", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update",
             "--autoplay-policy=no-user-gesture-required",
             f"--window-size={width},{height}", f"--remote-debugging-port={port}",
             "--remote-debugging-address=127.0.0.1", f"--user-data-dir={profile}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.width, self.height = width, height
        deadline = time.time() + 30
        page = None
        while page is None:
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("chromium did not open its DevTools port")
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=2) as r:
                    pages = [t for t in json.load(r) if t.get("type") == "page"]
                page = pages[0] if pages else None
            except OSError:
                time.sleep(0.2)
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                              suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.console = []
        self.stamps = []  # when each console line was written, seconds since the epoch
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def close(self):
        try:
            self.ws.close()
        finally:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()

    def _handle(self, msg):
        if msg.get("method") == "Runtime.consoleAPICalled":
            parts = []
            for a in msg["params"]["args"]:
                parts.append(str(a.get("value", a.get("description", ""))))
            line = " ".join(parts)
            self.console.append(line)
            self.stamps.append(msg["params"].get("timestamp", time.time() * 1000) / 1000)
            if os.environ.get("WEB_TEST_VERBOSE"):
                print("  console:", line, flush=True)
        elif msg.get("method") == "Runtime.exceptionThrown":
            d = msg["params"]["exceptionDetails"]
            line = "exception: " + d.get("exception", {}).get("description", d.get("text", ""))
            self.console.append(line)
            self.stamps.append(time.time())
            print("  page", line, flush=True)
        else:
            self.events.append(msg)

    def send(self, method, params=None):
        self.next_id += 1
        mid = self.next_id
        self.ws.send(json.dumps({"id": mid, "method": method, "params": params or {}}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == mid:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self._handle(msg)

    def pump(self, seconds):
        """Reads events for a while (the page runs meanwhile)."""
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return
            self.ws.settimeout(left)
            try:
                self._handle(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                return
            finally:
                self.ws.settimeout(60)

    def wait_console(self, pattern, timeout, start=0):
        """The first console line from index `start` on that matches; None on time-out."""
        rx = re.compile(pattern)
        end = time.time() + timeout
        seen = start
        while True:
            for i in range(seen, len(self.console)):
                if rx.search(self.console[i]):
                    return self.console[i]
            seen = len(self.console)
            if time.time() > end:
                return None
            self.pump(min(0.25, max(0.01, end - time.time())))

    def stamp_of(self, pattern):
        """When the first console line matching `pattern` was written; None when none was."""
        rx = re.compile(pattern)
        for line, t in zip(self.console, self.stamps):
            if rx.search(line):
                return t
        return None

    def navigate(self, url):
        self.console.clear()
        self.stamps.clear()
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                           "awaitPromise": True})
        return r.get("result", {}).get("value")

    def screenshot(self, path):
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        with open(path, "wb") as f:
            f.write(data)
        return data

    def touch(self, kind, points):
        self.send("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in points]})

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": "left", "clickCount": 1})

    def on_new_document(self, source):
        """Runs `source` in every page loaded from now on; returns its id for forget()."""
        return self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})["identifier"]

    def forget(self, identifier):
        self.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": identifier})

    def key(self, kind, key, code, keycode):
        self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                             "windowsVirtualKeyCode": keycode})
