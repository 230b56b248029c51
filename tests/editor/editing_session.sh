#!/usr/bin/env bash
# A user's first session on a real X server (run under xvfb-run): draw two rectangles,
# connect them, drag one and undo, copy and paste, save, reopen. The saved file must hold
# what was done. With SHOTS=folder the screens along the way are kept there.
# Usage: editing_session.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"
QT_QPA_PLATFORM=offscreen "$cli" palette p.qyt >/dev/null
QT_QPA_PLATFORM=offscreen "$cli" convert p.qyt plan.qyd >/dev/null
start_editor "plan" plan.qyd
key() { xdotool key --window "$window" "$@"; sleep 0.3; }
# A command by its caption through the command search.
cmd() { key F10; xdotool type --delay 20 "$1"; sleep 0.3; key Return; sleep 0.3; }
drag() { xdotool mousemove "$1" "$2" mousedown 1; sleep 0.1
         xdotool mousemove $(( ($1+$3)/2 )) $(( ($2+$4)/2 )); sleep 0.1
         xdotool mousemove "$3" "$4"; sleep 0.2; xdotool mouseup 1; sleep 0.3; }
# The palette as a page; its objects go first.
key ctrl+a; key Delete
cmd "Draw rectangle"; drag 250 200 370 280
cmd "Draw rectangle"; drag 550 200 670 280
shot 1-drawn
cmd "Draw connector"; drag 370 240 550 240
shot 2-connected
drag 610 240 610 420
shot 3-dragged
key ctrl+z
shot 4-undone
xdotool mousemove 310 240 click 1; sleep 0.3
key ctrl+c; xdotool mousemove 310 500; key ctrl+v
shot 5-pasted
key ctrl+s; sleep 1
kill "$app"; wait "$app" 2>/dev/null || true
QT_QPA_PLATFORM=offscreen "$cli" info plan.qyd >info.json
count() { grep -c "$1" info.json || true; }
[ "$(count '"class": "TRectangleObject"')" = 3 ] || fail "rectangles: $(count '"class": "TRectangleObject"')"
[ "$(count '"class": "TAxisLineObject"')" = 1 ] || fail "no connector"
# Both ends of the connector stay attached to the rectangles.
[ "$(count '"objectName": "Rectangle"')" = 2 ] || fail "connector ends: $(count '"objectName": "Rectangle"')"
"$editor" plan.qyd >editor2.log 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "plan")
window=${window%%$'\n'*}
xdotool windowmove --sync "$window" 0 0; xdotool windowsize --sync "$window" 1100 800; sleep 1
shot 6-reopened
echo "editing session passed"
