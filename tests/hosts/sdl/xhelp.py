#!/usr/bin/env python3
"""Small X helpers for the real-window tests, with nothing but the standard
library and the X client library:

  xhelp.py pixels FILE.xwd X,Y ...   the colour of each point of a window
                                      grab (xwd), as r,g,b, one a line
  xhelp.py size FILE.xwd              the grab's WIDTHxHEIGHT
  xhelp.py arrow FILE.xwd X Y         exit 0 when the pointer's arrow has
                                      its tip at (X, Y) of the grab
  xhelp.py lit FILE.xwd X1 Y1 X2 Y2   exit 0 when a pixel of the rectangle
                                      (corners included) is not black
  xhelp.py close WINDOW               asks the window to close, as a window
                                      manager's close button does
"""
import ctypes
import ctypes.util
import struct
import sys


def read_xwd(path):
    data = open(path, "rb").read()
    header_size, = struct.unpack(">I", data[:4])
    width, height = struct.unpack(">II", data[16:24])
    byte_order, = struct.unpack(">I", data[28:32])
    bits_per_pixel, = struct.unpack(">I", data[44:48])
    bytes_per_line, = struct.unpack(">I", data[48:52])
    colours, = struct.unpack(">I", data[76:80])
    if bits_per_pixel != 32:
        sys.exit("xhelp: only 32-bit grabs")
    pixels = data[header_size + 12 * colours:]

    def at(x, y):
        if not (0 <= x < width and 0 <= y < height):
            return None
        word = pixels[y * bytes_per_line + 4 * x:y * bytes_per_line + 4 * x + 4]
        value = struct.unpack("<I" if byte_order == 0 else ">I", word)[0]
        return (value >> 16 & 255, value >> 8 & 255, value & 255)

    return width, height, at


# The arrow as the platform draws it: X black outline, . white fill.
ARROW = ["X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X", "X........X",
         "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X", "      X..X", "      XXX"]


def arrow(path, x0, y0):
    _, _, at = read_xwd(path)
    for r, row in enumerate(ARROW):
        for i, c in enumerate(row):
            want = {"X": (0, 0, 0), ".": (255, 255, 255)}.get(c)
            got = at(x0 + i, y0 + r)
            if want is not None and got is not None and got != want:
                return False
    return True


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


def close(window):
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("xhelp: cannot open the display")
    event = (ctypes.c_long * 24)()  # an XEvent is 24 longs
    message = ClientMessage.from_buffer(event)
    message.type = 33  # ClientMessage
    message.window = window
    message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    message.format = 32
    message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    message.data[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "pixels":
        _, _, at = read_xwd(sys.argv[2])
        for point in sys.argv[3:]:
            px, py = (int(v) for v in point.split(","))
            c = at(px, py)
            print("none" if c is None else "%d,%d,%d" % c)
    elif command == "size":
        width, height, _ = read_xwd(sys.argv[2])
        print("%dx%d" % (width, height))
    elif command == "arrow":
        sys.exit(0 if arrow(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])) else 1)
    elif command == "lit":
        _, _, at = read_xwd(sys.argv[2])
        x1, y1, x2, y2 = (int(v) for v in sys.argv[3:7])
        lit = any(at(x, y) not in (None, (0, 0, 0)) for y in range(y1, y2 + 1) for x in range(x1, x2 + 1))
        sys.exit(0 if lit else 1)
    elif command == "close":
        close(int(sys.argv[2], 0))
    else:
        sys.exit(__doc__)


main()
