#!/usr/bin/env bash
# The desktop window under Xvfb with SDL's x11 driver: what the window shows
# against the indexed snapshots of the same frames, keys from xdotool, and
# closing the window.
# Usage: tests/display/window-test.sh [build/palwave] [build/tests/close-window]
set -u
here=$(cd "$(dirname "$0")" && pwd)
palwave=$(realpath "${1:-build/palwave}")
close_window=$(realpath "${2:-build/tests/close-window}")
work=$(mktemp -d)
suite=window
. "$here/../lib.sh"
xvfb=""
run=""
cleanup() {
    [ -n "$run" ] && kill "$run" 2>/dev/null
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
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config"
[ -x "$close_window" ] || {
    check "the close-window helper is built ($close_window)" false
    finish
}

window_of() { xdotool search --name "^Palette_Wave$" 2>/dev/null | head -n1; }
has_window() { test -n "$(window_of)"; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus() {  # focus WINDOW: gives it the keyboard
    xdotool windowfocus --sync "$1" 2>/dev/null
    wait_for 5 focused "$1"
}
sized() {  # sized WINDOW WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    [ "${WIDTH:-0}x${HEIGHT:-0}" = "$2x$3" ]
}
shoot() {  # shoot WINDOW: takes a screenshot and notes where the window is
    eval "$(xdotool getwindowgeometry --shell "$1")"
    geometry="$X $Y $WIDTH $HEIGHT"
    import -window root "$work/shot.png" && convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
}
compare() {  # compare PNGS...: the last screenshot shows one of the snapshots
    # shellcheck disable=SC2086
    python3 "$here/compare_window.py" "$work/shot.rgb" 1280 $geometry "$@" >"$work/compare.log" 2>&1
}
exactly() {  # exactly WINDOW PNGS...: every pixel of a text screen below 720 wide
    shoot "$1" || return 1
    shift
    # shellcheck disable=SC2086
    python3 "$here/compare_window.py" --exact-text "$work/shot.rgb" 1280 $geometry "$@" >"$work/compare.log" 2>&1
}
shows() {  # shows WINDOW PNGS...: a screenshot of the window now does
    local id=$1
    shift
    shoot "$id" && compare "$@"
}

# 1. The title screen: the window at scale 3 (960 x 720) against the
# snapshots of the cursor's two phases.
cd "$work"
logs=("$work/err1" "$work/compare.log")
"$palwave" --display=window --scale=3 --snapshot=40:title-a.png --snapshot=48:title-b.png \
    >"$work/out1" 2>"$work/err1" &
run=$!
check "the window opens" wait_for 10 has_window
id=$(window_of)
check "the window is 960 x 720 at --scale=3" sized "$id" 960 720
check "the title snapshots are written" wait_for 10 test -s title-b.png
check "the window shows the title screen as its snapshot" wait_for 5 shows "$id" title-a.png title-b.png
# Resized, the screen stays 4:3 in the middle with bars beside it.
xdotool windowsize "$id" 1000 700
wait_for 5 sized "$id" 1000 700
check "resized to 1000 x 700: letterboxed, still the snapshot" wait_for 5 shows "$id" title-a.png title-b.png

# 2. A key starts the demonstration; the window shows a frame that a
# snapshot of the same run shows too; ESC ends it with exit 0.
kill "$run" 2>/dev/null
wait "$run" 2>/dev/null
run=""

# --scale larger than the screen (1280 x 1024): the largest that fits, on
# the screen, and one line saying so.
logs=("$work/err9")
"$palwave" --display=window --scale=16 >/dev/null 2>"$work/err9" &
run=$!
wait_for 10 has_window
id=$(window_of)
check "--scale=16 on a 1280 x 1024 screen opens at --scale=4 (1280 x 960)" wait_for 5 sized "$id" 1280 960
on_screen() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ]
}
check "... on the screen" on_screen "$id"
check "... and says so in one line" bash -c "[ \$(wc -l <'$work/err9') -eq 1 ] && grep -q -- 'using --scale=4' '$work/err9'"
kill "$run" 2>/dev/null
wait "$run" 2>/dev/null
run=""
wait_for 5 bash -c '! xdotool search --name "^Palette_Wave$" >/dev/null 2>&1'
logs=("$work/err2" "$work/compare.log")
frames=""
for f in $(seq 150 520); do frames="$frames --snapshot=$f:pic-$f.png"; done
# shellcheck disable=SC2086
"$palwave" --display=window --scale=3 --trace="$work/trace2.jsonl" $frames >"$work/out2" 2>"$work/err2" &
run=$!
wait_for 10 has_window
id=$(window_of)
focus "$id"
xdotool key F5
check "after the key the picture's snapshots are written" wait_for 10 test -s pic-300.png
shoot "$id"
# The snapshots of the frames up to the one on the screen are written by now
# or soon after.
wait_for 10 test -s pic-520.png
check "the window shows the picture as a snapshot of the same frame" compare $(ls pic-*.png)
xdotool key Escape
reap "$run" 10
run=""
check "ESC ends the run with exit 0 (got $status)" test "$status" -eq 0
check "the run reports no problem" test ! -s "$work/err2"
keys=$(sed -n 's/.*"ev":"key","char":\([0-9]*\).*/\1/p' "$work/trace2.jsonl" | tr '\n' ' ')
check "F5 came as 0 and its scan code 63, ESC as 27 (read: $keys)" test "$keys" = "0 63 27 "

