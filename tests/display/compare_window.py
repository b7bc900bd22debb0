#!/usr/bin/env python3
"""compare_window.py SHOT.rgb SHOT_WIDTH X Y W H SNAPSHOT.png...

Takes the screenshot's pixel at the centre of every source pixel of the
window at X,Y (W x H) and looks for a snapshot that has exactly those
colours. Prints the matching snapshot, or the closest one, and exits 1 when
none matches."""
import sys

from pictures import fit_four_three, read_indexed_png, rgb_of


def main():
    shot_path, shot_width, wx, wy, ww, wh = sys.argv[1], *map(int, sys.argv[2:7])
    shot = open(shot_path, "rb").read()
    vx, vy, vw, vh = fit_four_three(ww, wh)
    sampled = {}
    candidates = []
    for path in sys.argv[7:]:
        width, height, pixels, palette = read_indexed_png(path)
        if (width, height) not in sampled:
            planes = [bytearray(width * height) for _ in range(3)]
            xs = [wx + vx + (2 * sx + 1) * vw // (2 * width) for sx in range(width)]
            i = 0
            for sy in range(height):
                row = (wy + vy + (2 * sy + 1) * vh // (2 * height)) * shot_width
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
