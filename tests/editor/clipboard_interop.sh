#!/usr/bin/env bash
# The editor's clipboard as other programs see it, on a real X server (run under xvfb-run):
# a copy offers our formats and renders the pictures on request; text and a PNG put on
# the clipboard by xclip paste as a text object and a bitmap, our own objects as objects.
# Usage: clipboard_interop.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"

targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null >targets.txt || true; cat targets.txt; }
# Waits until the clipboard lists a format (or not, with "!").
await() {
    for _ in $(seq 1 100); do
        if [ "$1" = "!" ]; then targets | grep -qx "$2" || return 0
        else targets | grep -qx "$1" && return 0; fi
        sleep 0.1
    done
    fail "clipboard never showed $*: $(targets | tr '\n' ' ')"
}
key() { xdotool key --window "$window" "$1"; }

QT_QPA_PLATFORM=offscreen "$cli" gallery gallery.qyd >/dev/null
"$editor" gallery.qyd >editor.log 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "gallery")
window=${window%%$'\n'*}
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 300 250

key ctrl+a
key ctrl+c
await application/x-quillary-diagram
for format in image/svg+xml image/emf image/png text/plain; do
    targets | grep -qx "$format" || fail "$format not offered"
done
xclip -selection clipboard -t image/png -o >copied.png
identify -format '%m %w %h\n' copied.png | awk '$1 != "PNG" || $2 < 600 || $3 < 400 { exit 1 }' || fail "copied.png"
# The office suite reads vector pictures only in its own types: the same EMF there.
office='application/x-openoffice-emf;windows_formatname="Image EMF"'
targets | grep -qxF "$office" || fail "office EMF not offered"
xclip -selection clipboard -t image/emf -o >copied.emf
xclip -selection clipboard -t "$office" -o >office.emf
[ -s copied.emf ] && cmp -s copied.emf office.emf || fail "office EMF differs from image/emf"
xclip -selection clipboard -t image/svg+xml -o >copied.svg
grep -q "<svg" copied.svg || fail "no SVG"
xclip -selection clipboard -t text/plain -o >copied.txt
grep -q "a longer second line" copied.txt || fail "no text"

# Our objects offered by another program (as another running copy does) paste back.
xclip -selection clipboard -t application/x-quillary-diagram -o >objects.bin
xclip -selection clipboard -t application/x-quillary-diagram -i objects.bin
await ! image/png
key ctrl+v
key ctrl+c
await image/png
xclip -selection clipboard -t text/plain -o >again.txt
cmp -s copied.txt again.txt || fail "objects offered by another program"

printf 'From another program\nsecond line' | xclip -selection clipboard
await ! application/x-quillary-diagram
key ctrl+v
key ctrl+c
await application/x-quillary-diagram
[ "$(xclip -selection clipboard -t text/plain -o)" = $'From another program\nsecond line' ] || fail "pasted text"

convert -size 120x80 gradient:red-blue picture.png
xclip -selection clipboard -t image/png -i picture.png
await ! application/x-quillary-diagram
key ctrl+v
key ctrl+c
await application/x-quillary-diagram
targets | grep -qx text/plain && fail "the pasted picture came back as text"
# The bitmap at the screen's resolution, a pixel of border around it.
xclip -selection clipboard -t image/png -o >pasted.png
[ "$(identify -format '%w %h' pasted.png)" = "122 82" ] || fail "pasted bitmap: $(identify pasted.png)"
echo "clipboard interop passed"
