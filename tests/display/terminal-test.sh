#!/usr/bin/env bash
# The terminal display under tmux: text and colours of the title screen, the
# picture as area means in half blocks at five sizes and three colour
# depths, a terminal too small, one without colours, Ctrl-C, Ctrl-Z and fg,
# and the terminal settings given back.
# Usage: tests/display/terminal-test.sh [build/palwave]
set -u
here=$(cd "$(dirname "$0")" && pwd)
palwave=$(realpath "${1:-build/palwave}")
work=$(mktemp -d)
socket="palwave-test-$$"
suite=terminal
. "$here/../lib.sh"
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
t() { tmux -L "$socket" "$@"; }
capture() { t capture-pane -p -e -N -t "$1" >"$2"; }
pane_has() { t capture-pane -p -J -t "$1" | grep -q -- "$2"; }  # -J: wrapped lines joined
# The pane's shell starts the program through `pidrun`, which leaves the
# program's process id in `pid` (sh writes its own, then becomes the program).
# run_in_pane [clear] [then] -- ARGS: `clear` first; `then` the exit status
# in rc and the terminal settings in after once the run ends.
run_in_pane() {
    local first="" last=""
    while [ "$1" != -- ]; do
        case $1 in
            clear) first="clear; " ;;
            then) last="; echo rc=\$? >rc; stty -g >after" ;;
        esac
        shift
    done
    shift
    rm -f pid rc after
    t send-keys -t main "$first""pidrun '$palwave' --display=terminal $*$last" Enter
    wait_for 5 test -s pid
}
logs=("$work/err" "$work/check.log")
# tmux takes the output and captures the pane one after the other, so a
# capture may show a frame half written over the one before, never worse.
cd "$work"
t -f /dev/null new-session -d -s main -x 160 -y 50 \
    "env PS1='$ ' COLORTERM=truecolor TERM=xterm-256color bash --norc --noprofile -i"
t set-option -g status off
wait_for 5 pane_has main '^\$ '
t send-keys -t main "pidrun() { sh -c 'echo \$\$ >pid; exec \"\$@\"' sh \"\$@\"; }; stty -g >before" Enter
wait_for 5 test -s before
# The snapshots' options are too many for one line typed into the pane:
# its shell reads them from a file.
for f in $(seq 60 700); do echo "--snapshot=$f:pic-$f.png"; done >frames
run_in_pane then -- --color-table --trace=trace1.jsonl --snapshot=30:title.txt '$(cat frames)' 2>err

# The title screen: its text and colours, in the middle of the terminal.
check "the title screen shows" wait_for 5 pane_has main "Press any key to start"
wait_for 5 test -s title.txt
title_shown() {
    capture main title.capture
    python3 "$here/check_terminal.py" title title.capture title.txt 143 49 >check.log 2>&1
}
check "title rows and colours" wait_for 5 title_shown

# The status line on the last row, and the launcher's prefix key: Ctrl-]
# and p pause the whole PC and go on again, and the program sees neither.
status_has() { t capture-pane -p -t main | sed -n 50p | grep -q -- "$1"; }
status_lacks() { ! status_has "$1"; }
check "the status line names the credits screen" wait_for 5 status_has '^credits .*frame'
t send-keys -t main C-] p
check "Ctrl-] p pauses" wait_for 5 status_has paused
t send-keys -t main C-] p
check "... and Ctrl-] p goes on" wait_for 5 status_lacks paused

# A key: the picture as area means in half blocks in the colours of the
# snapshots, of the frames up to the one captured, in the cells left beside
# the colour table (--color-table; 17 columns, it needs 99 x 26) and above
# the status line.
picture_shown() {  # picture_shown COLUMNS ROWS [MARGIN]: MARGIN columns free on either side
    capture main picture.capture
    python3 "$here/check_terminal.py" cells 24bit picture.capture "$1" "$2" . \
        "$(ls | sed -n 's/^pic-\([0-9]*\)\.png$/\1/p' | sort -n | tail -1)" "${3:-0}" >check.log 2>&1
}
t send-keys -t main " "
wait_for 10 test -s pic-250.png
check "picture in half blocks at 160 x 50, 143 x 49 beside the table (a column free each side)" picture_shown 143 49 1
check "the status line follows the animation" wait_for 5 status_has '^picture  [a-z]* phase, stage [1-4], step'

