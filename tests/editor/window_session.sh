# Sourced by the real-window tests: the editor and the CLI from the arguments, a private
# folder for settings and files (removed at the end, the editor ended), the X11 platform.
editor=$1
cli=$2
work=$(mktemp -d)
app=
trap 'kill "$app" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -p run && chmod 700 run
fail() { echo "FAIL: $*"; exit 1; }

# Starts the editor with the arguments after NAME and waits for its window, whose title
# holds NAME; the window is placed in the screen's corner at a fixed size, with the focus.
start_editor() {
    local name=$1
    shift
    "$editor" "$@" >editor.log 2>&1 &
    app=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name "$name")
    window=${window%%$'\n'*}
    xdotool windowmove --sync "$window" 0 0; xdotool windowsize --sync "$window" 1100 800
    xdotool windowfocus --sync "$window"; sleep 1
}
# Keeps the screen as DIR/NAME.png when SHOTS=DIR is set.
shot() { [ -n "${SHOTS:-}" ] || return 0; sleep 0.6; import -window root "$SHOTS/$1.png"; }
