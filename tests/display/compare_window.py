#!/usr/bin/env python3
"""compare_window.py [--exact-text | --view] SHOT.rgb SHOT_WIDTH X Y W H SNAPSHOT.png...

Takes the screenshot's pixel of every source pixel of the window at X,Y
(W x H), at the centre of its columns and on its first row (the window's
row k shows source row floor(k x height / view height)), and looks for a
snapshot that has exactly those colours. A text snapshot (9-dot cells) is
compared as the window shows it below 720 wide: in 8-dot cells. Prints the matching snapshot, or the closest one, and exits 1 when
none matches. --view: X,Y (W x H) is the picture itself, at any size (the
window shrinks it beside its key list), and every one of its pixels is
compared with the 320 x 200 picture (a 4:3 snapshot's repeated rows taken
back), as the window's scaler maps them: column x shows source column
floor((2x + 1) x 320 / 2W), row k source row floor(k x 200 / H)."""
import sys

from pictures import fit_four_three, read_indexed_png, rgb_of


def eight_dots(width, height, pixels):
    """A 9-dot text picture in the adapter's 8-dot cells: each cell's
    first 8 dots."""
    keep = [x for x in range(width) if x % 9 != 8]
    rows = []
    for y in range(height):
        line = pixels[y * width:(y + 1) * width]
        rows.append(bytes(line[x] for x in keep))
    return len(keep), b"".join(rows)


def exact_text(shot, shot_width, wx, wy, ww, wh, paths):
    """Every pixel of the view: column x is column x of the 8-dot picture,
    row k its row floor(k x 400 / view height)."""
    vx, vy, vw, vh = fit_four_three(ww, wh)
    for path in paths:
        width, height, pixels, palette = read_indexed_png(path)
        width, pixels = eight_dots(width, height, pixels)
        if vw != width:
            print("the view is %d wide, the 8-dot picture %d" % (vw, width))
            return 1
        wrong = 0
        for k in range(vh):
            source = pixels[(k * height // vh) * width:(k * height // vh + 1) * width]
            o = ((wy + vy + k) * shot_width + wx + vx) * 3
            got = shot[o:o + vw * 3]
            want = b"".join(bytes(palette[i * 3:i * 3 + 3]) for i in source)
            wrong += sum(1 for x in range(vw) if got[x * 3:x * 3 + 3] != want[x * 3:x * 3 + 3])
        if wrong == 0:
            print("every pixel of the %dx%d view is %s in 8-dot cells, rows floor(k x %d / %d)" %
                  (vw, vh, path, height, vh))
            return 0
        print("%s: %d pixels differ" % (path, wrong))
    return 1


def every_pixel(shot, shot_width, vx, vy, vw, vh, paths):
    columns = [(2 * x + 1) * 320 // (2 * vw) for x in range(vw)]
    best = None
    for path in paths:
        width, height, pixels, palette = read_indexed_png(path)
        if width != 320 or height not in (200, 240):
            print("%s: %d x %d, not the picture" % (path, width, height))
            continue
        # Stored row s of a 4:3 snapshot is its rows r with floor(r x 200 / 240) = s.
        rows = {}
        for r in range(height):
            rows.setdefault(r * 200 // height, pixels[r * width:(r + 1) * width])
        wrong = 0
        for k in range(vh):
            source = rows[k * 200 // vh]
            o = ((vy + k) * shot_width + vx) * 3
            got = shot[o:o + vw * 3]
            for x in range(vw):
                c = source[columns[x]]
                if got[x * 3:x * 3 + 3] != bytes(palette[c * 3:c * 3 + 3]):
                    wrong += 1
        if wrong == 0:
            print("every pixel of the %dx%d picture at %d,%d is %s" % (vw, vh, vx, vy, path))
            return 0
        if best is None or wrong < best[0]:
            best = (wrong, path)
    print("no snapshot matches the picture; closest %s with %d pixels wrong" % (best[1], best[0]) if best else
          "no snapshots to compare")
    return 1


def main():
    if sys.argv[1] == "--view":
        shot_path, shot_width, vx, vy, vw, vh = sys.argv[2], *map(int, sys.argv[3:8])
        return every_pixel(open(shot_path, "rb").read(), shot_width, vx, vy, vw, vh, sys.argv[8:])
    if sys.argv[1] == "--exact-text":
        shot_path, shot_width, wx, wy, ww, wh = sys.argv[2], *map(int, sys.argv[3:8])
        return exact_text(open(shot_path, "rb").read(), shot_width, wx, wy, ww, wh, sys.argv[8:])
    shot_path, shot_width, wx, wy, ww, wh = sys.argv[1], *map(int, sys.argv[2:7])
    shot = open(shot_path, "rb").read()
    vx, vy, vw, vh = fit_four_three(ww, wh)
    sampled = {}
    candidates = []
    for path in sys.argv[7:]:
        width, height, pixels, palette = read_indexed_png(path)
        if width in (720, 360) and height == 400 and vw < 720:
            width, pixels = eight_dots(width, height, pixels)
        if (width, height) not in sampled:
            planes = [bytearray(width * height) for _ in range(3)]
            xs = [wx + vx + (2 * sx + 1) * vw // (2 * width) for sx in range(width)]
            i = 0
            for sy in range(height):
                row = (wy + vy + (sy * vh + height - 1) // height) * shot_width
                for x in xs:
                    o = (row + x) * 3
                    planes[0][i], planes[1][i], planes[2][i] = shot[o], shot[o + 1], shot[o + 2]
                    i += 1
            sampled[(width, height)] = [bytes(p) for p in planes]
        got = sampled[(width, height)]
        want = rgb_of(pixels, palette)
        if got == want:
            print("window matches %s at all %d source pixels" % (path, width * height))
            return 0
        candidates.append((path, got, want))
    best = None
    for path, got, want in candidates:
        wrong = sum(1 for a in zip(*got, *want) if a[:3] != a[3:])
        if best is None or wrong < best[0]:
            best = (wrong, path)
    print("no snapshot matches the window; closest %s with %d pixels wrong" % (best[1], best[0]) if best else
          "no snapshots to compare")
    return 1


if __name__ == "__main__":
    sys.exit(main())