# Resized: the picture is fitted again, beside the table while it fits.
status_row() { t capture-pane -p -t main | sed -n "$1p" | grep -q -- "$2"; }
t resize-window -t main -x 100 -y 40
check "picture fitted again after a resize to 100 x 40, 83 x 39 beside the table" wait_for 5 picture_shown 83 39 1
t resize-window -t main -x 98 -y 40
check "at 98 x 40 no room for the table: the whole width" wait_for 5 picture_shown 98 39
check "... and the status line says what the table needs" \
    wait_for 5 status_row 40 "^colour table: needs 99 x 26, this is 98 x 40"
t resize-window -t main -x 160 -y 50

# The key list goes beside the picture (under the table), never over it.
t send-keys -t main C-] h
check "Ctrl-] h: the key list beside the picture" wait_for 5 pane_has main "p     pause / go on"
check "... the picture whole, 131 x 49, beside it" wait_for 5 picture_shown 131 49 1
t send-keys -t main C-] h
check "... and Ctrl-] h again gives its columns back to the picture" wait_for 5 picture_shown 143 49 1
wait_for 15 test -s pic-700.png

# Ctrl-C ends it with exit 0 and the terminal as it was.
t send-keys -t main C-c
check "Ctrl-C ends the run" wait_for 5 test -s after
check "... with exit 0 ($(cat rc 2>/dev/null))" grep -qx "rc=0" rc
check "... and the terminal settings as before" cmp -s before after
check "... and no message" test ! -s err
check "... back on the shell's screen" pane_has main "stty -g >after"
keys=$(sed -n 's/.*"ev":"key","char":\([0-9]*\).*/\1/p' trace1.jsonl | tr '\n' ' ')
check "the program read only the space, not the launcher's keys (read: $keys)" test "$keys" = "32 "

# Ctrl-Z gives the terminal back to the shell, fg takes it again.
# (A stopped job ends the command line, so the status is asked for after fg.)
run_in_pane clear -- 2>err
wait_for 5 pane_has main "Press any key to start"
t send-keys -t main C-z
check "Ctrl-Z leaves the alternate screen" wait_for 5 pane_has main "Stopped"
t send-keys -t main "stty -g >stopped; fg" Enter
check "fg shows the title screen again" wait_for 5 pane_has main "Press any key to start"
t send-keys -t main C-c
wait_for 5 gone "$(cat pid)"
wait_for 5 pane_has main '^\$ $'
t send-keys -t main "echo rc=\$? >rc; stty -g >after" Enter
check "after Ctrl-Z, fg and Ctrl-C the run ends" wait_for 5 test -s after
check "... with exit 0 ($(cat rc 2>/dev/null))" grep -qx "rc=0" rc
check "... and the terminal settings as before" cmp -s before after

