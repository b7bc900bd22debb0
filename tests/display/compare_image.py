#!/usr/bin/env python3
"""compare_image.py SHOT.rgb SHOT_WIDTH SHOT_HEIGHT AREA SNAPSHOT.rgb SNAPSHOT_WIDTH SNAPSHOT_HEIGHT SCALE TOLERANCE

Looks in a screenshot of a terminal (raw RGB) for a snapshot of the
picture (raw RGB) enlarged SCALE times, anywhere in the terminal's cells
(an image covers whole cells, the picture centred in it). AREA is
X,Y,CELL_WIDTH,CELL_HEIGHT,COLUMNS,ROWS: where the terminal's cells are in
the screenshot. Every pixel of the picture
area must be the snapshot's pixel it enlarges, each component within
TOLERANCE (0: exact). SCALE "any" tries every scale that fits, the
largest first.

Prints where the picture was found, or how close the best place came;
exits 1 when it is nowhere."""
import sys


def main():
    shot_path, shot_w, shot_h, area, snap_path, snap_w, snap_h, scale, tolerance = sys.argv[1:10]
    shot_w, shot_h, snap_w, snap_h, tolerance = map(int, (shot_w, shot_h, snap_w, snap_h, tolerance))
    area = tuple(map(int, area.split(",")))
    shot = open(shot_path, "rb").read()
    snap = open(snap_path, "rb").read()
    if len(shot) != shot_w * shot_h * 3 or len(snap) != snap_w * snap_h * 3:
        print("the pictures are not the sizes given")
        return 1
    if scale != "any":
        return find(shot, shot_w, shot_h, area, snap, snap_w, snap_h, int(scale), tolerance)
    for s in range(min(shot_w // snap_w, shot_h // snap_h), 0, -1):
        if find(shot, shot_w, shot_h, area, snap, snap_w, snap_h, s, tolerance) == 0:
            return 0
    return 1


def find(shot, shot_w, shot_h, area, snap, snap_w, snap_h, scale, tolerance):
    ax, ay, cw, ch, columns, rows = area
    w, h = snap_w * scale, snap_h * scale
    # The snapshot's rows enlarged, as the terminal should show them.
    wanted = []
    for sy in range(snap_h):
        row = snap[sy * snap_w * 3:(sy + 1) * snap_w * 3]
        wanted.append(b"".join(row[x * 3:x * 3 + 3] * scale for x in range(snap_w)))
    def row_matches(x, y, sy):
        o = (y * shot_w + x) * 3
        got = shot[o:o + w * 3]
        want = wanted[sy]
        if got == want:
            return True
        if not tolerance:
            return False
        return all(abs(a - b) <= tolerance for a, b in zip(got, want))

    def sample_matches(x, y):
        # A quick look at a few rows and columns before the whole.
        for sy in (0, snap_h // 3, snap_h // 2, snap_h - 1):
            o = ((y + sy * scale) * shot_w + x) * 3
            for sx in range(0, snap_w, max(1, snap_w // 16)):
                p = o + sx * scale * 3
                q = sx * scale * 3
                for c in range(3):
                    if abs(shot[p + c] - wanted[sy][q + c]) > tolerance:
                        return False
        return True

    best = None
    right, bottom = min(shot_w, ax + columns * cw) - w, min(shot_h, ay + rows * ch) - h
    # The first pixel of the snapshot's middle row: a quick test of each place.
    py = (snap_h // 2) * scale
    probe = wanted[snap_h // 2][:3]
    for y in range(ay, bottom + 1):
        o = ((y + py) * shot_w) * 3
        for x in range(ax, right + 1):
            p = o + x * 3
            if (abs(shot[p] - probe[0]) > tolerance or abs(shot[p + 1] - probe[1]) > tolerance
                    or abs(shot[p + 2] - probe[2]) > tolerance):
                continue
            if not sample_matches(x, y):
                continue
            wrong = 0
            for k in range(h):
                if not row_matches(x, y + k, k // scale):
                    wrong += 1
            column, row = (x - ax) / cw, (y - ay) / ch
            if wrong == 0:
                print("the %d x %d picture at pixel %d,%d (cell %.2f,%.2f) is the snapshot at scale %d%s" %
                      (w, h, x, y, column, row, scale, " within %d" % tolerance if tolerance else ", exactly"))
                return 0
            if best is None or wrong < best[0]:
                best = (wrong, x, y)
    if best:
        print("closest at pixel %d,%d: %d of %d rows differ" % (best[1], best[2], best[0], h))
    else:
        print("the snapshot at scale %d is nowhere in the terminal's cells" % scale)
    return 1


if __name__ == "__main__":
    sys.exit(main())
