#!/usr/bin/env bash
# The desktop window on a Wayland desktop with no X server (DISPLAY unset),
# through SDL's wayland driver: a weston compositor nested in an Xvfb (its
# x11 backend gives it a keyboard), what the window shows against the
# snapshots of the same frames, and ESC.
# Usage: tests/display/wayland-window-test.sh [build/palwave]
set -u
here=$(cd "$(dirname "$0")" && pwd)
palwave=$(realpath "${1:-build/palwave}")
work=$(mktemp -d)
suite=wayland-window
. "$here/../lib.sh"
xvfb=""
weston=""
run=""
cleanup() {
    [ -n "$run" ] && kill "$run" 2>/dev/null
    [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

if ! start_xvfb "$work/xvfb.log"; then
    logs=("$work/xvfb.log")
    check "Xvfb starts" false
    finish
fi
xvfb=$xvfb_pid
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The compositor's output is a 1280 x 1000 window at the Xvfb's top left.
weston --backend=x11-backend.so --use-pixman --socket=wayland-test --idle-time=0 --width=1280 --height=1000 \
    >"$work/weston.log" 2>&1 &
weston=$!
logs=("$work/weston.log")
check "weston starts in the Xvfb" wait_for 10 test -S "$XDG_RUNTIME_DIR/wayland-test"

shoot() {  # takes a screenshot of the compositor's output
    import -window root "$work/shot.png" && convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
}
# The window's place on the compositor's output: the rows with 600 or more
# black pixels in a row (the text screen's background and the bars beside
# it; weston's own background and panel are never pure black), within the
# output's 1000 rows.
place() {
    geometry=$(python3 - "$work/shot.rgb" <<'EOF'
import sys
shot = open(sys.argv[1], 'rb').read()
width, rows = 1280, 1000
found = []
for y in range(rows):
    line = shot[y * width * 3:(y + 1) * width * 3]
    best, start, run_start = (0, 0), None, None
    for x in range(width + 1):
        black = x < width and line[x * 3:x * 3 + 3] == b'\0\0\0'
        if black and run_start is None:
            run_start = x
        if not black and run_start is not None:
            if x - run_start > best[0]:
                best = (x - run_start, run_start)
            run_start = None
    if best[0] >= 600:
        found.append((y, best[1], best[0]))
if not found:
    sys.exit(1)
top, bottom = found[0][0], found[-1][0]
print(found[0][1], top, found[0][2], bottom - top + 1)
EOF
)
}
shows() {  # shows PNGS...: the window shows one of the snapshots now
    shoot && place && python3 "$here/compare_window.py" "$work/shot.rgb" 1280 $geometry "$@" \
        >"$work/compare.log" 2>&1
}

# The title screen at --scale=2 (640 x 480), its cursor's two phases; the
# compositor draws the pointer into its output, out of the way here.
cd "$work"
xdotool mousemove 1270 990
logs=("$work/err1" "$work/compare.log" "$work/weston.log")
env -u DISPLAY WAYLAND_DISPLAY=wayland-test "$palwave" --display=window --scale=2 --snapshot=40:title-a.png \
    --snapshot=48:title-b.png --trace="$work/trace1.jsonl" >"$work/out1" 2>"$work/err1" &
run=$!
check "the title snapshots are written" wait_for 10 test -s title-b.png
check "the window shows the title screen as its snapshot" wait_for 10 shows title-a.png title-b.png
echo "   the window at $geometry (x y width height)"
# The keyboard of the Xvfb is the compositor's, whose focus is the window:
# Space ends the credits' wait, and ESC, taken by the first step of the
# picture, ends the run.
xdotool key space Escape
xdotool keyup Escape
reap "$run" 10
run=""
check "Space and ESC typed in the window end the run with exit 0 (got $status)" test "$status" -eq 0
keys=$(sed -n 's/.*"ev":"key","char":\([0-9]*\).*/\1/p' "$work/trace1.jsonl" | tr '\n' ' ')
check "the program took Space, then ESC (read: $keys)" test "$keys" = "32 27 "
finish
