#!/usr/bin/env bash
# `make install` into a folder of its own, checked as an installed program:
# the files where Debian keeps them, the program and palwave-serve run from
# there, the manual page against --help, the completion, the desktop entry,
# the icons, one version everywhere; then `make uninstall` takes out
# exactly what install wrote. Usage: tests/install/install-test.sh
set -u
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
serve_pid=""
passed=0; failed=0
cleanup() {
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
check() {
    local name=$1; shift
    if "$@"; then echo "ok   $name"; passed=$((passed + 1)); else echo "FAIL $name"; failed=$((failed + 1)); fi
}
finish() { echo "install: $passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit $?; }

dest="$work/dest"
root="$dest/usr"
make --no-print-directory install DESTDIR="$dest" PREFIX=/usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; check "make install" false; finish; }
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)

expected=(
    bin/palwave bin/palwave-serve
    share/man/man1/palwave.1 share/man/man1/palwave-serve.1
    share/bash-completion/completions/palwave
    share/applications/palwave.desktop
    share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/palwave.png
    share/palwave/web/index.html share/palwave/web/page.js share/palwave/web/palwave.js share/palwave/web/palwave.wasm
    share/palwave/serve.js share/palwave/dos/PALWAVE.COM
    share/doc/palwave/LICENSE share/doc/palwave/font-LICENSE.txt
)
all_there() { local f; for f in "${expected[@]}"; do [ -f "$root/$f" ] || { echo "  missing $f"; return 1; }; done; }
check "every file is where Debian keeps it" all_there
executables() { [ -x "$root/bin/palwave" ] && [ -x "$root/bin/palwave-serve" ] && [ ! -x "$root/share/palwave/web/index.html" ]; }
check "the two commands are executable, the data is not" executables
check "the DOS program is the one built" cmp -s "$root/share/palwave/dos/PALWAVE.COM" build-dos/PALWAVE.COM

# The installed program, run away from the tree, draws what the built one does.
installed_picture() {
    (cd "$work" && "$root/bin/palwave" --display=none --time=12:00:00 --snapshot=300:installed.png D10) &&
        build/palwave --display=none --time=12:00:00 --snapshot=300:"$work/built.png" D10 &&
        cmp -s "$work/installed.png" "$work/built.png"
}
check "the installed palwave draws frame 300 as the built one" installed_picture
# ... and loads its installed video plugin (lib/palwave/), not the tree's.
installed_plugin() {
    (cd "$work" && LD_DEBUG=libs "$root/bin/palwave" --display=none --time=12:00:00 --record=installed.mkv \
        --record-for=5f D1 2>"$work/plugin-libs.txt") && [ -s "$work/installed.mkv" ] &&
        grep -qF "$root/lib/palwave/palwave-video.so" "$work/plugin-libs.txt"
}
check "the installed palwave records a video with its installed plugin" installed_plugin

# One version: the package's, in --version, both manual pages and the page.
same_version() {
    [ "$("$root/bin/palwave" --version | head -n1)" = "palwave $version" ] &&
        grep -q "^\.TH PALWAVE \"\?1\"\? .*\"palwave $version\"" "$root/share/man/man1/palwave.1" &&
        grep -q "^\.TH PALWAVE\\\\-SERVE 1 .*\"palwave $version\"" "$root/share/man/man1/palwave-serve.1" &&
        grep -q "palwave $version<" "$root/share/palwave/web/index.html"
}
check "version $version in --version, the manual pages and the web page" same_version

