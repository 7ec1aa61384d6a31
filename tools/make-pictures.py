#!/usr/bin/env python3
"""Draws the bundled desktops' pictures: demo/gfx/back.bmp (the 640 x 480
wallpaper), demo-320x200/gfx/back.bmp (the 320 x 200 one) and the 32 x 32
icon, gfx/icon.ico of both. They are 4-bit pictures whose pixel values are
the 16 colour indexes of the display; their palettes hold the same colours,
so other viewers show them alike. Also the program's own icon for desktop
menus, 32 x 32 pixels in the same colours: data/icons/tresko-N.png drawn at
N = 32, 48, 64 and 128 (and 192 and 512 for the web page's manifest), and
data/icons/tresko.svg, one square a pixel.

    tools/make-pictures.py        # rewrites all of them
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GFX = os.path.join(ROOT, "demo", "gfx")
SMALL_GFX = os.path.join(ROOT, "demo-320x200", "gfx")

# The 16 colours as the display shows them (red, green, blue).
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(8, 16)

BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def font():
    with open(os.path.join(ROOT, "data", "fonts", "pc8x8.bin"), "rb") as f:
        return f.read()


def dither(x, y, a, b, t):
    """Colour a or b for a mix t (0..1) of b into a, ordered dithering."""
    return b if t * 16 > BAYER[y % 4][x % 4] + 0.5 else a


def ramp(x, y, colours, t):
    t = min(max(t, 0.0), 0.9999) * (len(colours) - 1)
    i = int(t)
    return dither(x, y, colours[i], colours[i + 1], t - i)


def text(pixels, width, glyphs, s, left, top, scale, colour):
    for i, ch in enumerate(s.encode("ascii")):
        for row in range(8):
            bits = glyphs[ch * 8 + row]
            for col in range(8):
                if bits & (0x80 >> col):
                    for dy in range(scale):
                        for dx in range(scale):
                            x = left + (i * 8 + col) * scale + dx
                            y = top + row * scale + dy
                            pixels[y * width + x] = colour


def fill(px, w, x1, y1, x2, y2, c):
    """Sets the rectangle from (x1, y1) to (x2, y2), corners included."""
    for y in range(y1, y2 + 1):
        for x in range(x1, x2 + 1):
            px[y * w + x] = c


def wallpaper():
    w, h = 640, 480
    px = [0] * (w * h)
    seed = 12345

    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed / 0x80000000

    horizon = 330
    for y in range(h):
        for x in range(w):
            px[y * w + x] = ramp(x, y, [BLACK, BLUE, LIGHT_BLUE, LIGHT_CYAN], (y / horizon) ** 1.6)
    # Stars in the dark part of the sky.
    for _ in range(260):
        x, y = int(rnd() * w), int(rnd() * 200)
        px[y * w + x] = WHITE if rnd() < 0.4 else GREY
    # A crescent moon.
    cx, cy, r = 530, 95, 34
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r and (x - cx - 14) ** 2 + (y - cy + 8) ** 2 > (r - 4) ** 2:
                px[y * w + x] = YELLOW
    # Two ranges of hills.
    for x in range(w):
        far = 300 + 22 * math.sin(x / 57.0) + 12 * math.sin(x / 23.0 + 1.3)
        near = 360 + 30 * math.sin(x / 91.0 + 2.0) + 9 * math.sin(x / 17.0)
        for y in range(int(far), h):
            px[y * w + x] = dither(x, y, CYAN, GREEN, min(1.0, (y - far) / 40.0))
        for y in range(int(near), h):
            px[y * w + x] = ramp(x, y, [LIGHT_GREEN, GREEN, BLACK], (y - near) / (h - near))
    # The name, with a shadow.
    glyphs = font()
    text(px, w, glyphs, "tresko", 400, 412, 5, BLACK)
    text(px, w, glyphs, "tresko", 397, 409, 5, LIGHT_CYAN)
    return w, h, px


def small_wallpaper():
    """The same night for the 320 x 200 screen."""
    w, h = 320, 200
    px = [0] * (w * h)
    seed = 54321

    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed / 0x80000000

    horizon = 138
    for y in range(h):
        for x in range(w):
            px[y * w + x] = ramp(x, y, [BLACK, BLUE, LIGHT_BLUE, LIGHT_CYAN], (y / horizon) ** 1.6)
    for _ in range(90):
        x, y = int(rnd() * w), int(rnd() * 80)
        px[y * w + x] = WHITE if rnd() < 0.4 else GREY
    cx, cy, r = 262, 40, 16
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r and (x - cx - 7) ** 2 + (y - cy + 4) ** 2 > (r - 2) ** 2:
                px[y * w + x] = YELLOW
    for x in range(w):
        far = 125 + 9 * math.sin(x / 28.5) + 5 * math.sin(x / 11.5 + 1.3)
        near = 150 + 12 * math.sin(x / 45.5 + 2.0) + 4 * math.sin(x / 8.5)
        for y in range(int(far), h):
            px[y * w + x] = dither(x, y, CYAN, GREEN, min(1.0, (y - far) / 17.0))
        for y in range(int(near), h):
            px[y * w + x] = ramp(x, y, [LIGHT_GREEN, GREEN, BLACK], (y - near) / (h - near))
    glyphs = font()
    text(px, w, glyphs, "tresko", 206, 172, 2, BLACK)
    text(px, w, glyphs, "tresko", 205, 171, 2, LIGHT_CYAN)
    return w, h, px


def icon():
    w = h = 32
    px = [GREY] * (w * h)

    def box(x1, y1, x2, y2, c):
        fill(px, w, x1, y1, x2, y2, c)

    box(0, 0, 31, 31, GREY)
    box(1, 1, 30, 1, WHITE)
    box(1, 1, 1, 30, WHITE)
    box(1, 30, 30, 30, DARK_GREY)
    box(30, 1, 30, 30, DARK_GREY)
    box(3, 3, 28, 8, YELLOW)
    box(3, 3, 28, 3, BLACK)
    box(3, 3, 3, 8, BLACK)
    box(5, 5, 16, 6, BLACK)
    box(3, 10, 28, 28, BLACK)
    for row, length in enumerate([18, 14, 20, 9]):
        box(5, 12 + row * 4, 5 + length, 13 + row * 4, WHITE)
    box(16, 24, 18, 25, LIGHT_CYAN)
    return w, h, px


def program_icon():
    """A little screen of the desktop: the night sky with its moon, the
    hills, a window with a yellow title bar and the pointer over it."""
    w = h = 32
    px = [BLACK] * (w * h)

    def box(x1, y1, x2, y2, c):
        fill(px, w, x1, y1, x2, y2, c)

    for y in range(2, 30):
        for x in range(2, 30):
            hill = 22 + 2.5 * math.sin(x / 4.0)
            if y >= hill:
                px[y * w + x] = ramp(x, y, [LIGHT_GREEN, GREEN], (y - hill) / (30 - hill))
            else:
                px[y * w + x] = ramp(x, y, [BLACK, BLUE, LIGHT_BLUE], y / hill)
            if (x - 25) ** 2 + (y - 7) ** 2 <= 10 and (x - 27) ** 2 + (y - 6) ** 2 > 7:
                px[y * w + x] = YELLOW
    box(0, 0, 31, 1, DARK_GREY)
    box(0, 30, 31, 31, DARK_GREY)
    box(0, 0, 1, 31, DARK_GREY)
    box(30, 0, 31, 31, DARK_GREY)
    box(4, 12, 19, 25, GREY)
    box(4, 12, 19, 14, YELLOW)
    box(5, 13, 10, 13, BLACK)
    for row, length in enumerate([10, 7, 11]):
        box(6, 17 + row * 3, 6 + length, 17 + row * 3, BLUE)
    arrow = ["X", "XX", "X.X", "X..X", "X...X", "X....X", "X..XXX", "XXX"]
    for r, line in enumerate(arrow):
        for i, ch in enumerate(line):
            if ch != " ":
                px[(19 + r) * w + 17 + i] = BLACK if ch == "X" else WHITE
    return w, h, px


def write_png(path, w, h, px, size):
    """An 8-bit indexed PNG of the picture drawn size x size, each pixel
    taken from the nearest one."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b""
    for y in range(size):
        rows += b"\0" + bytes(px[(y * h // size) * w + x * w // size] for x in range(size))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_svg(path, w, h, px):
    """The picture as a scalable image: one square a pixel, each row's runs of
    a colour joined into one rectangle."""
    rects = []
    for y in range(h):
        x = 0
        while x < w:
            c = px[y * w + x]
            end = x
            while end + 1 < w and px[y * w + end + 1] == c:
                end += 1
            rects.append('<rect x="%d" y="%d" width="%d" height="1" fill="#%02x%02x%02x"/>'
                         % ((x, y, end - x + 1) + PALETTE[c]))
            x = end + 1
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
                'shape-rendering="crispEdges">\n' % (w * 4, h * 4, w, h))
        f.write('<title>tresko</title>\n')
        for r in rects:
            f.write(r + "\n")
        f.write("</svg>\n")


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def rows_4bit(w, h, px):
    """Bottom-up rows of 4-bit pixels, each padded to 4 bytes."""
    out = b""
    row_bytes = (w + 1) // 2
    padded = (row_bytes + 3) // 4 * 4
    for y in range(h - 1, -1, -1):
        row = bytearray(padded)
        for x in range(w):
            v = px[y * w + x] & 15
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        out += bytes(row)
    return out


def info_header(w, h, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, image_bytes, 2835, 2835, 16, 0)


def write_bmp(path, w, h, px):
    pixels = rows_4bit(w, h, px)
    offset = 14 + 40 + 64
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info_header(w, h, len(pixels)) + palette_bytes() + pixels)


def write_ico(path, w, h, px):
    pixels = rows_4bit(w, h, px)
    mask = bytes(((w + 31) // 32 * 4) * h)  # all opaque
    image = info_header(w, 2 * h, len(pixels) + len(mask)) + palette_bytes() + pixels + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def main():
    os.makedirs(GFX, exist_ok=True)
    write_bmp(os.path.join(GFX, "back.bmp"), *wallpaper())
    write_ico(os.path.join(GFX, "icon.ico"), *icon())
    os.makedirs(SMALL_GFX, exist_ok=True)
    write_bmp(os.path.join(SMALL_GFX, "back.bmp"), *small_wallpaper())
    write_ico(os.path.join(SMALL_GFX, "icon.ico"), *icon())
    icons = os.path.join(ROOT, "data", "icons")
    os.makedirs(icons, exist_ok=True)
    for size in (32, 48, 64, 128, 192, 512):
        write_png(os.path.join(icons, "tresko-%d.png" % size), *program_icon(), size)
    write_svg(os.path.join(icons, "tresko.svg"), *program_icon())


if __name__ == "__main__":
    main()
