"""The browser build in headless Chromium, served on 127.0.0.1:
  menu      the page shows the main menu (its colours, the title's white, the 3D sky; no GL error)
  resize    turned to portrait, the canvas follows and the picture is still drawn
  autopilot level 1 driven by the autopilot ends with outcome=complete
  reload    the coins earned are still there after the page is loaded again
  touch     holding the on-screen gas pedal with an emulated finger moves the vehicle
  keys      and so does holding the up arrow
  multi-touch  the pedal and the right arrow held at once: the vehicle drives and turns
Also prints the benchmarks: load to first menu frame, download size, level 14's frame time.
Usage: web_test.py SITE_URL PROFILE_DIR [DESKTOP_BINARY]"""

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
    def __init__(self, site, profile):
        self.site, self.profile = site.rstrip("/"), profile
        self.passed, self.failed = 0, 0
        self.b = cdp.Browser(profile, port=int(os.environ.get("WEB_TEST_DEVTOOLS_PORT", "9222")),
                             width=W, height=H)
        self.shots = os.environ.get("WEB_TEST_SHOTS", "build/web-test")
        os.makedirs(self.shots, exist_ok=True)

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

    def bench_frame(self, desktop):
        self.open("?level=14&autopilot=1&seed=1")
        if not self.b.wait_console(r"autopilot: route", 90):
            print("bench: level 14 did not start in the browser", flush=True)
            return
        self.b.pump(5.0)
        web_ms = self.b.evaluate("Module._ts_web_frame_ms()")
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
    for name in ("tightspot.wasm", "tightspot.data", "tightspot.js", "index.html"):
        with open(os.path.join(site_dir, name), "rb") as f:
            total += len(gzip.compress(f.read(), 9))
    return total


def main():
    site, profile = sys.argv[1], sys.argv[2]
    desktop = sys.argv[3] if len(sys.argv) > 3 else ""
    site_dir = os.environ.get("WEB_TEST_SITE_DIR")
    if site_dir:
        print(f"bench: download {download_size(site_dir) / 1e6:.2f} MB gzip-compressed "
              f"(wasm, data, js, page; goal 12 MB)", flush=True)
    run = Run(site, profile)
    try:
        run.menu()
        run.autopilot_and_reload()
        run.touch()
        if os.environ.get("WEB_TEST_BENCH", "1") != "0":
            run.bench_frame(desktop)
    finally:
        run.b.close()
    print(f"web-test: {run.passed} passed, {run.failed} failed", flush=True)
    return 1 if run.failed else 0


if __name__ == "__main__":
    sys.exit(main())
