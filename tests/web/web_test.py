"""The browser build in headless Chromium, served on 127.0.0.1:
  menu      the page shows the main menu (its colours, the title's white, the 3D sky; no GL error)
  resize    turned to portrait, the canvas follows and the picture is still drawn
  autopilot level 1 driven by the autopilot ends with outcome=complete
  reload    the coins earned are still there after the page is loaded again
  touch     holding the on-screen gas pedal with an emulated finger moves the vehicle
  keys      and so does holding the up arrow
  multi-touch  the pedal and the right arrow held at once: the vehicle drives and turns
  gamepad   a game pad (the page's Gamepad API answering with a pad whose right trigger is
            held) drives the vehicle
  audio     audio held by the browser starts at the first key
  fullscreen  the page's fullscreen button asks the browser for fullscreen
  remote-config  a remote-config address whose server takes seconds to answer: the frames keep
            coming meanwhile and its values arrive
  analytics  the events reach a collector on 127.0.0.1 in a batch, frames going on meanwhile
  route-hint  "show me the way" on level 14: planned without holding up a frame
  settings  a setting changed in the options screen is still there after a reload
Also prints the benchmarks (bench/web runs them on their own): load to first menu frame,
download size, level 14's frame time.
The page and the test's own addresses (/test/...: scripts, a slow remote-config server, an
analytics collector) are served from one server on 127.0.0.1.
Usage: web_test.py SITE_DIR PROFILE_DIR [DESKTOP_BINARY]"""

import functools
import http.server
import threading

import gzip
import json
import os
import re
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
import cdp  # noqa: E402

W, H = 1280, 720
# A job on the page's thread holds up the frame for all of its time; with the page going on, the
# longest wait between two frames is a small part of it.
MAX_GAP_SHARE = 0.6
CONFIG_STALL_S = 3.0
HOLD_S = 5.0
COLLECT_STALL_S = 3.0

# Every frame's time (epoch ms) from the page's start: a request or a search on the page's
# thread shows as a gap between two of them.
FRAME_CLOCK = """
window.__frames = [];
(function tick() {
  window.__frames.push(performance.timeOrigin + performance.now());
  if (window.__frames.length > 30000) window.__frames.splice(0, 15000);
  requestAnimationFrame(tick);
})();
"""

# A standard-mapping pad plugged in from the start; the test presses its buttons through
# window.__testPad.
FAKE_PAD = """
(function () {
  const buttons = [];
  for (let i = 0; i < 17; i++) buttons.push({pressed: false, touched: false, value: 0});
  const pad = window.__testPad = {id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
               axes: [0, 0, 0, 0], buttons: buttons, timestamp: 0};
  navigator.getGamepads = function () { pad.timestamp = performance.now(); return [pad, null, null, null]; };
  window.addEventListener('load', function () {
    const e = new Event('gamepadconnected');
    e.gamepad = pad;
    window.dispatchEvent(e);
  });
})();
"""


class Fixtures:
    """The test's own addresses beside the site: script files, a remote-config source that
    takes CONFIG_STALL_S to answer, and a collector of analytics batches."""

    def __init__(self):
        self.files = {}
        self.lock = threading.Lock()
        # The slow answers start their wait once the test lets them (a level's first frames
        # take seconds in this browser on their own, whatever the network does), or HOLD_S
        # after the request came: the game gives up on a request after 10 s.
        self.release = threading.Event()
        self.release.set()
        self.config_asked = self.config_released = self.config_answered = None
        self.batches = []  # (released, answered, body)


