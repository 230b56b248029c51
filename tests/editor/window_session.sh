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
