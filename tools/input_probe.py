"""The measurements of tools/measure-input: tresko in a real window under
Xvfb, input sent through XTEST, and what answers it read with the real
clock. Run by tools/measure-input, which starts Xvfb:
  input_probe.py SOURCE_DIR WORK_DIR ROUNDS "PART ..." NAME=BINARY ...
with PAGES="NAME=PAGE_DIR;..." for the pages of the same names.
"""
import ctypes
import ctypes.util
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import threading
import time

here, work, rounds, parts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split()
programs = [p.split("=", 1) for p in sys.argv[5:]]
# The pages measured beside the programs: NAME=PAGE_DIR in PAGES, ";" apart.
page_dirs = dict(p.split("=", 1) for p in os.environ.get("PAGES", "").split(";") if p)


# ---- X through ctypes: the client library, XTEST ----

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
for name, args in [("XFlush", [ctypes.c_void_p]), ("XSync", [ctypes.c_void_p, ctypes.c_int]),
                   ("XPending", [ctypes.c_void_p]), ("XConnectionNumber", [ctypes.c_void_p]),
                   ("XSelectInput", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]),
                   ("XNextEvent", [ctypes.c_void_p, ctypes.c_void_p]),
                   ("XCloseDisplay", [ctypes.c_void_p])]:
    getattr(x11, name).argtypes = args
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

KEY_PRESS, KEY_RELEASE = 2, 3
KEY_PRESS_MASK, KEY_RELEASE_MASK = 1, 2

xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
DAMAGE_RAW_RECTANGLES = 0


class Display:
    def __init__(self):
        self.d = x11.XOpenDisplay(None)
        if not self.d:
            sys.exit("input_probe: cannot open the display")

    def key(self, name, down):
        code = x11.XKeysymToKeycode(self.d, x11.XStringToKeysym(name.encode()))
        xtst.XTestFakeKeyEvent(self.d, code, 1 if down else 0, 0)
        x11.XFlush(self.d)

    def move(self, x, y):  # screen pixels
        xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        x11.XFlush(self.d)

    def button(self, number, down):
        xtst.XTestFakeButtonEvent(self.d, number, 1 if down else 0, 0)
        x11.XFlush(self.d)


class Damage:
    """The window's damage, rectangle by rectangle as the X server reports
    each drawing into it (XDamage), on a connection of its own."""

    def __init__(self, window):
        self.d = x11.XOpenDisplay(None)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(self.d, ctypes.byref(base), ctypes.byref(error)):
            sys.exit("input_probe: the X server has no DAMAGE extension")
        self.notify = base.value  # XDamageNotify
        self.damage = xdamage.XDamageCreate(self.d, window, DAMAGE_RAW_RECTANGLES)
        x11.XSync(self.d, 0)
        self.fd = x11.XConnectionNumber(self.d)
        self.event = (ctypes.c_long * 24)()

    def close(self):
        xdamage.XDamageDestroy(self.d, self.damage)
        x11.XCloseDisplay(self.d)

    def rectangles(self):
        """The rectangles reported so far, (real time, x0, y0, x1, y1) each."""
        out = []
        while x11.XPending(self.d):
            x11.XNextEvent(self.d, ctypes.byref(self.event))
            stamp = time.monotonic()
            if ctypes.cast(self.event, ctypes.POINTER(ctypes.c_int))[0] != self.notify:
                continue
            x, y, w, h = struct.unpack_from("hhHH", bytes(self.event), 64)  # XDamageNotifyEvent.area
            out.append((stamp, x, y, x + w, y + h))
        return out

    def drain(self):
        self.rectangles()

    def first_in(self, box, since, seconds=1.0):
        """The real time of the first damage meeting `box` (x0, y0, x1, y1)
        after `since`, waiting up to `seconds`; None when none came."""
        end = since + seconds
        while True:
            for stamp, x0, y0, x1, y1 in self.rectangles():
                if x0 < box[2] and box[0] < x1 and y0 < box[3] and box[1] < y1:
                    return stamp
            left = end - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)