# The picture at each size, held still with SIGSTOP while tmux is asked for
# the cells, which are compared with the snapshots of the frames around.
# A resize takes the terminal a moment: a capture is tried again a few
# times before it counts as a failure. The program runs as a pane's own
# command, so that no shell's job control takes the terminal back while it
# is stopped.
newest_snapshot() { ls "$depth" | sed -n 's/^pic-\([0-9]*\)\.png$/\1/p' | sort -n | tail -1; }
# The program has run two frames past `mark`: it has taken the resize (it
# looks at the size at every wait) and painted at the new size.
past() { [ "$(newest_snapshot)" -ge $(($1 + 2)) ]; }
# tmux has taken everything written before the stop: two captures agree.
settled() {
    capture pic still.capture
    capture pic again.capture
    cmp -s still.capture again.capture
}
still_capture() {  # NAME CHECK-ARGUMENTS, with CAPTURE and LAST in them
    local name=$1 attempt last words mark
    shift
    for attempt in 1 2 3 4 5; do
        mark=$(newest_snapshot)
        wait_for 5 past "$mark"
        kill -STOP "$(cat "$depth/pid")"
        wait_for 5 settled
        last=$(newest_snapshot)
        kill -CONT "$(cat "$depth/pid")"
        words=("${@/CAPTURE/still.capture}")
        words=("${words[@]/LAST/$last}")
        python3 "$here/check_terminal.py" "${words[@]}" >check.log 2>&1 && break
    done
    sed 's/^/     /' check.log
    check "$name" python3 "$here/check_terminal.py" "${words[@]}"
}
# A run that does not end shows what it is doing. (One that has ended may
# wait a moment for tmux to reap it.)
exited() { gone "$1" || ps -o stat= -p "$1" | grep -q '^Z'; }
ended() {
    wait_for 10 exited "$1" && return 0
    { ps -o pid,stat,wchan:32,args -p "$1" | cut -c1-120; tail -n 3 "$depth/err"; } >check.log 2>&1
    return 1
}
sizes="80x25 100x30 120x40 160x50 200x60"
# The cells of the screen in a terminal of $1 x $2: the colour table is
# hidden at the start, the status line takes the last row when the 25 rows
# of a text screen are left above it.
area() {
    local columns=$1 rows=$2
    [ "$rows" -gt 25 ] && rows=$((rows - 1))
    echo "$columns $rows"
}
pictures() {  # DEPTH ENV-ARGUMENTS: the depth expected when env sets up the terminal so
    depth=$1
    shift
    mkdir -p "$depth"
    local frames="" f size
    # A snapshot of every frame the checks may capture: at least 170 s of
    # the run, as a slow machine (a fresh tree, a loaded CI) takes a minute
    # or more over the sizes. The run ends before the last snapshots.
    for f in $(seq 100 12000); do frames="$frames --snapshot=$f:$depth/pic-$f.png"; done
    echo "echo \$\$ >$depth/pid; exec env $* '$palwave' --display=terminal $frames D 2>$depth/err" >"$depth/run.sh"
    t new-session -d -s pic -x 160 -y 50 "bash $depth/run.sh"
    wait_for 10 test -s "$depth/pic-300.png"
    for size in $sizes; do
        t resize-window -t pic -x "${size%x*}" -y "${size#*x}"
        # shellcheck disable=SC2046
        still_capture "$depth colours at $size: the cells are the snapshot box-filtered" \
            cells "$depth" CAPTURE $(area "${size%x*}" "${size#*x}") "$depth" LAST
    done
    t resize-window -t pic -x 60 -y 20
    still_capture "$depth colours: a terminal of 60 x 20 shows one line saying what it needs" small CAPTURE 60 20
    t resize-window -t pic -x 160 -y 50
    still_capture "$depth colours: back at 160 x 50 the picture is shown again" \
        cells "$depth" CAPTURE $(area 160 50) "$depth" LAST
    t send-keys -t pic C-c
    check "$depth colours: Ctrl-C ends the run" ended "$(cat "$depth/pid")"
}
pictures 24bit COLORTERM=truecolor TERM=xterm-256color
pictures 256 -u COLORTERM TERM=xterm-256color
pictures 16 -u COLORTERM TERM=xterm

# A terminal without colours is refused with one line that names the way
# to run without a display.
for term in dumb vt100; do
    rm -f rc
    t send-keys -t main "clear; env -u COLORTERM TERM=$term '$palwave' --display=terminal D 2>err; echo rc=\$? >rc" Enter
    wait_for 5 test -s rc
    check "TERM=$term: refused with status 1 ($(cat rc)) and one line naming --display=none" \
        bash -c "grep -qx rc=1 rc && test \$(wc -l <err) -eq 1 && grep -q -- --display=none err"
done

# ESC in the picture while paused ends the run as it ends a running one:
# exit 0, the terminal as it was, no message.
run_in_pane clear then -- --color-table D 2>err
check "ESC while paused: the picture runs" wait_for 5 status_has '^picture '
t send-keys -t main C-] p
check "... Ctrl-] p pauses it" wait_for 5 status_has paused
t send-keys -t main Escape
check "... ESC ends the run" wait_for 5 test -s after
check "... with exit 0 ($(cat rc 2>/dev/null)), the terminal settings as before and no message" \
    bash -c "grep -qx rc=0 rc && cmp -s before after && test ! -s err"

# Signals from outside: SIGTERM and SIGHUP end the run with 0, SIGQUIT with
# its own status; each leaves the terminal as it was.
for sig in TERM HUP QUIT; do
    run_in_pane clear then -- --snapshot=5:ready.png D 2>err
    wait_for 5 test -s ready.png
    kill -"$sig" "$(cat pid)"
    wait_for 5 test -s after
    want=0
    [ "$sig" = QUIT ] && want=131
    check "SIG$sig: exit $want ($(cat rc 2>/dev/null)), terminal settings as before" \
        bash -c "grep -qx 'rc=$want' rc && cmp -s before after"
    rm -f ready.png
done
finish
