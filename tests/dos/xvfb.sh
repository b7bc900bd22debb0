# Sourced by the DOSBox scripts: start_xvfb LOG starts a private Xvfb and
# exports DISPLAY; sets xvfb_pid (empty when none could be started).
#
# The display number is picked at random from 200 to 999 rather than the
# lowest free one: on a shared machine the low numbers are where every
# other X server and its clean-up go.
start_xvfb() {
  local log=$1 n attempt i
  xvfb_pid=""
  for attempt in $(seq 20); do
    n=$((RANDOM % 800 + 200))
    [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: a server that resets when its last client leaves refuses
    # connections for a moment, just when the next DOSBox starts.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb_pid=$!
    for i in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  return 1
}
