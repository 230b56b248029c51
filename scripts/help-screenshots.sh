#!/usr/bin/env bash
# Takes the manual's pictures (data/help/*.png) from the real program under Xvfb, so that
# they show the program as it is. Usage: scripts/help-screenshots.sh [BUILD_DIR]
# Needs xvfb-run, xdotool, ImageMagick and optipng (scripts/deps.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/data/help
if [ -z "${DISPLAY:-}" ] || [ -z "${HELP_SHOTS_UNDER_XVFB:-}" ]; then
    exec env HELP_SHOTS_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi

editor=$build/src/app/quillary
cli=$build/src/app/quillary-cli
work=$(mktemp -d)
app=
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
# Settings, recent files and associations of a fresh user, kept out of the real ones.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
       XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -p run && chmod 700 run
QT_QPA_PLATFORM=offscreen "$cli" gallery plan.qyd >/dev/null

start() {  # start NAME ARGS...: the editor, its window found by NAME in the title
    local name=$1
    shift
    "$editor" "$@" >>editor.log 2>&1 &
    app=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "$name")
    window=${window%%$'\n'*}
}
stop() { kill "$app"; wait "$app" 2>/dev/null || true; app=; }
key() { xdotool key --window "$window" "$@"; sleep 0.4; }
cmd() { key F10; xdotool type --delay 20 "$1"; sleep 0.4; key Return; sleep 1; }
# The window the editor opened last (a dialog), there being no window manager to ask.
newest() { xdotool search --onlyvisible --pid "$app" "" | grep -vx "$window" | tail -1; }
# shot NAME WIDTH [WINDOW]: the window (else the newest) scaled to WIDTH pixels at most.
shot() {
    sleep 0.8
    local target=${3:-$(newest)}
    import -window "$target" "$work/$1.png"
    convert "$work/$1.png" -resize "$2x>" -strip "$out/$1.png"
    optipng -quiet -o5 "$out/$1.png"
}

start plan plan.qyd
xdotool windowmove --sync "$window" 0 0; xdotool windowsize --sync "$window" 1000 700
xdotool windowfocus --sync "$window"; sleep 1.5
shot main-window 760 "$window"
xdotool mousemove 260 265 click 1; sleep 0.5
cmd "Properties"
shot properties 520
key Escape
stop

start Associate --associate
shot associate 420 "$window"
stop
ls -l "$out"/*.png
