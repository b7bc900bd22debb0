#!/usr/bin/env python3
"""check_terminal.py WHAT CAPTURE [ARGS...]: checks a `tmux capture-pane -e -p`
of palwave's terminal display.

  title CAPTURE TEXT-SNAPSHOT COLUMNS ROWS
                                in the screen's COLUMNS x ROWS cells, the
                                text rows equal the snapshot's, the title
                                in bright white and the rest in light grey,
                                on black
  cells DEPTH CAPTURE COLUMNS ROWS FOLDER LAST
                                every cell of the screen (the terminal's
                                first COLUMNS x ROWS, beside the colour table
                                and above the status line) equals a
                                box-filtered reduction
                                of the snapshot (FOLDER/pic-N.png) of one
                                frame up to LAST, or a frame half written
                                over the one before: within 8 per channel at
                                DEPTH 24bit, the same colour number at 256
                                and 16; around the picture the overscan
                                colour
  small CAPTURE COLUMNS ROWS    one centred line saying the size needed
"""
import re
import sys

from pictures import read_indexed_png

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(capture):
    """Rows of (character, foreground, background); colours as (r, g, b),
    ("256", n), ("16", n) or None."""
    rows = []
    fg = bg = None
    for line in capture.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg = bg = None
                    elif c == 39:
                        fg = None
                    elif c == 49:
                        bg = None
                    elif c in (38, 48) and i + 4 < len(codes) + 0 and codes[i + 1] == 2:
                        colour = tuple(codes[i + 2:i + 5])
                        if c == 38:
                            fg = colour
                        else:
                            bg = colour
                        i += 4
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        # 0-15 too: at 256 colours the terminal's own 16 are
                        # among the nearest.
                        colour = ("256", codes[i + 2])
                        if c == 38:
                            fg = colour
                        else:
                            bg = colour
                        i += 2
                    elif 30 <= c <= 37 or 90 <= c <= 97:
                        fg = ("16", c - 30 if c < 90 else c - 90 + 8)
                    elif 40 <= c <= 47 or 100 <= c <= 107:
                        bg = ("16", c - 40 if c < 100 else c - 100 + 8)
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":
                pos += 1
                continue
            row.append((line[pos], fg, bg))
            pos += 1
        rows.append(row)
    return rows


def fail(message):
    print(message)
    sys.exit(1)


def check_title(capture, snapshot, columns, rows):
    # A full block shows its foreground all over, as a blank its background.
    grid = [[(" ", fg, fg) if ch == "\u2588" else (ch, fg, bg) for ch, fg, bg in row] for row in cells(capture)]
    # The text screen in the middle of the terminal, the overscan colour
    # (black) around it.
    x0, y0 = (columns - 80) // 2, (rows - 25) // 2
    black = (0, 0, 0)
    for r in range(rows):
        for c in range(columns):
            if x0 <= c < x0 + 80 and y0 <= r < y0 + 25:
                continue
            ch, _, bg = grid[r][c] if r < len(grid) and c < len(grid[r]) else (" ", None, None)
            if ch != " " or bg != black:
                fail("row %d column %d outside the text screen shows %r on %s" % (r + 1, c + 1, ch, bg))
    want = open(snapshot, encoding="latin-1").read().split("\n")
    for r, text in enumerate(want[:25]):
        got = "".join(c for c, _, _ in grid[y0 + r][x0:x0 + 80]).rstrip() if y0 + r < len(grid) else ""
        if got != text.rstrip():
            fail("row %d is %r, the snapshot has %r" % (r + 1, got, text))
    white, grey = (255, 255, 255), (170, 170, 170)
    for r, text in enumerate(want[:25]):
        for c, ch in enumerate(text):
            if ch == " ":
                continue
            _, fg, bg = grid[y0 + r][x0 + c]
            expected = white if r == 0 else grey
            if fg != expected or bg != black:
                fail("row %d column %d %r has colours %s on %s, expected %s on %s" %
                     (r + 1, c + 1, ch, fg, bg, expected, black))
    print("title: 25 rows as the snapshot, in its colours, at %d,%d in %dx%d" % (x0, y0, columns, rows))


# ---- the reference: the snapshot box-filtered to the terminal's cells ----

