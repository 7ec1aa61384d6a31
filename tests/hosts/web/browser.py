"""The web page in headless Chromium, for its tests and measurements.

Serves a built page on a free port of 127.0.0.1, drives Chromium through
Selenium, reads the page's framebuffer (colour indexes), runs the native
headless host for the pictures the page must match, and reads and writes
indexed PNG files.
"""

import base64
import functools
import http.server
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def fail(reason):
    print(f"FAILED: {reason}")
    sys.exit(1)


# ---- Indexed PNG files ----


def read_png(path):
    """(width, height, colour type, rows of bytes) of an 8-bit PNG file."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is no PNG file")
    pos, idat, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 3, 6):
                raise ValueError(f"{path} is not an 8-bit indexed, RGB or RGBA PNG")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    step = {2: 3, 3: 1, 6: 4}[colour]
    stride = width * step
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - step] if x >= step else 0
            b, c = prev[x], prev[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        prev = row
    return width, height, colour, rows


def read_indexed_png(path):
    """(width, height, bytes of colour indexes) of an 8-bit indexed PNG."""
    width, height, colour, rows = read_png(path)
    if colour != 3:
        raise ValueError(f"{path} is not 8-bit indexed")
    return width, height, b"".join(rows)


def write_grey_png(path, width, height, pixels):
    """Colour indexes as grey levels (index * 17), to look at a mismatch."""
    raw = b"".join(b"\0" + bytes(v * 17 & 255 for v in pixels[y * width:(y + 1) * width]) for y in range(height))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---- The native headless host's pictures ----


def other_way():
    """The environment of a native run that goes the other way than the
    page: the plain way (TRESKO_PLAIN_WAY, pc/machine/machine.h) when the page, built
    with it set, takes the fast one, and the fast way when the page takes the
    plain one. Every picture the page is compared with is then also one of
    the two ways compared with the other."""
    env = dict(os.environ)
    env["TRESKO_PLAIN_WAY"] = "0" if env.get("TRESKO_PLAIN_WAY", "") not in ("", "0") else "1"
    return env


def headless_shots(binary, start_dir, events, work):
    """Runs the native shell headless in `start_dir` with `events`: event
    file lines, and "shot T NAME" for a picture at T; the other way than the
    page (other_way). Returns {NAME: picture}, with "last" for the screen the
    run leaves. Files go to `work`."""
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    lines, names = [], []
    for line in events:
        if line.startswith("shot "):
            at, name = line.split()[1:3]
            path = os.path.join(work, name + ".png")
            lines.append(f"at {at} shot {path}")
            names.append((name, path))
        else:
            lines.append(line)
    event_file = os.path.join(work, "events.txt")
    with open(event_file, "w") as out:
        out.write("\n".join(lines) + "\n")
    run = subprocess.run([binary, "--headless", "--events", event_file, "--max-time", "120",
                          "--screenshot", os.path.join(work, "last.png")],
                         cwd=start_dir, capture_output=True, text=True, timeout=120, env=other_way())
    names.append(("last", os.path.join(work, "last.png")))
    shots = {}
    for name, path in names:
        if not os.path.exists(path):
            fail(f"the headless run made no {name} picture (status {run.returncode}): {run.stderr}")
        shots[name] = read_indexed_png(path)
    return shots


def copy_start_dir(source_dir, work, name, bundled="demo"):
    start = os.path.join(work, name)
    shutil.copytree(os.path.join(source_dir, bundled), start)
    return start


# ---- Comparing pictures ----


def _status_bar_cell(picture, font):
    """The left edge of the first "|" of the status line (row 390, cells
    from x = 257), or None."""
    width, height, pixels = picture
    glyph = font[ord("|") * 8:ord("|") * 8 + 8]
    for cell in range(40):
        left = 257 + 8 * cell
        if left + 8 > width or height < 398:
            return None
        if all(((glyph[r] >> (7 - b)) & 1) == (pixels[(390 + r) * width + left + b] == 15)
               for r in range(8) for b in range(8)):
            return left
    return None


def differences(expected, actual, font):
    """Pixels that differ, leaving out the status line's pass-rate figure:
    the eight cells after its first bar (the figure depends on timing)."""
    ew, eh, ep = expected
    aw, ah, ap = actual
    if (ew, eh) != (aw, ah):
        return ew * eh
    skipped = set()
    bar = _status_bar_cell(expected, font)
    if bar is not None:
        skipped = {(x, y) for y in range(390, 398) for x in range(bar + 8, min(bar + 8 + 64, ew))}
    count = 0
    for i in range(ew * eh):
        if ep[i] != ap[i] and (i % ew, i // ew) not in skipped:
            count += 1
    return count


# ---- The page in Chromium ----


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                     ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass


class Page:
    """The built page served on 127.0.0.1 and opened in headless Chromium."""

    def __init__(self, page_dir, width=1300, height=950, program=True, phone=None, downloads=None, zoom=None):
        """`phone`: (width, height, device pixel ratio) of a touch screen, in
        Chromium's mobile emulation. `zoom`: the page zoomed by this factor
        in a window of `width` x `height` (its view that much smaller in CSS
        pixels, with that many device pixels to each). `downloads`: where
        downloads go."""
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError:
            skip("python3-selenium is not installed (tools/test --web installs it)")
        for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
            if not os.access(tool, os.X_OK):
                skip(f"{tool} is missing (.ci/run installs chromium and chromium-driver)")
        if program and not os.path.exists(os.path.join(page_dir, "tresko.wasm")):
            skip(f"no web build in {page_dir} (emscripten missing?)")
        handler = functools.partial(QuietHandler, directory=page_dir)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.profile = tempfile.mkdtemp(prefix="tresko-chromium.")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-first-run",
                    f"--window-size={width},{height}", f"--user-data-dir={self.profile}"):
            options.add_argument(arg)
        if phone:
            options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
                "width": phone[0], "height": phone[1], "pixelRatio": phone[2], "touch": True}})
        else:
            options.add_argument("--force-device-scale-factor=1")
        if downloads:
            options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                      "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
        try:
            self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        except Exception as error:  # no display libraries, a broken install
            self.server.shutdown()
            skip(f"Chromium does not start here: {str(error).splitlines()[0]}")
        self.driver.set_script_timeout(30)
        self.console = []
        if zoom:
            view = self.driver.execute_script("return [innerWidth, innerHeight]")
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": round(view[0] / zoom), "height": round(view[1] / zoom), "deviceScaleFactor": zoom,
                "mobile": False})

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.offline()
            shutil.rmtree(self.profile, ignore_errors=True)

    def offline(self):
        """Stops serving the page, as a network gone would."""
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def open(self):
        self.driver.get(self.url)

    def reload(self):
        """Reloads the page and starts the shell afresh, as the page offers
        to resume the session left running."""
        self.driver.refresh()
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            try:
                offered = self.js("return !document.getElementById('resume-offer').hidden")
                state = self.state()
            except Exception:  # the page is still loading
                time.sleep(0.1)
                continue
            if offered:
                self.driver.find_element("id", "afresh").click()
                return
            if "starting" in state or "running" in state or "ended" in state:
                return
            time.sleep(0.1)
        fail(f"after a reload the page says {self.state()!r}")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def state(self):
        return self.js("return document.getElementById('state').textContent")

    def framebuffer(self):
        f = self.js("return window.treskoFramebuffer && window.treskoFramebuffer()")
        if not f:
            return None
        return f["width"], f["height"], base64.b64decode(f["pixels"])

    def wait_for_picture(self, expected, font, timeout, what):
        """Waits until the framebuffer equals `expected` (the figure left out)."""
        deadline = time.monotonic() + timeout
        last, count = None, None
        while time.monotonic() < deadline:
            last = self.framebuffer()
            if last is not None:
                count = differences(expected, last, font)
                if count == 0:
                    return last
            time.sleep(0.1)
        return self._mismatch(expected, last, count, what)

    def _mismatch(self, expected, actual, count, what):
        keep = tempfile.mkdtemp(prefix="tresko-web-mismatch.")
        write_grey_png(os.path.join(keep, "expected.png"), *expected)
        if actual:
            write_grey_png(os.path.join(keep, "actual.png"), *actual)
        self.driver.save_screenshot(os.path.join(keep, "page.png"))
        fail(f"{what}: the screen never equalled the headless host's picture "
             f"({count} pixels differ; pictures in {keep}); page says: {self.state()!r}")

    def wait_for_state(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.state():
                return
            time.sleep(0.1)
        fail(f"the page never said {text!r}; it says {self.state()!r}")

    def console_problems(self):
        """The warnings and errors the browser's console has logged so far."""
        self.console += [e for e in self.driver.get_log("browser") if e["level"] in ("WARNING", "SEVERE")]
        return self.console

    def check_console(self, what):
        problems = self.console_problems()
        if problems:
            fail(f"{what}: the browser's console logged " + "; ".join(p["message"] for p in problems))

    def rect(self, element_id):
        return self.js(f"return document.getElementById('{element_id}').getBoundingClientRect().toJSON()")

    def frame_pixel(self, vx, vy):
        """The frame pixel the page takes a point of the view for."""
        box = self.picture_box()
        return (math.floor((vx - box[0]) * box[4] / box[2]), math.floor((vy - box[1]) * box[5] / box[3]))

    def picture_box(self):
        """Where the screen shows the picture, in CSS pixels of the view, and
        the picture's size: [left, top, width, height, picture width, height]."""
        return self.js("const b = window.treskoPictureBox();"
                       "return [b.left, b.top, b.width, b.height, b.pictureWidth, b.pictureHeight];")

    def touch(self, x, y, hold=0.05, to=None):
        """A finger on screen pixel (x, y), held `hold` seconds, or slid to
        pixel `to`. Returns the frame pixels the page took it for (where it
        went down, where it left)."""
        from selenium.webdriver.common.actions import interaction
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.pointer_input import PointerInput
        actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        start = self._screen_point(x, y)
        end = self._screen_point(*to) if to else start
        finger = actions.pointer_action.move_to_location(*start).pointer_down().pause(hold)
        if to:
            for k in range(1, 6):
                finger.move_to_location(round(start[0] + (end[0] - start[0]) * k / 5),
                                        round(start[1] + (end[1] - start[1]) * k / 5))
                finger.pause(0.05)
        finger.pointer_up()
        actions.perform()
        return self.frame_pixel(*start), self.frame_pixel(*end)

    def pinch(self, x, y, start, end):
        """Two fingers on either side of screen pixel (x, y), `start` CSS
        pixels apart, moved to `end` apart (the browser's own touch events).
        Returns the frame pixel the first finger went down on."""
        cx, cy = self._screen_point(x, y)
        points = lambda d: [{"x": cx - d / 2, "y": cy, "id": 0}, {"x": cx + d / 2, "y": cy, "id": 1}]
        first = self.frame_pixel(cx - start / 2, cy)
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": points(start)})
        for step in range(1, 9):
            time.sleep(0.03)
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": "touchMove", "touchPoints": points(start + (end - start) * step / 8)})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        return first

    def press(self, selector, hold=0.05, touch=False):
        """A finger (or the mouse's left button) on the element `selector`,
        held `hold` seconds."""
        from selenium.webdriver.common.actions import interaction
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.pointer_input import PointerInput
        box = self.js("return document.querySelector(arguments[0]).getBoundingClientRect().toJSON()", selector)
        kind = interaction.POINTER_TOUCH if touch else interaction.POINTER_MOUSE
        actions = ActionBuilder(self.driver, mouse=PointerInput(kind, "finger" if touch else "mouse"))
        actions.pointer_action.move_to_location(round(box["left"] + box["width"] / 2),
                                                round(box["top"] + box["height"] / 2))
        actions.pointer_action.pointer_down().pause(hold).pointer_up()
        actions.perform()

    def _screen_point(self, x, y):
        """A point of the view (whole CSS pixels, as pointer actions take
        them) that the page takes for screen pixel (x, y), where there is one."""
        box = self.picture_box()

        def axis(target, start, size, count):
            middle = round(start + (target + 0.5) * size / count - 0.5)
            for v in (middle, middle - 1, middle + 1):
                if math.floor((v - start) * count / size) == target:
                    return v
            return middle
        return axis(x, box[0], box[2], box[4]), axis(y, box[1], box[3], box[5])

    def answer(self, yes=True, timeout=10):
        """Answers the page's question, once it asks one; returns it."""
        from selenium.common.exceptions import NoAlertPresentException
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                alert = self.driver.switch_to.alert
                text = alert.text
                alert.accept() if yes else alert.dismiss()
                return text
            except NoAlertPresentException:
                time.sleep(0.1)
        fail(f"the page asked nothing; it says {self.said()!r}")

    def answers(self):
        """How many answers the page has given: a test takes this before it
        acts, and then waits for an answer after it."""
        return int(self.js("return document.body.dataset.answers || 0"))

    def said(self):
        """The page's answer to the last thing done ('' for none)."""
        return self.js("const a = document.querySelector('.answer.current'); return a ? a.textContent : ''")

    def wait_for_answer(self, text, after=0, timeout=10):
        """The page's answer, once one given after answer number `after`
        holds `text`."""
        deadline = time.monotonic() + timeout
        said = ""
        while time.monotonic() < deadline:
            count, said = self.js("const a = document.querySelector('.answer.current');"
                                  "return [Number(document.body.dataset.answers || 0), a ? a.textContent : ''];")
            if count > after and text in said:
                return said
            time.sleep(0.05)
        fail(f"the page never answered {text!r}; it says {said!r}")

    def click_screen(self, x, y, button="left", hold=0.3):
        """A real click (pointer actions) on screen pixel (x, y), held as a
        hand holds it: a press must last one pass of the main loop."""
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.mouse_button import MouseButton
        vx, vy = self._screen_point(x, y)
        actions = ActionBuilder(self.driver)
        code = MouseButton.LEFT if button == "left" else MouseButton.RIGHT
        actions.pointer_action.move_to_location(vx, vy).pointer_down(code).pause(hold).pointer_up(code)
        actions.perform()

    def move_pointer(self, x, y):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(*self._screen_point(x, y))
        actions.perform()

    def key(self, key):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.driver).send_keys(key).perform()
