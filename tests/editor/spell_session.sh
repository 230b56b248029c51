#!/usr/bin/env bash
# The spell check on a real X server (run under xvfb-run) with the German word list: the
# interface language is German, so the dialog opens on it. A text is typed, one word is
# replaced, one added to the personal list, another replaced from the suggestions; then the
# document counts as changed and Undo has nothing to undo. With SHOTS=folder the screens
# along the way are kept there.
# Usage: spell_session.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"
export XDG_DATA_HOME=$work/data
mkdir -p config/Oxvane
# The built lists in a folder of the session's own, which takes the personal list.
mkdir -p dic; ln -s "$(dirname "$editor")"/*.1-0-0.dic dic/
printf '[Software\\Oxvane\\Quillary]\nLanguage=str:0407_German\nDictionaryPath=str:%s\n' "$work/dic" >config/Oxvane/Quillary.reg
start_editor "Quillary"
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
cmd() { key F10; xdotool type --delay 20 "$1"; sleep 0.3; key Return; sleep 0.3; }

cmd "Insert text"
xdotool mousemove 300 250 click 1; sleep 1
xdotool type --delay 30 'Die Strase ist schön, Quillary zeichnet Diagrame.'
key ctrl+Return
# No window manager gives the focus back when a dialog closes.
xdotool windowfocus --sync "$window"; sleep 0.3
shot 1-text
key ctrl+F7; sleep 1
shot 2-dialog
key Return; sleep 4                 # Start: loads the lists, stops at 'Strase'
shot 3-strase
# The answer is typed into the word's box.
xdotool mousemove 560 193 click --repeat 3 1; sleep 0.3
xdotool type --delay 30 'Straße'; sleep 0.3
key alt+r                           # Replace
sleep 1.5
shot 4-quillary
key alt+a                           # Add 'Quillary'
sleep 1.5
shot 5-diagrame
xdotool mousemove 470 272 click 1; sleep 0.3   # the first suggestion for 'Diagrame'
key alt+r
sleep 1.5
shot 6-complete
key Return; sleep 0.5               # the completion message
xdotool mousemove 711 333 click 1; sleep 1   # Close
xdotool windowfocus --sync "$window"; sleep 0.3
shot 7-closed
key alt+e; sleep 0.5                # the Edit menu: nothing to undo after the reset
shot 8-edit-menu
key Escape
# The document counts as changed: closing asks whether to save it.
cmd "Close"; sleep 1
shot 9-close-prompt
key n; sleep 2                      # No: the program ends and saves the personal list
wait "$app" 2>/dev/null || true
app=
grep -qx quillary dic/German.user.dic || fail "personal list: $(cat dic/German.user.dic 2>&1)"
echo "spell session passed"
