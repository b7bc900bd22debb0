#!/usr/bin/env bash
# The displays side by side, in one run: CPU seconds per minute of animation
# for the window (960 x 720 under Xvfb), the terminal (160 x 50 under tmux)
# and the display none with the real clock, each at the fast and the slow
# upload, all six at once; then the step period's error against the
# adapter's 70.086 Hz and the cost of converting a frame, from
# build/bench/benchmarks (the terminal's step period inside tmux).
#
#   bench/display-cpu.sh [SECONDS]     (default 60 seconds of animation)
set -u
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
palwave="$root/build/palwave"
benchmarks="$root/build/bench/benchmarks"
work=$(mktemp -d)
socket="palwave-bench-$$"
xvfb=""
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
[ -x "$palwave" ] && [ -x "$benchmarks" ] || { echo "build first: make build build/bench/benchmarks"; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"
tmux -L "$socket" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"
tmux -L "$socket" set-option -g status off
cpu="python3 $root/bench/cpu_of.py"
cpu_of_pid() { awk '{print ($14 + $15) / 100}' "/proc/$1/stat" 2>/dev/null || echo 0; }
xvfb_before=$(cpu_of_pid "$xvfb")
tmux_pid=$(tmux -L "$socket" display-message -p '#{pid}')
tmux_before=$(cpu_of_pid "$tmux_pid")

for upload in fast slow; do
    flag=S0; [ "$upload" = slow ] && flag=S1
    SDL_AUDIODRIVER=dummy DISPLAY="$display" $cpu "$work/window-$upload" \
        "$palwave" --display=window --scale=3 "D$seconds" "$flag" >/dev/null 2>&1 &
    DISPLAY= $cpu "$work/none-$upload" "$palwave" --display=none --clock=real "D$seconds" "$flag" >/dev/null 2>&1 &
    tmux -L "$socket" new-window -t bench -d \
        "$cpu $work/terminal-$upload $palwave --display=terminal D$seconds $flag"
done
wait_all() {
    for f in window-fast window-slow none-fast none-slow terminal-fast terminal-slow; do
        [ -s "$work/$f" ] || return 1
    done
}
for _ in $(seq $((seconds * 4 + 120))); do wait_all && break; sleep 0.5; done
xvfb_after=$(cpu_of_pid "$xvfb")
tmux_after=$(cpu_of_pid "$tmux_pid")

echo "CPU seconds per minute of animation ($seconds s runs, all six at once; $(nproc) cores):"
printf "  %-10s %-6s %8s %8s %8s %7s\n" display upload user system total exit
for f in window none terminal; do
    for upload in fast slow; do
        read -r user system wall status <"$work/$f-$upload" 2>/dev/null || { echo "  $f $upload: no result"; continue; }
        awk -v d="$f" -v u="$upload" -v us="$user" -v sy="$system" -v w="$wall" -v st="$status" 'BEGIN {
            k = 60 / w; printf "  %-10s %-6s %8.2f %8.2f %8.2f %7d\n", d, u, us * k, sy * k, (us + sy) * k, st }'
    done
done
awk -v a="$xvfb_before" -v b="$xvfb_after" -v t="$tmux_before" -v u="$tmux_after" -v s="$seconds" 'BEGIN {
    printf "  beside them: Xvfb %.2f and the tmux server %.2f CPU seconds per minute, both windows and both terminals together\n",
        (b - a) * 60 / (s + 2), (u - t) * 60 / (s + 2) }'
echo
echo "Step period against the adapter's 70.086 Hz, and the cost of a frame:"
DISPLAY="$display" SDL_AUDIODRIVER=dummy "$benchmarks" --benchmark_filter='Frame|StepPeriod/(none|window)' 2>/dev/null |
    grep -E '^(BM_|Benchmark)'
tmux -L "$socket" new-window -t bench -d \
    "$benchmarks --benchmark_filter=StepPeriod/terminal --benchmark_out=$work/terminal.txt --benchmark_out_format=console 2>/dev/null"
for _ in $(seq 120); do grep -q terminal_slow "$work/terminal.txt" 2>/dev/null && break; sleep 0.5; done
grep -E '^BM_' "$work/terminal.txt"