# 3. Closing the window ends the run at once with exit 0, on the title
# screen and during the picture. Each run starts just after the one before
# has left the display server: the server must not be resetting then.
for stage in title picture; do
    args=(--display=window --scale=2 --snapshot=5:"$work/ready-$stage.png")
    [ "$stage" = picture ] && args+=(D)
    logs=("$work/err3-$stage")
    "$palwave" "${args[@]}" >/dev/null 2>"$work/err3-$stage" &
    run=$!
    wait_for 10 has_window
    id=$(window_of)
    wait_for 10 test -s "$work/ready-$stage.png"
    "$close_window" "$id"
    reap "$run" 5
    run=""
    check "closing the window on the $stage ends the run with exit 0 (got $status)" test "$status" -eq 0
done
# What made such a run end with exit 1: a server that resets when its last
# client leaves refuses connections while it does, and the window of the
# run started then cannot open. Each xprop below is the server's only
# client; a reset would take the root window's property with it.
logs=()
xprop -root -f PALWAVE_TEST 8s -set PALWAVE_TEST kept
kept() { xprop -root PALWAVE_TEST 2>/dev/null | grep -q '"kept"'; }
still_kept() {
    local n
    for n in $(seq 10); do kept || return 1; done
}
check "the display server keeps its state when its last client leaves" still_kept

# 4. F12 writes a numbered picture into the pictures folder, never over
# another, and says where.
mkdir -p "$work/config" "$work/Pictures"
echo 'XDG_PICTURES_DIR="'"$work"'/Pictures"' >"$work/config/user-dirs.dirs"
echo taken >"$work/Pictures/palwave-0001.png"
logs=("$work/err4" "$work/compare.log")
"$palwave" --display=window --scale=2 --snapshot=40:t4a.png --snapshot=48:t4b.png \
    --trace="$work/trace4.jsonl" >/dev/null 2>"$work/err4" &
run=$!
wait_for 10 has_window
id=$(window_of)
wait_for 10 test -s t4b.png
check "at --scale=2 (640 x 480) the text is its 8-dot cells, no column dropped, row k its row k x 400 / 480" \
    wait_for 5 exactly "$id" t4a.png t4b.png
focus "$id"
xdotool key F12
check "F12 writes the next free number" wait_for 5 test -s "$work/Pictures/palwave-0002.png"
check "F12's picture is the indexed title screen at 4:3, 720 x 540" python3 -c "
import sys; sys.path.insert(0, '$here')
from pictures import read_indexed_png
w, h, _, _ = read_indexed_png('$work/Pictures/palwave-0002.png'); sys.exit((w, h) != (720, 540))"
check "F12 left the file already there alone" test "$(cat "$work/Pictures/palwave-0001.png")" = taken
check "F12 says where the picture went" grep -q "Pictures/palwave-0002.png" "$work/err4"
# The notice for two seconds: the picture fills the 640 x 480 window, so
# it goes in the title and nothing is drawn over the picture (the saved
# picture never had it either).
noticed() { xdotool getwindowname "$id" | grep -q "^Palette_Wave - saved .*/Pictures/palwave-0002.png$"; }
notice_beside() { noticed && exactly "$id" t4a.png t4b.png && noticed; }
check "F12's notice is in the title, the window's picture is the screen with nothing over it" \
    wait_for 5 notice_beside
title_plain() { [ "$(xdotool getwindowname "$id")" = "Palette_Wave" ]; }
check "... for two seconds: then the title is the program's name again" wait_for 5 title_plain
# F11 with no window manager: the window covers the screen, the picture
# whole and centred in it; F11 again gives the window back.
focus "$id"
xdotool key F11
at_origin() { eval "$(xdotool getwindowgeometry --shell "$1")"; [ "$X,$Y" = "0,0" ]; }
check "F11 without a window manager covers the screen (1280 x 1024 at 0,0)" \
    bash -c "$(declare -f wait_for sized at_origin); wait_for 5 sized $id 1280 1024 && at_origin $id"
