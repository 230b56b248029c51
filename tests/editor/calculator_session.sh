#!/usr/bin/env bash
# The calculator and the plotter in the real window (run under xvfb-run): a definition and
# a root found by the solver, the plots of sin(x)/x and tan(x), Copy offering EMF, SVG and
# PNG, and the graph pasted into the page. With SHOTS=folder the screens are kept there.
# Usage: calculator_session.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"
# Closing a modal window hands the focus back to the one below only under a window
# manager; the server ends it when the session ends.
wm=
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 1; fi
trap 'kill "$app" $wm 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
start_editor "Quillary"
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
type() { xdotool type --delay 30 "$1"; sleep 0.3; }
find_window() { local found; found=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" --name "$1") || return 1
                echo "${found%%$'\n'*}"; }
refocus() { xdotool windowfocus --sync "$1"; sleep 0.3; }
targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null || true; }

key F11
calculator=$(find_window "Expression evaluator")
[ -n "$calculator" ] || fail "F11 opened no calculator"
type ':f(x) = x^2-2; num.root(f(x), x)'
key F5
shot 1-calculator-root
key ctrl+a; type ':a = 2; a*3+249'; key F5
shot 1b-calculator-hex-bin

key ctrl+a; type 'plot(sin(x)/x, x)'; key F5
plot=$(find_window "Plot of sin")
[ -n "$plot" ] || fail "no plot window"
eval "$(xdotool getwindowgeometry --shell "$plot")"
xdotool mousemove $((X + WIDTH / 2 + 40)) $((Y + HEIGHT / 2)); sleep 1.5
shot 2-plot-sinc
key alt+c
for _ in $(seq 1 50); do targets | grep -qx image/emf && break; sleep 0.1; done
for format in image/emf image/svg+xml image/png; do targets | grep -qx "$format" || fail "Copy did not offer $format"; done
xclip -selection clipboard -t image/png -o >plot.png
identify -format '%m\n' plot.png | grep -qx PNG || fail "the copied PNG"
xclip -selection clipboard -t image/svg+xml -o >plot.svg
grep -q "<svg" plot.svg || fail "the copied SVG"
[ -n "${SHOTS:-}" ] && cp plot.png plot.svg "$SHOTS/"
key Escape
refocus "$calculator"
shot 3-after-plot

key ctrl+a; type 'plot(tan(x), x)'; key F5
find_window "Plot of tan" >/dev/null || fail "no tan plot"
shot 4-plot-tan
key Escape
refocus "$calculator"
key Escape
refocus "$window"
xdotool mousemove 400 300; key ctrl+v
shot 5-pasted-into-page
echo "calculator session passed"