# The manual pages: groff finds nothing to warn about, and every option
# --help names is in the page.
no_warnings() {
    local page out
    for page in palwave.1 palwave-serve.1; do
        out=$(groff -man -ww -z "$root/share/man/man1/$page" 2>&1)
        [ -z "$out" ] || { echo "  $page: $out"; return 1; }
    done
}
check "groff -man -ww gives no warning for either page" no_warnings
lint_clean() {
    local out
    out=$(mandoc -Tlint "$root/share/man/man1/palwave.1" "$root/share/man/man1/palwave-serve.1" 2>&1)
    [ -z "$out" ] || { echo "$out" | sed 's/^/  /'; return 1; }
}
check "mandoc -Tlint finds nothing in either page" lint_clean
rendered=$(groff -man -Tascii -rHY=0 -rLL=250n -P-cbou "$root/share/man/man1/palwave.1" 2>/dev/null | tr -s ' ')
every_option() {
    local option missing=0
    for option in $("$root/bin/palwave" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
        grep -qF -- "$option" <<<"$rendered" || { echo "  $option is not in the manual page"; missing=1; }
    done
    [ "$missing" -eq 0 ]
}
check "every option of --help is in the manual page" every_option
sections() {
    local s
    for s in SYNOPSIS DESCRIPTION KEYS FILES EXAMPLES "SEE ALSO"; do
        grep -q "^$s" <<<"$rendered" || { echo "  no $s section"; return 1; }
    done
    grep -q "Exit status" <<<"$rendered" && grep -q "Program arguments" <<<"$rendered"
}
check "the page has the DOS words, keys, exit status, files and examples" sections

# The completion, through bash-completion's own helpers as bash would call it.
completions() {  # LINE -> the words offered, one a line
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        compopt() { :; }  # only bash itself completing may set these
        COMP_LINE=$2; COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _palwave palwave "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$root/share/bash-completion/completions/palwave" "$1" 2>&1
}
offers() {  # LINE WORD... : every WORD is offered for LINE
    local line=$1 got w; shift
    got=$(completions "$line")
    for w in "$@"; do grep -qxF -- "$w" <<<"$got" || { echo "  '$line' does not offer '$w' (offers: $(echo $got))"; return 1; }; done
}
offers_none() {  # LINE PATTERN : nothing offered for LINE matches PATTERN
    local got
    got=$(completions "$1")
    ! grep -qE -- "$2" <<<"$got" || { echo "  '$1' offers $(echo $got)"; return 1; }
}
all_options() {
    local options
    # The option column of --help: "  -h, --help" or "  --name=VALUE".
    options=$("$root/bin/palwave" --help | awk '/^  -/ { c = substr($0, 3); if (match(c, /  +/)) c = substr(c, 1, RSTART - 1)
        n = split(c, f, /, */); for (i = 1; i <= n; i++) { o = f[i]; if (index(o, "=")) o = substr(o, 1, index(o, "=")); print o } }')
    # shellcheck disable=SC2086
    offers "palwave -" $options
}
check "completion offers every option of --help" all_options
check "completion: --display= offers the displays" offers "palwave --display=" auto window terminal none
check "completion: --clock= offers real and virtual" offers "palwave --clock=" real virtual
check "completion: --speed= offers the speeds" offers "palwave --speed=" 1/8 1/2 1 8
check "completion: DOS words at the start" offers "palwave " L0 L8 W0 W10 D S S0 S1 '?'
check "completion: DOS words after an option" offers "palwave --fullscreen L" L1 L2
check "completion: after a DOS word, no options" offers_none "palwave L2 --" '^--'
check "completion: after --, no options" offers_none "palwave -- --" '^--'
touch "$work/trace-here.jsonl"
file_values() { (cd "$work" && offers "palwave --trace=trace-" trace-here.jsonl); }
check "completion: --trace= completes file names" file_values
# Every value the completion offers is one the program takes.
choices_accepted() {
    local option line w bad=0 got
    for option in $(grep -oE -- '^    --[a-z0-9-]+\)' "$root/share/bash-completion/completions/palwave" | tr -d ' )'); do
        got=$(completions "palwave $option=")
        [ -n "$got" ] || continue
        for w in $got; do
            # A run may still fail (auto finds no display here); a refused
            # value is status 2 with the value quoted.
            "$root/bin/palwave" --display=none --time=12:00:00 --limit=1 "$option=$w" D0 >/dev/null 2>"$work/err" </dev/null
            if [ $? -eq 2 ] && grep -qF -- "'$w'" "$work/err"; then echo "  $option=$w refused: $(cat "$work/err")"; bad=1; fi
        done
    done
    [ "$bad" -eq 0 ]
}
check "every value the completion offers is accepted" choices_accepted

# The desktop entry and its icon.
check "the desktop entry passes desktop-file-validate" desktop-file-validate "$root/share/applications/palwave.desktop"
entry_names_installed() {
    grep -qx 'Exec=palwave' "$root/share/applications/palwave.desktop" &&
        grep -qx 'Icon=palwave' "$root/share/applications/palwave.desktop"
}
check "the entry runs the installed palwave with the installed icon" entry_names_installed
icon_sizes() {
    local n size
    for n in 16 32 48 64 128 256; do
        size=$(identify -format '%w %h %[channels]' "$root/share/icons/hicolor/${n}x$n/apps/palwave.png")
        [ "$size" = "$n $n srgba" ] || { echo "  ${n}x$n icon is '$size'"; return 1; }
    done
}
check "the icons are RGBA at 16 to 256 pixels" icon_sizes
# Cut to the emblem: its opaque part spans the full width, a wide band in
# the middle, around it nothing; and the emblem is bright in it.
icon_is_emblem() {
    local icon="$root/share/icons/hicolor/256x256/apps/palwave.png" box bright
    box=$(convert "$icon" -alpha extract -threshold 50% -trim -format '%w %h %X %Y' info:)
    read -r w h x y <<<"$box"
    [ "$w" -ge 250 ] && [ "$h" -ge 60 ] && [ "$h" -le 120 ] && [ "$x" = +0 ] || { echo "  opaque box $box"; return 1; }
    # Mean brightness of the opaque pixels (colour times opacity over opacity).
    bright=$(convert "$icon" \( +clone -alpha extract \) \( -clone 0 -alpha off -colorspace gray \) -delete 0 \
        -compose multiply -composite -format '%[fx:mean]' info:)
    local cover
    cover=$(convert "$icon" -alpha extract -format '%[fx:mean]' info:)
    awk -v b="$bright" -v c="$cover" 'BEGIN { exit !(c > 0 && b / c > 0.5) }' || { echo "  brightness $bright over $cover"; return 1; }
}
check "the icon is the emblem, cut to it, and bright" icon_is_emblem
# The small icons are drawn for their size: the emblem in opaque pixels,
# over at least 5/8 of the height (a faithful reduction is a faint band of
# 6 rows at 16 x 16, with no pixel fully opaque).
small_icons_read() {
    local n icon opaque height
    for n in 16 32; do
        icon="$root/share/icons/hicolor/${n}x$n/apps/palwave.png"
        opaque=$(convert "$icon" -alpha extract -threshold 99.9% -format '%[fx:round(mean*w*h)]' info:)
        height=$(convert "$icon" -alpha extract -threshold 99.9% -trim -format '%h' info:)
        [ "$opaque" -ge $((n * n / 5)) ] && [ $((height * 8)) -ge $((n * 5)) ] ||
            { echo "  ${n}x$n: $opaque opaque pixels, the emblem $height rows high"; return 1; }
    done
}
check "the 16 and 32 pixel icons: the emblem opaque and at least 5/8 high" small_icons_read

# palwave-serve: on 127.0.0.1, its address printed, the page and its
# WebAssembly served as such.
serve() {
    "$root/bin/palwave-serve" 0 >"$work/serve.out" 2>&1 &
    serve_pid=$!
    local url="" i
    for i in $(seq 100); do
        url=$(grep -oE 'http://127\.0\.0\.1:[0-9]+/' "$work/serve.out" | head -n1)
        [ -n "$url" ] && break
        sleep 0.05
    done
    [ -n "$url" ] || { echo "  no address printed: $(cat "$work/serve.out")"; return 1; }
    node -e '
        const [url, wasm] = process.argv.slice(1);
        const fs = require("fs");
        (async () => {
            const page = await fetch(url);
            const code = await fetch(url + "palwave.wasm");
            const body = Buffer.from(await code.arrayBuffer());
            const ok = page.ok && (await page.text()).includes("palwave.js") &&
                code.headers.get("content-type") === "application/wasm" && body.equals(fs.readFileSync(wasm));
            process.exit(ok ? 0 : 1);
        })().catch(() => process.exit(1));' "$url" "$root/share/palwave/web/palwave.wasm"
}
check "palwave-serve serves the page on 127.0.0.1 and prints the address" serve
[ -n "$serve_pid" ] && { kill "$serve_pid" 2>/dev/null; wait "$serve_pid" 2>/dev/null; serve_pid=""; }
bad_port() { "$root/bin/palwave-serve" 80x >/dev/null 2>&1; [ $? -eq 2 ]; }
check "palwave-serve refuses a port that is not a number (status 2)" bad_port

# What `make install` builds with (deps/ lists for it) is what the package
# builds with (debian/control), the compiler's own packages aside.
control_has_build_deps() {
    local deps list pkg missing=0
    deps=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control | sed '$d; s/^Build-Depends://' | tr ',' '\n' |
        sed -E 's/[(<].*//; s/[[:space:]]//g' | sed '/^$/d')
    for list in deps/*.txt; do
        [[ " $(sed -n 's/^#[[:space:]]*for:[[:space:]]*//p' "$list" | head -n1) " == *" install "* ]] || continue
        while read -r pkg _; do
            case "$pkg" in '' | '#'* | g++ | make | binutils) continue ;; esac
            grep -qxF -- "$pkg" <<<"$deps" || { echo "  $list: $pkg is not in debian/control's Build-Depends"; missing=1; }
        done <"$list"
    done
    [ "$missing" -eq 0 ]
}
check "debian/control builds with every package make install builds with" control_has_build_deps

