#!/usr/bin/env bash
# Pages, the object tree, Find text and the link editor on a real X server (run under
# xvfb-run): the sample document's pages rearranged and one renamed, a group member picked
# in the tree and its properties opened, a text found on page 3, a link point dragged on
# the sample. With SHOTS=folder the screens along the way are kept there.
# Usage: pages_tree_session.sh QUILLARY QUILLARY_CLI
set -euo pipefail
source "$(dirname "$0")/window_session.sh"
QT_QPA_PLATFORM=offscreen "$cli" gallery gallery.qyd >/dev/null
start_editor "gallery" gallery.qyd
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
dialog() { timeout 10 xdotool search --sync --onlyvisible --pid "$app" --name "$1" | head -1; }
# A click at a position of the screen (dialogs stand centred on the window).
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# Rearrange: page 1 moves down twice, then is renamed; OK keeps it all.
key ctrl+r
rearrange=$(dialog "Rearrange pages")
key ctrl+Down; key ctrl+Down
key F2; dialog "Rename" >/dev/null; xdotool type --delay 20 "Shapes"; key Return
shot 1-rearranged
# OK: without a window manager the focus does not come back to the dialog by itself.
click 670 447
xdotool windowfocus --sync "$window"; sleep 0.5

# Page 3 now holds the connectors; the groups are page 2. The tree lists its groups.
key ctrl+2
shot 2-groups-page
# In the tree: the fourth line is a group; its arrow opens it, its first member is picked
# and opened with a double click (Properties).
click 10 102
shot 3-group-opened
click 60 116
shot 4-member-picked
xdotool mousemove 60 116 click --repeat 2 --delay 80 1; sleep 0.5
properties=$(dialog "Properties")
shot 5-member-properties
key Escape
xdotool windowfocus --sync "$window"; sleep 0.3

# Find text: the word on the groups page, found from the start of the document.
key ctrl+1
key ctrl+f
dialog "Find text" >/dev/null
xdotool type --delay 20 "stretched"; key Return
shot 6-text-found
key Escape

# The link editor on the triangle of the shapes page (now page 3), from its properties.
key Escape
xdotool windowfocus --sync "$window"; sleep 0.3
key ctrl+3
click 601 650
key F10; xdotool type --delay 20 "Properties"; sleep 0.3; key Return
properties=$(dialog "Properties")
shot 7-shape-properties
click 508 414
links=$(dialog "Link point editor")
shot 8-link-editor
# The top point dragged along the sample's middle and past its left edge: it stops at 0.
xdotool mousemove 660 222 mousedown 1; sleep 0.2; xdotool mousemove 645 222; sleep 0.2
xdotool mousemove 600 222; sleep 0.2; xdotool mouseup 1; sleep 0.3
shot 9-link-dragged
click 660 407
click 669 534
echo "pages tree session passed"