check "... and shows the whole screen, centred" wait_for 5 shows "$id" t4a.png t4b.png
xdotool key F11
check "F11 again: 640 x 480 as before" wait_for 5 sized "$id" 640 480
# A typed character leaves the title screen: once the window shows neither
# of its phases, the program has read it.
wait_for 10 test -s t4b.png
left_title() { ! shows "$id" t4a.png t4b.png; }
xdotool key a
wait_for 10 left_title
kill -TERM "$run"
reap "$run" 5
run=""
check "a typed character reaches the program" grep -q '"ev":"key","char":97' "$work/trace4.jsonl"
check "SIGTERM ends the run with exit 0 (got $status)" test "$status" -eq 0

# 5. The adapter check rings the bell: without a sound device it is silent,
# never an error.
none_status=$(
    "$palwave" --display=none --adapter=cga >/dev/null 2>&1
    echo $?
)
logs=("$work/err6")
env -u SDL_AUDIODRIVER XDG_RUNTIME_DIR="$work/no-sound" "$palwave" --display=window --adapter=cga \
    >"$work/out6" 2>"$work/err6"
status=$?
check "the bell without a sound device: exit $status as with the display none ($none_status)" \
    test "$status" -eq "$none_status"
check "... no complaint on stderr" test ! -s "$work/err6"
check "... and the message on stdout" grep -q "VGA or MCGA" "$work/out6"

# 6. --display=window without a display server: a message and exit 1.
logs=("$work/err5")
DISPLAY= "$palwave" --display=window >/dev/null 2>"$work/err5"
status=$?
check "--display=window without a display server exits 1 (got $status)" test "$status" -eq 1
check "... and says why" grep -q "no display server" "$work/err5"
# 7. The launcher's keys: the colour table and the key list drawn on the
# window, pause, frame and animation steps, speed. The program sees none of
# them, and F12's picture with the table shown is the emulated screen of a
# frame, as a snapshot of that frame has it (both at 4:3, F12's default).
logs=("$work/err7")
frames=""; for f in $(seq 60 300); do frames="$frames --snapshot=$f:keys-$f.png"; done
# shellcheck disable=SC2086
"$palwave" --display=window --scale=2 --aspect=4:3 --keys=0.5:SPACE,9:ESC --trace="$work/trace7.jsonl" $frames \
    >/dev/null 2>"$work/err7" &
