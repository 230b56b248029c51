#!/usr/bin/env bash
# F1 in the real window opens the manual of the data folder through the desktop: the
# desktop's handler of HTML (a stand-in that writes down what it was given) gets its file.
# Then the first run ("*") offers the file types, every box checked and Cancel reading
# "Skip"; Skip binds nothing. Usage: help_session.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"
# The system's MIME database stays in view: it tells the manual is HTML.
export XDG_DATA_HOME=$work/data HOME=$work
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER
mkdir -p data/applications config
cat > browser <<SCRIPT
#!/bin/sh
echo "\$@" > "$work/opened"
SCRIPT
chmod +x browser
printf '[Desktop Entry]\nType=Application\nName=Browser\nExec=%s %%u\nMimeType=text/html;\n' "$work/browser" \
    > data/applications/browser.desktop
printf '[Default Applications]\ntext/html=browser.desktop;\n' > config/mimeapps.list

QT_QPA_PLATFORM=offscreen "$cli" palette p.qyt >/dev/null
QT_QPA_PLATFORM=offscreen "$cli" convert p.qyt plan.qyd >/dev/null
"$editor" plan.qyd >editor.log 2>&1 &
app=$!
timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "plan" >/dev/null
sleep 1
# The window as it is now (Qt may have replaced its first native window meanwhile).
window=$(xdotool search --onlyvisible --pid "$app" --name "plan" | tail -1)
xdotool windowfocus --sync "$window"; sleep 0.5
xdotool key F1
for _ in $(seq 50); do [ -s opened ] && break; sleep 0.2; done
[ -s opened ] || fail "F1 opened nothing"
grep -q "/help/index.html\$" opened || fail "F1 opened $(cat opened)"
file=$(sed 's|^file://||' opened)
[ -s "$file" ] || fail "no manual at $file"
# Every picture the manual shows lies beside it.
for picture in $(grep -o 'src="[^"]*"' "$file" | sed 's/src="//; s/"$//'); do
    [ -s "$(dirname "$file")/$picture" ] || fail "missing picture $picture"
done
kill "$app"; wait "$app" 2>/dev/null || true

"$editor" '*' >editor2.log 2>&1 &
app=$!
timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "Associate file formats" >/dev/null
sleep 1
dialog=$(xdotool search --onlyvisible --pid "$app" --name "Associate file formats" | tail -1)
if [ -n "${SHOTS:-}" ]; then import -window "$dialog" "$SHOTS/first-run.png"; fi
xdotool windowfocus --sync "$dialog"; sleep 0.5
xdotool key Escape; sleep 1
[ ! -e data/applications/quillary.desktop ] || fail "Skip bound the types"
grep -q quillary config/mimeapps.list && fail "Skip changed mimeapps.list"
echo "help session passed"
