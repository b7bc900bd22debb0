# Shared by the shell tests (the window, the terminal, DOSBox). Source it
# after setting `suite` (the name the closing count is printed under) and
# `work` (the test's own folder).
#
#   check NAME COMMAND...   counts COMMAND's success; on failure prints the
#                           files named in `logs` (the program's stderr)
#   finish                  prints "SUITE: N passed, N failed" and exits
#   wait_for SECONDS CMD... polls CMD until it succeeds or time runs out
#   gone PID                true once process PID has ended
#   reap PID SECONDS        waits for PID (a child of this shell) to end and
#                           sets `status`; one still running then is killed
#                           and `status` is 124
#   start_xvfb LOG [SIZE]   a private Xvfb: DISPLAY exported, xvfb_pid set
#   in_terminal_xvfb SIZE   for a test of the program in a real terminal: on
#                           exit the terminal (terminal_pid) and the Xvfb are
#                           ended and `work` removed (kept when KEEP is set);
#                           then into `work` and an Xvfb of SIZE started (or
#                           the test fails and ends)
#   find_window, type_keys KEYS, status_line, status_has TEXT, shown_frame
#                           that terminal under tests/display/pty_tap.py,
#                           which keeps its state in `state`: its window (in
#                           `window`), keys typed, the status line (the
#                           screen's last row), the frame it names
passed=0
failed=0
logs=()

show_logs() {
    local f
    for f in "${logs[@]}"; do
        [ -s "$f" ] || continue
        echo "     --- $(basename "$f"):"
        tail -n 20 "$f" | sed 's/^/     | /'
    done
}

check() {
    local name=$1
    shift
    if "$@"; then
        echo "ok   $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
        show_logs
    fi
}

finish() {
    echo "$suite: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit $?
}

wait_for() {
    local limit=$1
    shift
    local deadline=$(($(date +%s%N) + limit * 1000000000))
    until "$@"; do
        [ "$(date +%s%N)" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

gone() { ! kill -0 "$1" 2>/dev/null; }

reap() {
    local pid=$1 limit=$2
    if wait_for "$limit" gone "$pid"; then
        wait "$pid"
        status=$?
    else
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=124
    fi
}

# The server picks a free display number and tells it on a descriptor.
# -noreset: a server that resets when its last client leaves refuses the
# connections that come during the reset, so the program started next
# would find no display server (and end with exit 1).
start_xvfb() {
    local log=$1 size=${2:-1280x1024x24} number="$work/xvfb-display"
    : >"$number"
    Xvfb -displayfd 3 -noreset -screen 0 "$size" -nolisten tcp 3>"$number" >"$log" 2>&1 &
    xvfb_pid=$!
    if ! wait_for 10 test -s "$number"; then
        kill "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
        return 1
    fi
    export DISPLAY=":$(cat "$number")"
}

in_terminal_xvfb() {
    terminal_pid=""
    xvfb_pid=""
    trap end_terminal_xvfb EXIT
    cd "$work"
    if ! start_xvfb "$work/xvfb.log" "$1"; then
        check "Xvfb starts" false
        finish
    fi
}

end_terminal_xvfb() {
    [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}

find_window() {
    window=$(xdotool search --pid "$terminal_pid" 2>/dev/null | head -1)
    [ -n "$window" ]
}
type_keys() { printf '%b' "$1" >"$state/input"; }
status_line() { sed -n "$(awk '{print $2}' "$state/size")p" "$state/screen" 2>/dev/null; }
status_has() { status_line | grep -q -- "$1"; }
shown_frame() { status_line | sed -n 's/.*  frame \([0-9]*\) .*/\1/p'; }
