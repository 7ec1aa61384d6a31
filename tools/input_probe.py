"""The measurements of tools/measure-input: tresko in a real window under
Xvfb, input sent through XTEST, and what answers it read with the real
clock. Run by tools/measure-input, which starts Xvfb:
  input_probe.py SOURCE_DIR WORK_DIR ROUNDS "PART ..." NAME=BINARY ...
"""
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

here, work, rounds, parts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split()
programs = [p.split("=", 1) for p in sys.argv[5:]]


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

    def shape(times):
        if len(times) < 3:
            return float("nan"), float("nan"), len(times)
        gaps = [b - a for a, b in zip(times[1:], times[2:])]
        return times[1] - times[0], statistics.median(gaps), len(times)

    return shape(machine), shape(server)


def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):8.3f} ({values[0]:.3f} to {values[-1]:.3f})"


display = Display()
results = {}
for _ in range(rounds):
    for name, binary in programs:
        for how in ("shift", "move", "click"):
            if "rest" in parts:
                results.setdefault(("rest", how, name), []).append(measure_rest(binary, display, how))
        if "repeat" in parts:
            results.setdefault(("repeat", name), []).append(measure_repeat(binary, display))

print(f"medians of {rounds}, lowest to highest in brackets")
for name, _ in programs:
    for how in ("shift", "move", "click"):
        if "rest" in parts:
            print(f"{name}: the beep after sleep 30, {how} at 20 s, late by s: {spread(results[('rest', how, name)])}")
    if "repeat" in parts:
        rows = results[("repeat", name)]
        for who, k in (("machine", 0), ("X server", 1)):
            first = spread([r[k][0] for r in rows])
            gap = spread([r[k][1] for r in rows])
            count = statistics.median([r[k][2] for r in rows])
            print(f"{name}: key held 2 s, {who}: first repeat after ms {first}, then every ms {gap}, "
                  f"{count:.0f} presses")
