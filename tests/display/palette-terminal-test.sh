#!/usr/bin/env bash
# Palette mode in xterm -ti vt340 under Xvfb: the picture drawn once as a
# sixel image whose shared colour registers are the DAC. Paused with the
# launcher's keys, the screenshot of the picture area is the snapshot of
# the frame that the status line names at the integer scale, each
# component within 1 of 255 (xterm's percentages, measured); so after a
# frame step (which sends only registers) and after a resize (which sends
# the image again). ESC ends it; then the terminal answers the same
# questions as it did before the run (register mode, registers, colours).
#
# The program runs under tests/display/pty_tap.py (the status line, the
# counts of images, keys typed); terminal_answers.py asks the questions
# before and after, in the same xterm.
# Usage: tests/display/palette-terminal-test.sh [build/palwave]
set -u
here=$(cd "$(dirname "$0")" && pwd)
palwave=$(realpath "${1:-build/palwave}")
work=$(mktemp -d)
suite=palette-terminal
. "$here/../lib.sh"
in_terminal_xvfb 1800x1100x24

state="$work/xterm"
mkdir -p "$state"
frames=""
for f in $(seq 100 3000); do frames="$frames --snapshot=$f:$state/pic-$f.png"; done
# Before, the run (paused, stepped, resized, ended), after; then the
# terminal stays until the test ends it. (A job started with & from a
# script ignores SIGINT, and so would the program: Ctrl-C is given back
# its default.)
cat >"$state/run.sh" <<SCRIPT
python3 "$here/terminal_answers.py" "$state/before"
env --default-signal=INT python3 "$here/pty_tap.py" "$state" -- "$palwave" --display=terminal --terminal-graphics=auto --aspect=4:3 \
    $frames D 2>"$state/err"
echo \$? >"$state/status"
python3 "$here/terminal_answers.py" "$state/after"
sleep 600
SCRIPT
xterm -ti vt340 -geometry 160x50+0+0 -title palwave-test -e bash "$state/run.sh" >"$state/terminal.log" 2>&1 &
terminal_pid=$!
logs=("$work/check.log" "$state/err" "$state/terminal.log")
count() { awk -v k="$1" '$1 == k {print $2}' "$state/counts" 2>/dev/null; }

# picture_shown: the window's screenshot holds the snapshot of the frame
# the status line names, at a cell of the terminal, within 1 of 255.
# (xterm's pixel size is its window's: the cells begin after its inner
# border of 2 pixels, and what is left over is at the right and bottom.)
picture_shown() {
    local frame columns rows width height ww wh
    frame=$(shown_frame)
    [ -n "$frame" ] && [ -s "$state/pic-$frame.png" ] || { echo "no snapshot for frame '$frame'" >check.log; return 1; }
    read -r columns rows width height <"$state/size"
    read -r ww wh <<<"$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')"
    import -window "$window" -depth 8 rgb:shot.rgb 2>/dev/null || return 1
    convert "$state/pic-$frame.png" -depth 8 rgb:snapshot.rgb || return 1
    local found=0
    python3 "$here/compare_image.py" shot.rgb "$ww" "$wh" \
        "2,2,$((width / columns)),$((height / rows)),$columns,$rows" \
        snapshot.rgb 320 240 any 1 >check.log 2>&1 || found=1
    echo "frame $frame: $(tail -1 check.log)" >>check.log
    return $found
}

if ! wait_for 20 test -s "$state/size" || ! wait_for 10 find_window; then
    check "xterm starts the program" false
    finish
fi
check "the terminal answered the questions before the run" grep -q $'\x1b\\[?1070;' "$state/before"
check "auto picks palette in xterm -ti vt340; the status line names it" wait_for 20 status_has "palette"
wait_for 20 test -s "$state/pic-300.png"
type_keys '\x1dp'
check "Ctrl-] p pauses" wait_for 10 status_has paused
check "paused, the picture is the snapshot of the frame named" wait_for 10 picture_shown
sed 's/^/     /' check.log
images=$(count sixel_images)
before=$(shown_frame)
type_keys '\x1df'
check "a frame step shows the next frame" wait_for 10 eval '[ "$(shown_frame)" = $((before + 1)) ]'
check "... as its snapshot" wait_for 10 picture_shown
sed 's/^/     /' check.log
check "... by register updates alone: no image sent again" test "$(count sixel_images)" = "$images"
xdotool windowsize "$window" 1100 800
check "resized, the picture is fitted again and is the snapshot" wait_for 10 picture_shown
sed 's/^/     /' check.log
check "... an image sent again for the new size" eval '[ "$(count sixel_images)" -gt "$images" ]'
# The colour table (17 columns at the right edge): the picture goes beside
# it, centred in the columns left (a column free on either side), as
# palwave places it.
beside_table() {
    local columns rows width height
    picture_shown || return 1
    read -r columns rows width height <"$state/size"
    sed -n 's/.*the \([0-9]*\) x [0-9]* picture at pixel [0-9]*,[0-9]* (cell \([0-9]*\)\.00,.*/\1 \2/p' check.log |
        tail -1 | awk -v c="$columns" -v cw=$((width / columns)) '{
            w = int(($1 + cw - 1) / cw); want = 1 + int((c - 17 - 2 - w + 1) / 2)
            print "the picture at cell " $2 ", " w " cells wide; beside the table at " want
            exit !($2 == want && $2 + w <= c - 17 - 1) }' >>check.log
}
images=$(count sixel_images)
type_keys '\x1dc'
check "Ctrl-] c: the picture is the snapshot, beside the colour table" wait_for 10 beside_table
sed 's/^/     /' check.log
check "... an image sent again for its new place" eval '[ "$(count sixel_images)" -gt "$images" ]'
type_keys '\x1b'
check "ESC ends the run" wait_for 10 test -s "$state/status"
check "... with no message" test ! -s "$state/err"
# The largest image follows the window, which the test made larger.
answers() { sed 's/\x1b\[?2;0;[0-9]*;[0-9]*S//' "$1"; }
check "after the run the terminal gives the same answers as before (but the largest image)" \
    eval 'wait_for 10 test -s "$state/after" && [ "$(answers "$state/before")" = "$(answers "$state/after")" ]'
finish