def window_of(title_start, seconds=20):
    """The id of the first window whose name starts with the text."""
    for _ in range(int(seconds * 10)):
        out = subprocess.run(["xdotool", "search", "--name", "^" + title_start], capture_output=True, text=True)
        ids = out.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.1)
    sys.exit("input_probe: no window " + title_start)


def window_origin(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in out.stdout.split())
    return int(values["X"]), int(values["Y"])


class KeyListener(threading.Thread):
    """A second client that hears the window's key events with the X
    server's own times (milliseconds)."""

    def __init__(self, window):
        super().__init__(daemon=True)
        self.d = x11.XOpenDisplay(None)
        x11.XSelectInput(self.d, window, KEY_PRESS_MASK | KEY_RELEASE_MASK)
        x11.XSync(self.d, 0)
        self.events = []  # (press?, server ms)
        self.start()

    def run(self):
        event = (ctypes.c_long * 24)()
        while True:
            x11.XNextEvent(self.d, ctypes.byref(event))
            kind = ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0]
            if kind in (KEY_PRESS, KEY_RELEASE):
                self.events.append((kind == KEY_PRESS, event[7]))  # XKeyEvent.time


# ---- The shell, with its trace and recording read as they are written ----

class Lines(threading.Thread):
    """Reads a pipe line by line, each stamped with the real clock."""

    def __init__(self, path):
        super().__init__(daemon=True)
        os.mkfifo(path)
        self.path = path
        self.lines = []  # (real seconds, machine seconds, what)
        self.start()

    def run(self):
        with open(self.path, errors="replace") as pipe:
            for line in pipe:
                stamp = time.monotonic()
                if line.startswith("at "):  # a recording's line: at T WHAT
                    _, t, what = line.rstrip("\n").split(" ", 2)
                else:  # a trace's: T WHAT
                    t, _, what = line.rstrip("\n").partition(" ")
                try:
                    self.lines.append((stamp, float(t), what))
                except ValueError:
                    pass

    def wait_for(self, what, after=0, seconds=60):
        """The first line whose WHAT ends with `what`, past the first `after` lines."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for i, line in enumerate(self.lines[after:]):
                if line[2].endswith(what):
                    return after + i, line
            time.sleep(0.002)
        sys.exit(f"input_probe: the shell never traced '{what}'; it traced: " +
                 "; ".join(line[2] for line in self.lines[-8:]))


class Shell:
    def __init__(self, binary, boot, record=False):
        self.start_dir = os.path.join(work, "start")
        shutil.rmtree(self.start_dir, ignore_errors=True)
        shutil.copytree(os.path.join(here, "demo"), self.start_dir)
        with open(os.path.join(self.start_dir, "desk", "boot.txt"), "w") as f:
            f.write(boot)
        for name in ("trace", "record"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                os.unlink(path)
        self.trace = Lines(os.path.join(work, "trace"))
        args = [binary, "--trace", os.path.join(work, "trace")]
        self.record = None
        if record:
            self.record = Lines(os.path.join(work, "record"))
            args += ["--record", os.path.join(work, "record")]
        self.process = subprocess.Popen(args, cwd=self.start_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = window_of("tresko - start")
        self.x, self.y = window_origin(self.window)

    def end(self, display):
        for _ in range(40):
            if self.process.poll() is not None:
                break
            display.key("Escape", True)
            display.key("Escape", False)
            time.sleep(0.5)
        self.process.wait()


# ---- The measurements ----

def measure_rest(binary, display, how):
    """Seconds the beep after a 30-second sleep comes late, with input `how`
    (shift, move or click) 20 s into it."""
    shell = Shell(binary, "newwin 0 100 80 sleeper\nbeep\nsleep 30\nbeep\nsleep 1000\n")
    display.move(shell.x + 600, shell.y + 400)  # the window gets the keys
    i, (real1, machine1, _) = shell.trace.wait_for("beep")
    time.sleep(max(0.0, real1 + 20 - time.monotonic()))
    if how == "shift":
        display.key("Shift_L", True)
        display.key("Shift_L", False)
    elif how == "move":
        display.move(shell.x + 500, shell.y + 300)
    else:  # on the sleeper's window, which stays in front: a beep
        display.move(shell.x + 250, shell.y + 200)
        display.button(1, True)
        display.button(1, False)
        i, _ = shell.trace.wait_for("beep", i + 1)
    _, (real2, machine2, _) = shell.trace.wait_for("beep", i + 1)
    shell.end(display)
    return (real2 - real1) - (machine2 - machine1)


def shape(times):
    """A held key's (first repeat's delay, median interval, presses)."""
    if len(times) < 3:
        return float("nan"), float("nan"), len(times)
    gaps = [b - a for a, b in zip(times[1:], times[2:])]
    return times[1] - times[0], statistics.median(gaps), len(times)


def measure_repeat(binary, display):
    """A key held over the idle desktop: (first repeat's delay, median interval)
    in the machine's recording and by the X server, milliseconds."""
    shell = Shell(binary, "rem idle\n", record=True)
    display.move(shell.x + 600, shell.y + 400)
    listener = KeyListener(shell.window)
    shell.trace.wait_for("DIRLIST.TXT")
    time.sleep(3)  # the machine rests
    display.key("a", True)
    time.sleep(2)
    display.key("a", False)
    time.sleep(0.5)
    machine = [t * 1000 for _, t, what in shell.record.lines if what == "key a"]
    server = [t for press, t in listener.events if press]
    shell.end(display)

    return shape(machine), shape(server)


# ---- Input to picture: the first damage of the window where the answer shows ----

class Reference:
    """tools/redraw-on-event.cpp's window: it draws all of itself anew on
    every press, key and move."""

    def __init__(self):
        path = os.path.join(here, "build", "release", "redraw-on-event")
        self.process = subprocess.Popen([path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = window_of("redraw on event")
        self.x, self.y = window_origin(self.window)
        time.sleep(0.5)

    def end(self, display):
        display.key("Escape", True)
        display.key("Escape", False)
        self.process.wait()


def answer_ms(display, damage, box, send):
    """Milliseconds from `send()` to the first damage meeting `box`; the
    input sent at a random phase of the refresh."""
    time.sleep(random.uniform(0, 0.05))
    damage.drain()
    start = time.monotonic()
    send()
    shown = damage.first_in(box, start)
    return None if shown is None else (shown - start) * 1000


def click(display):
    display.button(1, True)
    display.button(1, False)


def latency_rows(binary, display, trials):
    """{row: [milliseconds]} for tresko at `binary`, or for the reference
    window when `binary` is None."""
    rows = {}
    if binary is None:
        ref = Reference()
        damage = Damage(ref.window)
        whole = (0, 0, 640, 480)
        for _ in range(trials):
            display.move(ref.x + random.randint(100, 500), ref.y + random.randint(100, 400))
            time.sleep(0.2)
            rows.setdefault("click", []).append(answer_ms(display, damage, whole, lambda: click(display)))
            rows.setdefault("key", []).append(answer_ms(display, damage, whole, lambda: (
                display.key("a", True), display.key("a", False))))
            at = (ref.x + random.randint(100, 500), ref.y + random.randint(100, 400))
            rows.setdefault("move", []).append(answer_ms(display, damage, whole, lambda: display.move(*at)))
        damage.close()
        ref.end(display)
        return rows

    # A window behind another, clicked where it shows: raised, it covers
    # their overlap.
    shell = Shell(binary, "newwin 1 100 80 back\nnewwin 1 250 200 front\n")
    shell.trace.wait_for("DIRLIST.TXT")
    damage = Damage(shell.window)
    time.sleep(1)
    for i in range(trials):
        x, y = (150, 220) if i % 2 == 0 else (500, 350)
        display.move(shell.x + x, shell.y + y)
        time.sleep(0.5)
        rows.setdefault("raise", []).append(answer_ms(display, damage, (251, 201, 420, 280), lambda: click(display)))
        time.sleep(1.6)
    damage.close()
    shell.end(display)

    # A press on a title bar: the window starts to follow the pointer; put
    # down again by the next click.
    shell = Shell(binary, "newwin 1 100 80 drag\n")
    shell.trace.wait_for("DIRLIST.TXT")
    damage = Damage(shell.window)
    time.sleep(1)
    display.move(shell.x + 200, shell.y + 92)
    for _ in range(trials):
        time.sleep(0.5)
        rows.setdefault("title", []).append(answer_ms(display, damage, (110, 120, 410, 270), lambda: click(display)))
        time.sleep(0.5)
        click(display)
        time.sleep(1.6)

    # The pointer moved over the idle desktop: where it is now.
    for _ in range(trials):
        x, y = random.randint(450, 600), random.randint(150, 330)
        time.sleep(random.uniform(0.3, 0.6))
        rows.setdefault("move", []).append(answer_ms(display, damage, (x, y, x + 11, y + 18),
                                                     lambda: display.move(shell.x + x, shell.y + y)))
    damage.close()
    shell.end(display)

    # Escape: the shutdown's stripes, over a corner of the desktop where
    # nothing else is drawn, after an idle stretch or while a script prints.
    for row, boot in (("escape idle", "rem idle\n"), ("escape busy", "newwin 0 100 80 loop\ntop\nprint x\ngoto top\n")):
        for _ in range(max(3, trials // 3)):
            shell = Shell(binary, boot)
            display.move(shell.x + 600, shell.y + 400)
            shell.trace.wait_for("DIRLIST.TXT")
            time.sleep(3)
            damage = Damage(shell.window)
            rows.setdefault(row, []).append(answer_ms(display, damage, (480, 40, 620, 140), lambda: (
                display.key("Escape", True), display.key("Escape", False))))
            damage.close()
            shell.end(display)
    return rows



# ---- The page in Chromium: input to the first picture put on the canvas where the answer shows ----

# Before the page's own scripts: every picture put on a canvas (its time and
# rectangle) and the time of every input as the page receives it.
PAGE_PROBE = """
  window.__puts = [];
  window.__inputs = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, dx, dy, x, y, w, h) {
    const result = put.apply(this, arguments);
    const x0 = x === undefined ? 0 : x, y0 = y === undefined ? 0 : y;
    window.__puts.push([performance.now(), x0, y0, x0 + (w === undefined ? image.width : w),
                        y0 + (h === undefined ? image.height : h)]);
    if (window.__puts.length > 5000) window.__puts.splice(0, 2500);
    return result;
  };
  for (const kind of ["mousedown", "mousemove", "keydown"]) {
    window.addEventListener(kind, (event) => window.__inputs.push([kind, event.timeStamp]), true);
  }
"""

# A page that draws its whole canvas anew at once on every press, key and move.
REFERENCE_PAGE = """<!doctype html><title>redraw on event</title>
<canvas id="screen" width="640" height="480" tabindex="0"></canvas>
<script>
  const canvas = document.getElementById("screen"), context = canvas.getContext("2d");
  // Two pictures made beforehand, put in turns.
  const images = [0, 120].map((shade) => {
    const image = context.createImageData(640, 480);
    for (let i = 0; i < image.data.length; i += 4) image.data.set([shade, 170, 170, 255], i);
    return image;
  });
  let turn = 0;
  const draw = () => context.putImageData(images[turn ^= 1], 0, 0);
  for (const kind of ["mousedown", "mousemove", "keydown"]) canvas.addEventListener(kind, draw);
  draw();
</script>
"""


class PageProbe:
    def __init__(self, page_dir, program=True):
        sys.path.insert(0, os.path.join(here, "tests", "hosts", "web"))
        import browser
        self.page = browser.Page(page_dir, program=program)
        self.page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_PROBE})
        self.page.open()

    def close(self):
        self.page.close()

    def point(self, x, y):
        """The point of the view over frame pixel (x, y)."""
        return self.page._screen_point(x, y)

    def mouse(self, kind, x, y, button="none"):
        vx, vy = self.point(x, y)
        self.page.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": vx, "y": vy, "button": button, "clickCount": 1 if button != "none" else 0})

    def move(self, x, y):
        self.mouse("mouseMoved", x, y)

    def click(self, x, y):
        self.mouse("mousePressed", x, y, "left")
        self.mouse("mouseReleased", x, y, "left")

    def key(self, name, code):
        for kind in ("keyDown", "keyUp"):
            self.page.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": kind, "key": name, "code": name, "windowsVirtualKeyCode": code})

    def answer_ms(self, kind, box, send):
        """Milliseconds from the page's receiving input of `kind` to the
        first picture put meeting `box`, the input sent at a random phase."""
        time.sleep(random.uniform(0, 0.05))
        self.page.js("window.__puts.length = 0; window.__inputs.length = 0;")
        send()
        time.sleep(0.4)
        inputs, puts = self.page.js("return [window.__inputs, window.__puts]")
        start = next((t for k, t in inputs if k == kind), None)
        if start is None:
            return None
        for t, x0, y0, x1, y1 in puts:
            if t >= start and x0 < box[2] and box[0] < x1 and y0 < box[3] and box[1] < y1:
                return t - start
        return None

    def wait_for_desktop(self):
        """Until the desktop is up: six seconds of start-up's pauses after
        the graphics mode is set."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            size = self.page.js("const f = window.treskoFramebuffer && window.treskoFramebuffer();"
                                "return f ? [f.width, f.height] : null")
            if size == [640, 480]:
                break
            time.sleep(0.1)
        time.sleep(7.5)


def measure_page_repeat(page_dir):
    """A key held over the page's idle desktop, sent as a browser sends one
    (its repeats marked, 500 ms after the press and then every 40 ms):
    (first repeat's delay, median interval, count) in the machine's
    recording and as the page received them, milliseconds."""
    probe = PageProbe(page_dir)
    try:
        probe.wait_for_desktop()
        time.sleep(3)  # the machine rests
        probe.page.js("document.getElementById('screen').focus(); window.__inputs.length = 0;")
        due = time.monotonic()
        for n in range(41):
            due += 0.5 if n == 1 else 0.04 if n else 0
            while time.monotonic() < due:
                time.sleep(0.001)
            probe.page.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": "keyDown", "key": "a", "code": "KeyA", "text": "a", "windowsVirtualKeyCode": 65,
                "autoRepeat": n > 0})
        probe.page.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": "keyUp", "key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65})
        time.sleep(0.5)
        text, received = probe.page.js(
            "Module._web_recording_flush();"
            "return [new TextDecoder().decode(Module.FS.readFile('/session/recording.txt')),"
            " window.__inputs.filter((i) => i[0] === 'keydown').map((i) => i[1])]")
    finally:
        probe.close()
    machine = [float(line.split()[1]) * 1000 for line in text.splitlines()
               if line.startswith("at ") and line.split()[2:] in (["key", "a"], ["type", "a"])]

    return shape(machine), shape(received)


def page_rows(page_dir, trials):
    """{row: [milliseconds]} for the page of `page_dir` on the bundled
    desktop, or for the reference page when `page_dir` is None."""
    rows = {}
    if page_dir is None:
        folder = os.path.join(work, "reference-page")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(REFERENCE_PAGE)
        probe = PageProbe(folder, program=False)
        time.sleep(1)
        whole = (0, 0, 640, 480)
        for _ in range(trials):
            x, y = random.randint(100, 500), random.randint(100, 400)
            rows.setdefault("move", []).append(probe.answer_ms("mousemove", whole, lambda: probe.move(x, y)))
            rows.setdefault("click", []).append(probe.answer_ms("mousedown", whole, lambda: probe.click(x, y)))
            rows.setdefault("key", []).append(probe.answer_ms("keydown", whole, lambda: probe.key("a", 65)))
        probe.close()
        return rows
    probe = PageProbe(page_dir)
    probe.wait_for_desktop()
    # The welcome window's title bar pressed: it follows the pointer; put
    # down again by the next click.
    probe.move(250, 140)
    for _ in range(trials):
        time.sleep(0.5)
        rows.setdefault("title", []).append(probe.answer_ms("mousedown", (180, 170, 480, 320),
                                                            lambda: probe.click(250, 140)))
        time.sleep(0.5)
        probe.click(250, 140)
        time.sleep(1.6)
    for _ in range(trials):
        x, y = random.randint(520, 600), random.randint(200, 330)
        time.sleep(random.uniform(0.3, 0.6))
        rows.setdefault("move", []).append(probe.answer_ms("mousemove", (x, y, x + 11, y + 18),
                                                           lambda: probe.move(x, y)))
    # COLOURS started (the desktop clicked first takes the focus from the
    # welcome window): its window at (300, 40) and the welcome window
    # overlap; each click on the one behind raises it over the overlap.
    probe.click(600, 420)
    time.sleep(1.6)
    probe.click(45, 135)
    time.sleep(3)
    for i in range(trials):
        x, y = (200, 300) if i % 2 == 0 else (550, 100)
        probe.move(x, y)
        time.sleep(0.5)
        rows.setdefault("raise", []).append(probe.answer_ms("mousedown", (301, 156, 490, 240),
                                                            lambda: probe.click(x, y)))
        time.sleep(1.6)
    # Escape after three idle seconds: the stripes over a corner of the
    # desktop; the shell started again for each.
    for i in range(max(3, trials // 3)):
        if i > 0:
            again = probe.page.driver.find_element("id", "again")
            for _ in range(100):
                if again.is_displayed():
                    break
                time.sleep(0.2)
            again.click()
            probe.wait_for_desktop()
            probe.click(600, 420)  # the keys go to the screen
            time.sleep(1.6)
        time.sleep(3)
        rows.setdefault("escape idle", []).append(probe.answer_ms("keydown", (510, 400, 630, 470),
                                                                  lambda: probe.key("Escape", 27)))
        time.sleep(4)
    probe.close()
    return rows


def spread(values, digits=1):
    """The median (the quartiles; the lowest to the highest)."""
    values = sorted(v for v in values if v is not None)
    if not values:
        return "none"
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    f = f".{digits}f"
    return (f"{statistics.median(values):{f}} ({q[0]:{f}}-{q[2]:{f}}; "
            f"{values[0]:{f}} to {values[-1]:{f}})")


def lost(values):
    missing = sum(v is None for v in values)
    return f", {missing} of {len(values)} unanswered" if missing else ""


display = Display()
results = {}
trials = int(os.environ.get("TRIALS", "20"))
for _ in range(rounds):
    for name, binary in programs:
        for how in ("shift", "move", "click"):
            if "rest" in parts:
                results.setdefault(("rest", how, name), []).append(measure_rest(binary, display, how))
        if "repeat" in parts:
            results.setdefault(("repeat", name), []).append(measure_repeat(binary, display))
        if "latency" in parts:
            for row, values in latency_rows(binary, display, trials).items():
                results.setdefault(("latency", row, name), []).extend(values)
        if "page-repeat" in parts and page_dirs.get(name):
            results.setdefault(("page-repeat", name), []).append(measure_page_repeat(page_dirs[name]))
        if "page" in parts and page_dirs.get(name):
            for row, values in page_rows(page_dirs[name], trials).items():
                results.setdefault(("page", row, name), []).extend(values)
    if "latency" in parts:
        for row, values in latency_rows(None, display, trials).items():
            results.setdefault(("latency", row, "redraw on event"), []).extend(values)
    if "page" in parts:
        for row, values in page_rows(None, trials).items():
            results.setdefault(("page", row, "redraw on event"), []).extend(values)

print(f"medians of {rounds} round(s); in brackets the quartiles, then lowest to highest")
for name, _ in programs:
    for how in ("shift", "move", "click"):
        if "rest" in parts:
            print(f"{name}: the beep after sleep 30, {how} at 20 s, late by s: {spread(results[('rest', how, name)], 3)}")
    for part, held, whos in (("repeat", "key held 2 s", ("machine", "X server")),
                             ("page-repeat", "the page, key held 2.1 s", ("machine", "received"))):
        if part not in parts or (part, name) not in results:
            continue
        rows = results[(part, name)]
        for k, who in enumerate(whos):
            first = spread([r[k][0] for r in rows])
            gap = spread([r[k][1] for r in rows])
            count = statistics.median([r[k][2] for r in rows])
            print(f"{name}: {held}, {who}: first repeat after ms {first}, then every ms {gap}, {count:.0f} presses")
for part, what in (("latency", "input to the first damage of the window where the answer shows, ms:"),
                   ("page", "the page: input received to the first picture put on the canvas where the answer "
                            "shows, ms:")):
    if part in parts:
        print(what)
        for (kind, row, name), values in sorted(results.items()):
            if kind == part:
                print(f"  {row:12} {name:16} {spread(values)}{lost(values)}")
