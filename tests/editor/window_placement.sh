#!/usr/bin/env bash
# Three starts of the editor under a window manager (run under xvfb-run): each start must
# put the window where the last one left it, whatever frame the manager adds.
# Usage: window_placement.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"
openbox >/dev/null 2>&1 &
manager=$!
trap 'kill "$app" "$manager" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
positions=()
for start in 1 2 3; do
  "$editor" >editor$start.log 2>&1 &
  app=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "Quillary")
  window=${window%%$'\n'*}
  sleep 1
  positions+=("$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p')")
  # Closed through the manager, as a user closes it: the position is stored on the way out.
  xdotool windowactivate --sync "$window"; xdotool key alt+F4
  timeout 20 tail --pid="$app" -f /dev/null || fail "start $start did not end"
done
echo "positions: ${positions[*]}"
[ "${positions[0]}" = "${positions[1]}" ] && [ "${positions[1]}" = "${positions[2]}" ] || fail "the window moved"
echo "window placement passed"