def serve(site_dir, fixtures):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body, kind="text/plain"):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            path = self.path.split("?")[0]
            if path == "/test/slow-config":
                with fixtures.lock:
                    fixtures.config_asked = time.time()
                fixtures.release.wait(HOLD_S)
                with fixtures.lock:
                    fixtures.config_released = time.time()
                time.sleep(CONFIG_STALL_S)
                self.answer(200, json.dumps({"AdsPriority": 2, "mainMenuAds": False}),
                            "application/json")
                with fixtures.lock:
                    fixtures.config_answered = time.time()
            elif path.startswith("/test/"):
                body = fixtures.files.get(path[len("/test/"):])
                self.answer(200 if body is not None else 404, body or "no such fixture")
            else:
                super().do_GET()

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
            if self.path.split("?")[0] != "/test/collect":
                return self.answer(404, "")
            fixtures.release.wait(HOLD_S)
            received = time.time()
            time.sleep(COLLECT_STALL_S)
            self.answer(200, "")
            with fixtures.lock:
                fixtures.batches.append((received, time.time(), body))

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=site_dir))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def decode_png(data):
    """RGBA rows of an 8-bit RGB/RGBA PNG (what Chromium writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            channels = {2: 3, 6: 4}[body[9]]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    i = 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def share_near(png, rgb, tol=40, step=4):
    """Share of sampled pixels within `tol` of the colour."""
    w, h, ch, rows = decode_png(png)
    hit = total = 0
    for y in range(0, h, step):
        row = rows[y]
        for x in range(0, w, step):
            r, g, b = row[x * ch], row[x * ch + 1], row[x * ch + 2]
            total += 1
            if abs(r - rgb[0]) <= tol and abs(g - rgb[1]) <= tol and abs(b - rgb[2]) <= tol:
                hit += 1
    return hit / max(total, 1)


class Run:
    def __init__(self, site, profile, fixtures):
        self.site, self.profile, self.fixtures = site.rstrip("/"), profile, fixtures
        self.passed, self.failed = 0, 0
        self.b = cdp.Browser(profile, port=int(os.environ.get("WEB_TEST_DEVTOOLS_PORT", "9222")),
                             width=W, height=H)
        self.shots = os.environ.get("WEB_TEST_SHOTS", "build/web-test")
        os.makedirs(self.shots, exist_ok=True)
        self.b.on_new_document(FRAME_CLOCK)

    def check(self, name, ok, detail=""):
        print(f"[{'  OK  ' if ok else ' FAIL '}] {name}" + (f": {detail}" if detail else ""),
              flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            tail = "\n    ".join(self.b.console[-15:])
            print(f"    last console lines:\n    {tail}", flush=True)
        return ok

    def open(self, query=""):
        self.b.navigate(f"{self.site}/{query}")

    def menu(self):
        t0 = time.time()
        self.open("?seed=1")
        first = self.b.wait_console(r"scene loaded: Splash", 60)
        first_s = time.time() - t0
        line = self.b.wait_console(r"scene loaded: Main Menu", 60)
        load_s = time.time() - t0
        self.b.pump(1.5)  # the menu's first frames, its banner loaded
        png = self.b.screenshot(os.path.join(self.shots, "menu.png"))
        # The menu: the green play button, the blue store button, the title's white letters.
        # Behind them the showroom's 3D picture: its sky. And no GL call may have failed.
        green = share_near(png, (60, 180, 100))
        blue = share_near(png, (70, 140, 235))
        white = share_near(png, (255, 255, 255), tol=12)
        sky = share_near(png, (140, 190, 235), tol=30)
        gl = self.b.evaluate("GLctx.getError()")
        ok = line is not None and green > 0.01 and blue > 0.01 and white > 0.005 and sky > 0.02
        self.check("menu", ok and gl == 0, f"green {green:.3f}, blue {blue:.3f}, white "
                   f"{white:.3f}, sky {sky:.3f}, GL error {gl}")
        # Turned to portrait: the canvas follows and the picture is still drawn.
        self.b.send("Emulation.setDeviceMetricsOverride",
                    {"width": 480, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        self.b.pump(1.5)
        size = self.b.evaluate("Module.canvas.width + 'x' + Module.canvas.height")
        png = self.b.screenshot(os.path.join(self.shots, "menu-portrait.png"))
        sky = share_near(png, (140, 190, 235), tol=30)
        gl = self.b.evaluate("GLctx.getError()")
        self.check("resize", size == "480x800" and sky > 0.02 and gl == 0,
                   f"canvas {size}, sky {sky:.3f}, GL error {gl}")
        self.b.send("Emulation.setDeviceMetricsOverride",
                    {"width": W, "height": H, "deviceScaleFactor": 1, "mobile": False})
        print(f"bench: web page load to the first frame (splash) {first_s:.2f} s, to the menu "
              f"{load_s:.2f} s (the splash shows for 3 s by design; goal 3 s)", flush=True)

    def coins(self):
        """The stored coins, read with the page's own dump of the saved game."""
        self.open("?frames=3&dump-prefs=1")
        self.b.wait_console(r"tightspot: exit", 60)
        for line in self.b.console:
            for part in line.splitlines():
                try:
                    row = json.loads(part)
                except ValueError:
                    continue
                if isinstance(row, dict) and row.get("key") == "playerCoins":
                    return int(float(row.get("value")))
        return None

    def autopilot_and_reload(self):
        before = self.coins()
        self.open("?level=1&autopilot=1&seed=1")
        line = self.b.wait_console(r"outcome=", 180)
        self.check("autopilot", line is not None and "outcome=complete" in line, line or "no outcome")
        # The game writes its saved game back in the background; wait for that to finish.
        self.b.wait_console(r"tightspot: exit", 30)
        self.b.evaluate("Module.tsFlush()")
        after = self.coins()
        self.check("reload", before is not None and after is not None and after > before,
                   f"coins {before} before the level, {after} after a reload")

    def touch(self):
        # No ads: a banner moves the on-screen controls up when it arrives.
        self.open("?level=1&seed=1&ads=none")
        if not self.b.wait_console(r"scene loaded: (?!Main Menu|Splash)", 60):
            return self.check("touch", False, "no level")
        self.b.pump(2.0)
        where = "UTF8ToString(Module._ts_web_player_position())"
        start = self.b.evaluate(where)
        # The gas pedal sits at the bottom right: 190x290 canvas units, 60 and 48 from the
        # edges, in 1920x1080 units scaled to the page's height.
        s = H / 1080
        pedal = (W - (60 + 95) * s, H - (48 + 145) * s)
        self.b.touch("touchStart", [(0, pedal)])
        for _ in range(12):
            self.b.pump(0.1)
            self.b.touch("touchMove", [(0, pedal)])
        self.b.screenshot(os.path.join(self.shots, "touch.png"))
        self.b.touch("touchEnd", [])
        self.b.pump(0.3)
        end = self.b.evaluate(where)
        moved = distance(start, end)
        self.check("touch", moved > 0.5, f"the vehicle moved {moved:.2f} m ({start} -> {end})")
        # The keyboard drives too: hold the up arrow.
        start = end
        self.b.key("rawKeyDown", "ArrowUp", "ArrowUp", 38)
        for _ in range(10):
            self.b.pump(0.1)
        self.b.key("keyUp", "ArrowUp", "ArrowUp", 38)
        end = self.b.evaluate(where)
        self.check("keys", distance(start, end) > 0.5,
                   f"the vehicle moved {distance(start, end):.2f} m ({start} -> {end})")
        # Two fingers at once: the gas pedal and the right arrow (210 units round, 310 from the
        # left edge and 60 from the bottom): the vehicle drives and turns.
        start = end
        right = ((310 + 105) * s, H - (60 + 105) * s)
        self.b.touch("touchStart", [(0, pedal), (1, right)])
        for _ in range(12):
            self.b.pump(0.1)
            self.b.touch("touchMove", [(0, pedal), (1, right)])
        self.b.touch("touchEnd", [])
        end = self.b.evaluate(where)
        try:
            sideways = abs(float(end.split()[0]) - float(start.split()[0]))
        except (AttributeError, ValueError, IndexError):
            sideways = 0.0
        self.check("multi-touch", distance(start, end) > 0.5 and sideways > 0.2,
                   f"the vehicle moved {distance(start, end):.2f} m, {sideways:.2f} m sideways "
                   f"({start} -> {end})")

    def wait_frames_flowing(self, timeout):
        """Until the page has drawn a dozen frames in a row, each within half a second of the last (or
        `timeout` seconds have gone)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.b.pump(0.5)
            frames = self.b.evaluate("window.__frames.slice(-13)") or []
            t = [x / 1000 for x in frames]
            if len(t) == 13 and max(b - a for a, b in zip(t, t[1:])) < 0.5 and \
                    time.time() - t[-1] < 1.0:
                return True
        return False

    def longest_gap(self, start, end):
        """The longest wait between two frames that overlaps [start, end] (seconds)."""
        frames = self.b.evaluate("window.__frames") or []
        t = [f / 1000 for f in frames]
        gaps = [b - a for a, b in zip(t, t[1:]) if b >= start and a <= end]
        return max(gaps) if gaps else None

    def gap_check(self, name, start, end, what, ok=True):
        """Frames kept coming from `start` to `end`: had the job held up the page, one wait
        between frames would last about as long as the job."""
        if start is None or end is None:
            return self.check(name, False, f"{what}: never seen")
        gap = self.longest_gap(start, end)
        # A job on the page's thread runs between two frames: none are drawn while it runs.
        drawn = sum(1 for f in self.b.evaluate("window.__frames") or [] if start < f / 1000 < end)
        flowing = gap is not None and (gap < MAX_GAP_SHARE * (end - start) or gap < 0.5)
        return self.check(name, ok and flowing and drawn >= 2,
                          f"{what} took {end - start:.2f} s, {drawn} frames drawn meanwhile, the "
                          f"longest wait between two {gap if gap is None else round(gap, 3)} s")

    def settings_file(self):
        """The saved settings as the page's files have them (a run that has stopped)."""
        self.open("?frames=3")
        self.b.wait_console(r"tightspot: exit", 60)
        text = self.b.evaluate(
            "(() => { try { return FS.readFile(Module.tsSettingsPath(), {encoding: 'utf8'}); }"
            " catch (e) { return ''; } })()")
        try:
            return json.loads(text) if text else {}
        except ValueError:
            return None

    def write_settings(self, values):
        self.b.evaluate(f"FS.writeFile(Module.tsSettingsPath(), {json.dumps(json.dumps(values))}); "
                        "Module.tsFlush()")

    def background_jobs(self):
        """The three jobs that must not hold up a frame, in one level: a remote-config server
        that takes seconds, the analytics upload to a slow collector, and the route hint's
        planning on level 14."""
        saved = self.settings_file() or {}
        saved["analyticsUploadUrl"] = f"{self.site}/test/collect"
        self.write_settings(saved)
        # Two events a run before this one could not send: the next start uploads them.
        waiting = "".join(json.dumps({"time": "2026-12-26T01:00:00.000Z", "name": n}) + "\n"
                          for n in ("web_test_one", "web_test_two"))
        self.b.evaluate("FS.mkdirTree('/home/web_user/.local/share/tightspot'); FS.writeFile("
                        "'/home/web_user/.local/share/tightspot/analytics.jsonl.pending', "
                        f"{json.dumps(waiting)}); Module.tsFlush()")
        self.fixtures.files["route.txt"] = "3 click pausePanel\n3.5 click showRoute\n"
        config = f"{self.site}/test/slow-config"
        f = self.fixtures
        f.release.clear()
        try:
            self.open(f"?level=14&seed=1&ads=none&remote-config={config}&script=/test/route.txt")
            self.b.wait_console(r"scene loaded: (?!Main Menu|Splash)", 60)
            self.wait_frames_flowing(10)
        finally:
            f.release.set()
        fetched = self.b.wait_console(r"Fetched Successfully", 60)
        self.gap_check("remote-config", f.config_released, f.config_answered,
                       "the remote-config server's answer")
        if not fetched:
            self.check("remote-config values", False, "no \"Fetched Successfully\" line")
        planned = self.b.wait_console(r"Route hint: (a route|no route)", 90)
        self.gap_check("route-hint", self.b.stamp_of(r"Route hint: planning"),
                       self.b.stamp_of(r"Route hint: (a route|no route)"),
                       f"planning ({planned or 'no answer'})")
        deadline = time.time() + 30
        while not f.batches and time.time() < deadline:
            self.b.pump(0.25)
        self.b.pump(0.3)
        if f.batches:
            received, answered, body = f.batches[0]
            names = [json.loads(line).get("name") for line in body.splitlines() if line]
            self.gap_check("analytics", received, answered,
                           f"the collector's answer to a batch of {names}",
                           names == ["web_test_one", "web_test_two"])
        else:
            self.check("analytics", False, "no batch reached the collector")

    def settings_kept(self):
        """A setting changed on the options screen is still there after a reload."""
        before = self.settings_file() or {}
        fov = int(before.get("fieldOfView", 60))
        self.fixtures.files["settings.txt"] = (
            "1 click settingsPanel\n1.5 click displayButton\n2 click option_fieldOfView\n")
        self.open("?scene=Main%20Menu&ads=none&script=/test/settings.txt")
        self.b.wait_console(r"scene loaded: Main Menu", 60)
        self.b.pump(3.0)
        self.b.evaluate("Module.tsFlush()")
        after = self.settings_file() or {}
        self.check("settings", after.get("fieldOfView") not in (None, fov),
                   f"field of view {fov} before, {after.get('fieldOfView')} after a reload")

    def gamepad(self):
        pad = self.b.on_new_document(FAKE_PAD)
        try:
            self.open("?level=1&seed=1&ads=none")
            connected = self.b.wait_console(r"game controller connected", 60)
            self.b.wait_console(r"scene loaded: (?!Main Menu|Splash)", 60)
            where = "UTF8ToString(Module._ts_web_player_position())"
            self.b.pump(1.0)
            start = self.b.evaluate(where)
            # The right trigger (button 7 of the standard layout) held down: the gas.
            self.b.evaluate("window.__testPad.buttons[7] = {pressed: true, touched: true, value: 1}")
            end = start
            deadline = time.time() + 6
            while distance(start, end) <= 0.5 and time.time() < deadline:
                self.b.pump(0.5)
                end = self.b.evaluate(where)
            self.b.evaluate("window.__testPad.buttons[7] = {pressed: false, touched: false, value: 0}")
            self.check("gamepad", connected is not None and distance(start, end) > 0.5,
                       f"{connected or 'no pad connected'}; the vehicle moved "
                       f"{distance(start, end):.2f} m")
        finally:
            self.b.forget(pad)

    def audio_and_fullscreen(self):
        """Audio held until the first key, and the fullscreen button."""
        self.open("?scene=Main%20Menu&ads=none")
        self.b.wait_console(r"scene loaded: Main Menu", 60)
        self.b.pump(0.5)
        # This browser lets pages play at once: hold the audio as a browser would until then.
        held = self.b.evaluate("(async () => { const c = Module.SDL2 && Module.SDL2.audioContext;"
                               " if (!c) return 'no audio'; await c.suspend(); return c.state; })()")
        self.b.key("rawKeyDown", "Shift", "ShiftLeft", 16)
        self.b.key("keyUp", "Shift", "ShiftLeft", 16)
        self.b.pump(0.5)
        state = self.b.evaluate("Module.SDL2.audioContext.state")
        self.check("audio", held == "suspended" and state == "running",
                   f"{held} before the key, {state} after")
        self.b.evaluate("window.__asked = 0; const r = Element.prototype.requestFullscreen;"
                        "Element.prototype.requestFullscreen = function () { window.__asked++;"
                        " return r.apply(this, arguments); };")
        box = self.b.evaluate("(() => { const b = document.getElementById('fullscreen');"
                              " if (b.classList.contains('hidden')) return null;"
                              " const r = b.getBoundingClientRect();"
                              " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        if box is None:
            return self.check("fullscreen", False, "the button is hidden")
        self.b.click(box[0], box[1])
        self.b.pump(0.5)
        asked = self.b.evaluate("window.__asked")
        full = self.b.evaluate("!!document.fullscreenElement")
        self.check("fullscreen", asked == 1, f"asked {asked} time(s), fullscreen now {full}")
        if full:
            self.b.evaluate("document.exitFullscreen()")

    def level_frame_ms(self):
        """Level 14's median frame in the browser (the autopilot driving); None when it did
        not start."""
        self.open("?level=14&autopilot=1&seed=1")
        if not self.b.wait_console(r"autopilot: route", 90):
            return None
        self.b.pump(5.0)
        return self.b.evaluate("Module._ts_web_frame_ms()")

    def bench_frame(self, desktop):
        web_ms = self.level_frame_ms()
        if web_ms is None:
            print("bench: level 14 did not start in the browser", flush=True)
            return
        line = f"bench: level 14 frame, web {web_ms:.2f} ms (median of the last 240 frames)"
        if desktop and os.path.exists(desktop):
            ms = desktop_frame_ms(desktop)
            if ms:
                line += f", desktop {ms:.2f} ms, ratio {web_ms / ms:.2f} (goal 2.0)"
        print(line, flush=True)


def distance(a, b):
    """Ground distance between two "x y z" positions; 0 when either is missing."""
    try:
        p = [float(v) for v in a.split()]
        q = [float(v) for v in b.split()]
        return ((p[0] - q[0]) ** 2 + (p[2] - q[2]) ** 2) ** 0.5
    except (AttributeError, ValueError, IndexError):
        return 0.0


def desktop_frame_ms(binary):
    """The desktop build's frame on the same level: the time of 600 frames less that of 60."""
    def run(frames):
        t0 = time.time()
        subprocess.run([binary, "--offscreen", "--level", "14", "--autopilot", "--seed", "1",
                        "--frames", str(frames), "--data-dir", os.path.join(
                            os.environ.get("TMPDIR", "/tmp"), f"ts-web-bench-{os.getpid()}")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        return time.time() - t0
    try:
        return (run(600) - run(60)) / 540 * 1000
    except (OSError, subprocess.SubprocessError):
        return None


def download_size(site_dir):
    total = 0
    for name in ("tightspot.wasm", "tightspot.data", "tightspot.js", "index.html",
                 "tightspot_planner.wasm", "tightspot_planner.data", "tightspot_planner.js"):
        with open(os.path.join(site_dir, name), "rb") as f:
            total += len(gzip.compress(f.read(), 9))
    return total


def main():
    site_dir, profile = sys.argv[1], sys.argv[2]
    desktop = sys.argv[3] if len(sys.argv) > 3 else ""
    print(f"bench: download {download_size(site_dir) / 1e6:.2f} MB gzip-compressed "
          f"(wasm, data, js, page, planner; goal 12 MB)", flush=True)
    fixtures = Fixtures()
    server = serve(site_dir, fixtures)
    run = Run(f"http://127.0.0.1:{server.server_address[1]}", profile, fixtures)
    try:
        run.menu()
        run.autopilot_and_reload()
        run.touch()
        run.gamepad()
        run.audio_and_fullscreen()
        run.background_jobs()
        run.settings_kept()
        if os.environ.get("WEB_TEST_BENCH", "1") != "0":
            run.bench_frame(desktop)
    finally:
        run.b.close()
        server.shutdown()
    print(f"web-test: {run.passed} passed, {run.failed} failed", flush=True)
    return 1 if run.failed else 0


if __name__ == "__main__":
    sys.exit(main())
