#!/usr/bin/env bash
# The picture as whole images in real terminals under Xvfb: mlterm with
# sixel, kitty with its graphics protocol (on Mesa's software GL). Paused
# with the launcher's keys, the screenshot of the picture area is the
# snapshot of the frame that the status line names, pixel for pixel at the
# integer scale (kitty exactly, sixel within its percentage rounding); so
# after a frame step, after a resize, and for a torn frame on --bus=xt S0.
# A terminal too small for scale 1 shows cells and says so. Ctrl-C ends it.
#
# The program runs under tests/display/pty_tap.py, which passes everything
# through and keeps the text of the screen (the status line) and counts of
# what was sent; keys are typed through it.
# Usage: tests/display/image-terminal-test.sh [build/palwave]
set -u
here=$(cd "$(dirname "$0")" && pwd)
palwave=$(realpath "${1:-build/palwave}")
work=$(mktemp -d)
suite=image-terminals
. "$here/../lib.sh"
in_terminal_xvfb 1800x1100x24

# The sixel percentages (0-100) cannot give every 8-bit value: each
# component may be this far from the snapshot's in a sixel terminal.
sixel_tolerance=2

# start_terminal NAME COLUMNS ROWS STATE -- ARGUMENTS: the terminal NAME
# (mlterm or kitty) of COLUMNS x ROWS cells running the program with
# ARGUMENTS under the tap, which keeps its state in STATE. FONT_SIZE may
# set the font's size (mlterm 12, kitty 9: cells of 7 x 14 and 7 x 15).
start_terminal() {
    local name=$1 columns=$2 rows=$3 state=$4
    shift 5
    mkdir -p "$state"
    local run=("python3" "$here/pty_tap.py" "$state" -- "$palwave" --display=terminal "$@")
    case $name in
        mlterm)
            mlterm --sbmod=none --fontsize="${FONT_SIZE:-12}" -g "${columns}x$rows" --title=palwave-test -e "${run[@]}" \
                >"$state/terminal.log" 2>&1 &
            ;;
        kitty)
            LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_size="${FONT_SIZE:-9}" -o "initial_window_width=${columns}c" \
                -o "initial_window_height=${rows}c" -o remember_window_size=no -o confirm_os_window_close=0 \
                --title=palwave-test "${run[@]}" >"$state/terminal.log" 2>&1 &
            ;;
    esac
    terminal_pid=$!
    wait_for 20 test -s "$state/size" || return 1
    window=""
    wait_for 10 find_window || return 1
}

# picture_shown TOLERANCE: the window's screenshot holds the snapshot of
# the frame the status line names, at a cell of the terminal.
picture_shown() {
    local tolerance=$1 frame columns rows width height geometry ww wh
    frame=$(shown_frame)
    [ -n "$frame" ] && [ -s "$state/pic-$frame.png" ] || { echo "no snapshot for frame '$frame'" >check.log; return 1; }
    read -r columns rows width height <"$state/size"
    geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    read -r ww wh <<<"$geometry"
    import -window "$window" -depth 8 rgb:shot.rgb 2>/dev/null || return 1
    convert "$state/pic-$frame.png" -depth 8 rgb:snapshot.rgb || return 1
    # The cells begin after the window's margins, the same on both sides.
    local status=0
    python3 "$here/compare_image.py" shot.rgb "$ww" "$wh" \
        "$(((ww - width) / 2)),$(((wh - height) / 2)),$((width / columns)),$((height / rows)),$columns,$rows" \
        snapshot.rgb 320 240 any "$tolerance" >compare.log 2>&1 || status=1
    echo "frame $frame: $(tail -1 compare.log)" >check.log
    return $status
}
logs=("$work/check.log")