# Uninstall takes out what install wrote, no more: into an empty folder it
# leaves it empty; where a folder was there before, with a file of
# someone else's, both stay.
uninstall_empty() {
    make --no-print-directory uninstall DESTDIR="$dest" PREFIX=/usr >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; return 1; }
    local left
    left=$(find "$dest" -mindepth 1)
    [ -z "$left" ] || { echo "  left: $left"; return 1; }
}
check "make uninstall leaves the DESTDIR empty" uninstall_empty
# DESTDIR and PREFIX are paths, whatever they hold: with a quote in them,
# install and uninstall work there; made to end the quoting, or holding $(...)
# or `...`, they run nothing.
quoted_paths() {
    local d="$work/it's \"here\" \$HOME" left
    make --no-print-directory install DESTDIR="$d" PREFIX="/usr/it's" >"$work/quoted.log" 2>&1 &&
        [ -x "$d/usr/it's/bin/palwave" ] &&
        make --no-print-directory uninstall DESTDIR="$d" PREFIX="/usr/it's" >>"$work/quoted.log" 2>&1 ||
        { tail -n 3 "$work/quoted.log"; return 1; }
    left=$(find "$d" -mindepth 1)
    [ -z "$left" ] || { echo "  left: $left"; return 1; }
}
check "a quote in DESTDIR and PREFIX: install and uninstall there" quoted_paths
crafted_destdir() {
    local crafted ran=0
    for crafted in "$work/x'; touch '$work/ran'; echo '" "$work/\$(shell touch $work/ran)" \
        "$work/\`touch $work/ran\`" "$work/\$\$(touch $work/ran)"; do
        make --no-print-directory uninstall DESTDIR="$crafted" PREFIX=/usr >/dev/null 2>&1
        [ -e "$work/ran" ] && { echo "  ran a command: DESTDIR=$crafted"; ran=1; rm -f "$work/ran"; }
    done
    [ "$ran" -eq 0 ]
}
check "a crafted DESTDIR runs nothing in make uninstall" crafted_destdir

keeps_others() {
    local d="$work/shared"
    mkdir -p "$d/usr/share/applications"
    echo "[Desktop Entry]" >"$d/usr/share/applications/other.desktop"
    make --no-print-directory install DESTDIR="$d" PREFIX=/usr >/dev/null 2>&1 &&
        make --no-print-directory install DESTDIR="$d" PREFIX=/usr >/dev/null 2>&1 &&
        make --no-print-directory uninstall DESTDIR="$d" PREFIX=/usr >/dev/null 2>&1 || return 1
    [ "$(cd "$d" && find . -mindepth 1 | sort | tr '\n' ' ')" = \
        "./usr ./usr/share ./usr/share/applications ./usr/share/applications/other.desktop " ]
}
check "installed twice, uninstall keeps the folders and files that were there" keeps_others

finish