def fit(columns, rows):
    """The picture's cells, as large as fits at 4:3 with cells twice as
    tall as wide, centred."""
    w = min(columns, rows * 8 // 3)
    h = min(rows, (w * 3 + 4) // 8)
    return (columns - w) // 2, (rows - h) // 2, w, h


def box_weights(width, height, out_w, out_h):
    """For each output pixel, row by row, the list of (source offset,
    weight) under it; the weights of one add up to 1."""
    def spans(count, out_count):
        result = []
        for j in range(out_count):
            begin, end = j * count / out_count, (j + 1) * count / out_count
            part = []
            i = int(begin)
            while i < count and i < end:
                part.append((i, min(i + 1, end) - max(i, begin)))
                i += 1
            total = end - begin
            result.append([(i, w / total) for i, w in part])
        return result
    xs, ys = spans(width, out_w), spans(height, out_h)
    return [[(y * width + x, wy * wx) for y, wy in ys[oy] for x, wx in xs[ox]]
            for oy in range(out_h) for ox in range(out_w)]


CUBE = (0, 95, 135, 175, 215, 255)
# The colours a terminal that does not answer OSC 4 is taken to show:
# xterm's 16, its 6 x 6 x 6 cube and its grey ramp.
XTERM16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
           (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
XTERM = XTERM16 + [(CUBE[i // 36], CUBE[i // 6 % 6], CUBE[i % 6]) for i in range(216)] + \
    [(8 + 10 * k,) * 3 for k in range(24)]


def oklab(rgb):
    """sRGB (0-255) in OKLab, as the program measures colour distances."""
    def linear(v):
        c = v / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    l = (0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b) ** (1 / 3)
    m = (0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b) ** (1 / 3)
    s = (0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b) ** (1 / 3)
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)


XTERM_LAB = [oklab(c) for c in XTERM]


def distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2) ** 0.5


def nearest_distance(depth, mean):
    """How far the mean is, in OKLab, from the nearest colour the terminal
    shows at that depth."""
    lab = oklab(mean)
    return min(distance(lab, entry) for entry in XTERM_LAB[:16 if depth == "16" else 256])


def shows(depth, mean, colour):
    """Whether a cell showing `colour` shows the exact mean `mean` at
    `depth`: within 8 per channel in 24-bit colour, else the nearest of the
    terminal's colours in OKLab (or one as near up to the rounding of the
    mean to whole numbers)."""
    if colour is None:
        return False
    if depth == "24bit":
        return len(colour) == 3 and all(abs(c - m) <= 8 for c, m in zip(colour, mean))
    kind, n = colour
    if kind != depth or n >= (16 if depth == "16" else 256):
        return False
    return distance(oklab(mean), XTERM_LAB[n]) <= nearest_distance(depth, mean) + 0.006


class Frame:
    """One snapshot's picture as the terminal's half cells would show it."""
    cache = {}

    def __init__(self, path, area):
        data = open(path, "rb").read()
        self.palette = read_palette(path)
        key = (data[data.index(b"IDAT"):], area)
        if key not in Frame.cache:
            _, _, pixels, _ = read_indexed_png(path)
            weights = box_weights(320, 200, area[2], 2 * area[3])
            # Per half cell: how much of it each colour number covers.
            Frame.cache[key] = []
            for cell in weights:
                share = {}
                for offset, weight in cell:
                    share[pixels[offset]] = share.get(pixels[offset], 0) + weight
                Frame.cache[key].append(list(share.items()))
        self.shares = Frame.cache[key]
        self.w = area[2]

    def mean(self, half):
        r = g = b = 0.0
        for index, weight in self.shares[half]:
            r += weight * self.palette[index * 3]
            g += weight * self.palette[index * 3 + 1]
            b += weight * self.palette[index * 3 + 2]
        return (r, g, b)


def check_cells(depth, capture, columns, rows, folder, last, left=0):
    import os
    grid = cells(capture)
    # Beside the colour table the picture keeps `left` columns free on
    # either side.
    x0, y0, w, h = fit(columns - 2 * left, rows)
    x0 += left
    area = (x0, y0, w, h)
    # The cells in the order the terminal is given them, each a function of
    # a frame telling whether it shows that frame.
    order = []
    for y in range(rows):
        row = grid[y] if y < len(grid) else []
        for x in range(columns):
            ch, fg, bg = row[x] if x < len(row) else (" ", None, None)
            if x0 <= x < x0 + w and y0 <= y < y0 + h:
                # A half block either way up, a blank or a full block.
                halves = {"\u2580": (fg, bg), "\u2584": (bg, fg), " ": (bg, bg), "\u2588": (fg, fg)}
                if ch not in halves:
                    fail("cell %d,%d shows %r, not a half block" % (x, y, ch))
                upper, lower = halves[ch]
                half = 2 * (y - y0) * w + (x - x0)
                order.append((x, y, lambda f, half=half, upper=upper, lower=lower:
                              shows(depth, f.mean(half), upper) and shows(depth, f.mean(half + w), lower)))
            else:
                if ch not in (" ", "\u2588"):
                    fail("cell %d,%d outside the %dx%d picture shows %r" % (x, y, w, h, ch))
                # The overscan register is 0 in mode 13h: DAC entry 0.
                colour = bg if ch == " " else fg
                order.append((x, y, lambda f, colour=colour: shows(depth, tuple(f.palette[0:3]), colour)))
    frames = []
    for n in range(last, max(last - 40, 0), -1):
        path = os.path.join(folder, "pic-%d.png" % n)
        if os.path.exists(path):
            frames.append((n, Frame(path, area)))
    if not frames:
        fail("no snapshots up to frame %d in %s" % (last, folder))

    # The cells row by row: the painter writes a row's changed cells in the
    # order that needs the fewest bytes, so a frame half written over the one
    # before has whole rows of the newer, one row mixed, whole rows of the
    # older.
    rows_of = []
    for x, y, ok in order:
        if not rows_of or rows_of[-1][0] != y:
            rows_of.append((y, []))
        rows_of[-1][1].append((x, ok))

    def first_row_not(frame):
        for i, (_, cells_) in enumerate(rows_of):
            if not all(ok(frame) for _, ok in cells_):
                return i
        return len(rows_of)

    def last_row_not(frame):
        for i in range(len(rows_of) - 1, -1, -1):
            if not all(ok(frame) for _, ok in rows_of[i][1]):
                return i
        return -1
    firsts = [(n, f, first_row_not(f)) for n, f in frames]
    for n, f, r in firsts:
        if r == len(rows_of):
            print("cells %s %dx%d: %dx%d picture at %d,%d equals frame %d reduced" %
                  (depth, columns, rows, w, h, x0, y0, n))
            return
    newer, newer_frame, tear = max(firsts, key=lambda item: item[2])
    for n, f in frames:
        if n < newer and last_row_not(f) <= tear and \
                all(ok(newer_frame) or ok(f) for _, ok in rows_of[tear][1]):
            print("cells %s %dx%d: frame %d written over frame %d up to row %d of %d" %
                  (depth, columns, rows, newer, n, tear, len(rows_of)))
            return
    y, cells_ = rows_of[tear]
    x = next(x for x, ok in cells_ if not ok(newer_frame))
    fail("cells %s %dx%d: no frame up to %d matches; frame %d does up to cell %d,%d" %
         (depth, columns, rows, last, newer, x, y))


def check_small(capture, columns, rows):
    grid = cells(capture)
    lines = [(y, "".join(c for c, _, _ in row)) for y, row in enumerate(grid[:rows])]
    shown = [(y, text) for y, text in lines if text.strip()]
    if len(shown) != 1:
        fail("%d lines shown in a %dx%d terminal, not one: %r" % (len(shown), columns, rows, shown))
    y, text = shown[0]
    left, right = len(text) - len(text.lstrip()), columns - len(text.rstrip())
    wanted = "80 x 25"
    if wanted not in text or y != (rows - 1) // 2 or abs(left - right) > 1:
        fail("the line %r at row %d (left %d, right %d) is not a centred one naming %s" %
             (text.strip(), y, left, right, wanted))
    print("small: %r centred in %dx%d" % (text.strip(), columns, rows))


def picture_size(path):
    import struct
    return struct.unpack(">II", open(path, "rb").read(24)[16:24])


def read_palette(path):
    import struct
    data = open(path, "rb").read()
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        if data[pos + 4:pos + 8] == b"PLTE":
            return data[pos + 8:pos + 8 + length].ljust(768, b"\0")
        pos += 12 + length
    return bytes(768)


def main():
    what = sys.argv[1]
    read = lambda path: open(path, encoding="utf-8", errors="replace").read()
    if what == "title":
        check_title(read(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif what == "cells":
        check_cells(sys.argv[2], read(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], int(sys.argv[7]),
                    int(sys.argv[8]) if len(sys.argv) > 8 else 0)
    elif what == "small":
        check_small(read(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    else:
        fail("unknown check " + what)


if __name__ == "__main__":
    main()