# One terminal: the program paused, stepped, resized, too small, ended.
terminal() {
    local name=$1 mode=$2 tolerance=$3 frames="" f
    state="$work/$name"
    mkdir -p "$state"
    for f in $(seq 100 3000); do frames="$frames --snapshot=$f:$state/pic-$f.png"; done
    # shellcheck disable=SC2086
    if ! start_terminal "$name" 160 50 "$state" -- --terminal-graphics="$mode" --aspect=4:3 $frames \
        D 2>"$state/err"; then
        check "$name starts" false
        return
    fi
    logs=("$work/check.log" "$state/err" "$state/terminal.log")
    check "$name: the status line names $mode and its scale" wait_for 20 status_has "$mode at [1-9]x"
    wait_for 20 test -s "$state/pic-300.png"
    type_keys '\x1dp'
    check "$name: Ctrl-] p pauses" wait_for 10 status_has paused
    check "$name: paused, the picture is the snapshot of the frame named" wait_for 10 picture_shown "$tolerance"
    sed 's/^/     /' check.log
    local before
    before=$(shown_frame)
    type_keys '\x1df'
    check "$name: a frame step shows the next frame" wait_for 10 eval '[ "$(shown_frame)" = $((before + 1)) ]'
    check "$name: ... as its snapshot" wait_for 10 picture_shown "$tolerance"
    sed 's/^/     /' check.log
    # Resized: the picture is fitted again, at the new size's scale.
    xdotool windowsize "$window" 900 700
    check "$name: resized, the picture is fitted again" wait_for 10 picture_shown "$tolerance"
    sed 's/^/     /' check.log
    type_keys '\x03'
    check "$name: Ctrl-C ends the run" wait_for 10 gone "$terminal_pid"
    terminal_pid=""
    check "$name: ... with no message" test ! -s "$state/err"
}

# Too small for scale 1: in mlterm's cells of 4 x 7 pixels at font size 5,
# 90 x 30 of them are 360 x 210 pixels. Cells, and the status line says
# so; larger, the picture again.
too_small() {
    local name=$1 mode=$2
    state="$work/$name-small"
    mkdir -p "$state"
    if ! FONT_SIZE=5 start_terminal "$name" 90 30 "$state" -- --terminal-graphics="$mode" D 2>"$state/err"; then
        check "$name starts with a small font" false
        return
    fi
    logs=("$work/check.log" "$state/err" "$state/terminal.log")
    local size
    size=$(cat "$state/size")
    check "$name: at $size, too small for the picture at scale 1, the status line says cells" \
        wait_for 20 status_has "$mode (too small: cells)"
    xdotool windowsize "$window" 700 500
    check "$name: larger, $mode again" wait_for 10 status_has "$mode at [1-9]x"
    type_keys '\x03'
    check "$name: Ctrl-C ends the run" wait_for 10 gone "$terminal_pid"
    terminal_pid=""
}

# A torn frame: on the xt bus with S0 the upload runs into the picture.
# The choice is auto's: on such a bus it takes whole frames over palette
# mode, the terminal's own kind.
torn() {
    local name=$1 mode=$2 tolerance=$3
    state="$work/$name-torn"
    mkdir -p "$state"
    local frames="" f
    for f in $(seq 100 3000); do frames="$frames --snapshot=$f:$state/pic-$f.png"; done
    # shellcheck disable=SC2086
    if ! start_terminal "$name" 160 50 "$state" -- --bus=xt --aspect=4:3 $frames D S0 2>"$state/err"; then
        check "$name starts on the xt bus" false
        return
    fi
    logs=("$work/check.log" "$state/err" "$state/terminal.log")
    check "$name: on the xt bus auto takes $mode" wait_for 20 status_has "$mode at [1-9]x"
    wait_for 20 test -s "$state/pic-300.png"
    type_keys '\x1dp'
    wait_for 10 status_has paused
    check "$name: a torn frame is its snapshot, row by row" wait_for 10 picture_shown "$tolerance"
    sed 's/^/     /' check.log
    check "$name: ... and it is torn" status_has "(in the picture)"
    type_keys '\x03'
    wait_for 10 gone "$terminal_pid"
    terminal_pid=""
}

terminal mlterm sixel "$sixel_tolerance"
torn mlterm sixel "$sixel_tolerance"
too_small mlterm sixel
terminal kitty kitty 0
torn kitty kitty 0
finish
