#!/usr/bin/env bash
# The thumbnailer as a file manager runs it (whole process): the gallery's first page at
# 256 pixels, next to rsvg-convert -w 256 of the same page exported as SVG.
# Usage: bench/thumbnail_vs_rsvg.sh [BUILD_DIR]   (needs farm-bench and librsvg2-bin)
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
cli=$build/src/app/quillary-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"$cli" gallery "$work/gallery.qyd"
"$cli" export "$work/gallery.qyd" "$work/gallery.svg"
farm-bench -n 15 --vs "rsvg-convert -w 256 $work/gallery.svg -o $work/rsvg.png" -- \
    "$cli" thumbnail "$work/gallery.qyd" "$work/thumbnail.png" 256
