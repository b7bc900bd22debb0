#!/usr/bin/env bash
# The program's plugins (host/launcher/plugin.h): a run loads SDL2 or
# FFmpeg only when it opens a window or records a video; a missing plugin
# or library is one line naming it and what to install, status 1, before
# the run; the plugins are found beside the program and where it is
# installed.
#   tests/plugins/plugin-test.sh build/palwave
set -uo pipefail
program=$(realpath "${1:?usage: plugin-test.sh PALWAVE}")
build=$(dirname "$program")
suite=plugins
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../lib.sh"
err="$work/err"; logs=("$err")

# The shared objects the dynamic loader loads for a run, by their names.
loaded() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | sed -n 's/.*calling init: \(.*\)$/\1/p' | xargs -rn1 basename; }

headless_loads_neither() {
    local libs
    libs=$(cd "$work" && loaded "$program" --display=none --time=12:00:00 --snapshot=1:a.png --record=a.gif D1)
    [ -n "$libs" ] || { echo "  no library seen loaded"; return 1; }
    ! grep -E 'palwave-|SDL|libav' <<<"$libs" || { echo "  loaded: $(echo $libs)"; return 1; }
}
check "a run without a window or a video loads neither SDL2 nor FFmpeg" headless_loads_neither

video_loads_its_plugin() {
    local libs
    libs=$(cd "$work" && loaded "$program" --display=none --time=12:00:00 --record=a.mkv --record-for=5f D1)
    grep -qx palwave-video.so <<<"$libs" && grep -q '^libavcodec' <<<"$libs" && ! grep -E 'palwave-window|SDL' <<<"$libs" &&
        [ -s "$work/a.mkv" ] || { echo "  loaded: $(echo $libs)"; return 1; }
}
check "a video recording loads the video plugin and FFmpeg, not SDL2" video_loads_its_plugin

# The program alone, without its plugins.
mkdir -p "$work/alone"
cp "$program" "$work/alone/palwave"
refused() {  # WHAT-IT-NAMES ARGS... : status 1, one line naming it, no run
    local named=$1 status lines
    shift
    rm -f "$work/alone/"*.png "$work/alone/"*.mp4
    (cd "$work/alone" && ./palwave --time=12:00:00 --snapshot=1:first.png "$@" D1 >/dev/null 2>"$err")
    status=$?
    lines=$(wc -l <"$err")
    [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && grep -qF -- "$named" "$err" &&
        [ -z "$(ls "$work/alone" | grep -vx 'palwave\|plugins')" ] ||
        { echo "  status $status, $lines lines, files: $(ls "$work/alone")"; return 1; }
}
check "no window plugin: one line naming it, status 1, nothing run" \
    refused "palwave-window.so is in neither $work/alone/plugins/ nor $work/lib/palwave/" --display=window
check "no video plugin: one line naming it, status 1, nothing run" \
    refused "cannot record MP4: its plugin palwave-video.so is in neither" --display=none --record=a.mp4

# A plugin whose library is not installed: one made here, needing a library
# that is then taken away.
missing_library() {
    mkdir -p "$work/alone/plugins" "$work/lib" || return 1
    echo 'int gone_away() { return 1; }' >"$work/lib/gone.cpp"
    echo 'int gone_away(); extern "C" int palwave_open_window() { return gone_away(); }' >"$work/lib/plugin.cpp"
    g++ -shared -fPIC -Wl,-soname,libpwgone.so.3 -o "$work/lib/libpwgone.so.3" "$work/lib/gone.cpp" &&
        g++ -shared -fPIC -o "$work/alone/plugins/palwave-window.so" "$work/lib/plugin.cpp" "$work/lib/libpwgone.so.3" &&
        rm "$work/lib/"* || return 1
    refused "palwave-window.so needs libpwgone.so.3, which is not installed: install the package libpwgone3" \
        --display=window
    local ok=$?
    rm -rf "$work/alone/plugins" "$work/lib"
    return $ok
}
check "a plugin's library missing: one line naming it and its package, status 1" missing_library

# Installed: bin/palwave finds lib/palwave/.
installed() {
    mkdir -p "$work/usr/bin" "$work/usr/lib/palwave" &&
        cp "$program" "$work/usr/bin/palwave" &&
        cp "$build/plugins/palwave-video.so" "$build/plugins/palwave-window.so" "$work/usr/lib/palwave/" &&
        (cd "$work" && usr/bin/palwave --display=none --time=12:00:00 --record=b.webm --record-for=5f D1 2>"$err") &&
        [ -s "$work/b.webm" ]
}
check "installed, the program finds its plugins in ../lib/palwave/" installed
finish
