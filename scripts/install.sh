#!/usr/bin/env bash
# Builds Quillary and installs it.
#   scripts/install.sh                 the Debian package, system-wide (apt; root or sudo)
#   scripts/install.sh --prefix DIR    cmake --install into DIR, e.g. ~/.local for one user
# Either way the menu entry, the file types, the thumbnailer and the icons are registered.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=
case "${1:-}" in
  "") ;;
  --prefix) [ -n "${2:-}" ] || { echo "usage: $0 [--prefix DIR]" >&2; exit 2; }; prefix=$2 ;;
  *) echo "usage: $0 [--prefix DIR]" >&2; exit 2 ;;
esac

scripts/deps.sh
scripts/build.sh

if [ -z "$prefix" ]; then
    (cd build && cpack -G DEB >/dev/null)
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    deb=$(ls -t build/quillary_*.deb | head -1)
    # The package's triggers refresh the desktop's caches.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "./$deb"
    exit 0
fi

cmake --install build --prefix "$prefix"
share=$(cd "$prefix/share" && pwd)
# Outside the package manager the caches are refreshed here.
update-mime-database "$share/mime" || true
update-desktop-database "$share/applications" || true
gtk-update-icon-cache -q -t "$share/icons/hicolor" 2>/dev/null || true
case ":${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:${XDG_DATA_HOME:-$HOME/.local/share}:" in
  *":$share:"*) ;;
  *) echo "note: $share is not among the desktop's data folders (XDG_DATA_HOME, XDG_DATA_DIRS)" >&2 ;;
esac