run=$!
wait_for 5 has_window; id=$(window_of)
focus "$id"
xdotool key Menu
wait_for 10 test -s keys-120.png
# The window takes its keys in the order they come: none waits for the one
# before it to be done.
xdotool key Pause
for k in Scroll_Lock shift+Scroll_Lock ctrl+F11 ctrl+F12 shift+Menu shift+Menu Scroll_Lock; do xdotool key "$k"; done
# The swatches of entries 103 to 106 (the shadow's colours, which never
# change) where the layout puts the grid for a 640 x 480 window: beside
# the picture, 18 dots a swatch, which leaves the picture 320 dots wide
# with a margin of 8 on either side (for a torn frame's marks).
# Screenshots are taken until the window shows them (the key list it
# showed and hid again has gone).
table_shown() {
    shoot "$id"
    python3 -c "
import sys
x, y, w, h = [int(v) for v in '$geometry'.split()]
data = open('$work/shot.rgb', 'rb').read()
def at(px, py):
    i = ((y + py) * 1280 + x + px) * 3
    return tuple(data[i:i + 3])
# picture 320 x 240 at (8, 100); grid 288 x 288 at (340, 76)
gx, gy, s = 340, 76, 18
want = {103: (0, 113, 97), 104: (0, 105, 97), 105: (0, 97, 97), 106: (0, 89, 97)}
bad = [(e, at(gx + (e % 16) * s + s // 2, gy + (e // 16) * s + s // 2), c) for e, c in want.items()
       if at(gx + (e % 16) * s + s // 2, gy + (e // 16) * s + s // 2) != c]
print('   swatches', bad if bad else 'as the DAC holds them')
sys.exit(1 if bad else 0)"
}
check "the colour table is drawn on the window while paused" wait_for 5 table_shown
# Pointing at swatch 103 shows the pixels of that colour (the shadow's
# first step) inverted in the picture: 255 - (0, 113, 97).
xdotool mousemove --window "$id" $((340 + 7 * 18 + 9)) $((76 + 6 * 18 + 9))
inverted_shown() {
    shoot "$id"
    python3 -c "
x, y, w, h = [int(v) for v in '$geometry'.split()]
data = open('$work/shot.rgb', 'rb').read()
inverted = sum(1 for py in range(100, 340) for px in range(8, 328)
               if data[((y + py) * 1280 + x + px) * 3:((y + py) * 1280 + x + px) * 3 + 3] == bytes((255, 142, 158)))
print('   pixels inverted:', inverted)
raise SystemExit(0 if inverted > 100 else 1)"
}
check "pointing at a swatch shows its pixels inverted" wait_for 5 inverted_shown
xdotool mousemove --window "$id" 5 470
before=$(ls "$work/Pictures" | wc -l)
xdotool key F12
wait_for 5 test "$(ls "$work/Pictures" | wc -l)" -gt "$before"
picture=$(ls -t "$work/Pictures"/palwave-*.png | head -n1)
# Still paused, the table hidden again: the picture fills the 640 x 480
# window, so nothing is drawn on it and the title says the clock is paused.
xdotool key Menu
# shellcheck disable=SC2046
check "paused with the table hidden, the window is a snapshot's picture with nothing over it" \
    wait_for 5 shows "$id" $(ls keys-*.png)
title_paused() { [ "$(xdotool getwindowname "$1")" = "Palette_Wave (paused)" ]; }
check "... and its title says it is paused" wait_for 5 title_paused "$id"
# The key list with the table hidden: at 640 x 480 it goes below the
# picture, which shrinks to 336 x 252 at (152, 0) and still shows a
# snapshot's frame, nothing over it.
picture_at() {  # picture_at WINDOW X Y W H PNGS...: every pixel of that part of the window is one of them
    local px=$2 py=$3 pw=$4 ph=$5
    shoot "$1" || return 1
    shift 5
    read -r wx wy _ <<<"$geometry"
    python3 "$here/compare_window.py" --view "$work/shot.rgb" 1280 $((wx + px)) $((wy + py)) "$pw" "$ph" "$@" \
        >"$work/compare.log" 2>&1
}
list_below() {
    shoot "$id"
    python3 -c "
x, y, w, h = [int(v) for v in '$geometry'.split()]
data = open('$work/shot.rgb', 'rb').read()
# the list's box: 544 x 220 at (48, 260); its background between the lines
inside = sum(1 for py in range(262, 478, 4) for px in range(50, 590, 4)
             if data[((y + py) * 1280 + x + px) * 3:((y + py) * 1280 + x + px) * 3 + 3] == bytes((16, 18, 28)))
print('   key list background dots sampled:', inside)
raise SystemExit(0 if inside > 3000 else 1)"
}
xdotool key shift+Menu
logs=("$work/err7" "$work/compare.log")
# shellcheck disable=SC2046
check "the key list goes below the picture, which is smaller and still a snapshot's frame" \
    wait_for 5 picture_at "$id" 152 0 336 252 $(ls keys-*.png)
check "... and the list is drawn below it" list_below
xdotool key shift+Menu
xdotool key Menu
xdotool key Pause
wait_for 10 test -s keys-300.png
check "F12 with the table shown saves the emulated screen of a frame, as its snapshot" python3 -c "
import glob, sys; sys.path.insert(0, '$here')
from pictures import read_indexed_png
def look(p):
    w, h, pixels, palette = read_indexed_png(p)
    return (w, h, bytes(pixels), bytes(palette))
saved = look('$picture')
same = [p for p in glob.glob('$work/keys-*.png') if look(p) == saved]
print('   F12 picture', '$picture', 'equals', sorted(same)[:3])
sys.exit(0 if same else 1)"
reap "$run" 15
run=""
check "the run with the launcher's keys ends by its ESC with exit 0 (got $status)" test "$status" -eq 0
keys=$(sed -n 's/.*"ev":"key","char":\([0-9]*\).*/\1/p' "$work/trace7.jsonl" | tr '\n' ' ')
check "the program read only the --keys, none of the launcher's (read: $keys)" test "$keys" = "32 27 "

# 8. ESC while paused ends the run as it ends a running one: the clock
# goes on for the program to take it.
logs=("$work/err8")
"$palwave" --display=window --scale=2 --snapshot=5:"$work/ready8.png" --trace="$work/trace8.jsonl" D \
    >/dev/null 2>"$work/err8" &
run=$!
wait_for 10 has_window
id=$(window_of)
wait_for 10 test -s "$work/ready8.png"
focus "$id"
xdotool key Pause
check "Pause in the picture pauses the run (the title says so)" wait_for 5 title_paused "$id"
xdotool key Escape
reap "$run" 10
run=""
check "ESC while paused ends the run with exit 0 (got $status)" test "$status" -eq 0
keys=$(sed -n 's/.*"ev":"key","char":\([0-9]*\).*/\1/p' "$work/trace8.jsonl" | tr '\n' ' ')
check "... the program took the ESC (read: $keys)" test "$keys" = "27 "
finish
