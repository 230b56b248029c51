#!/usr/bin/env bash
# Renders the drawn icons (packaging/icons/*.svg) into the PNG sizes of the hicolor theme
# under packaging/icons/hicolor; the results are committed, so building needs no renderer.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"

render() {  # render SVG CONTEXT SIZES...
    local svg=$1 context=$2 size out
    shift 2
    for size in "$@"; do
        out="hicolor/${size}x${size}/$context/${svg%.svg}.png"
        mkdir -p "$(dirname "$out")"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$out"
        optipng -quiet -o7 -strip all "$out"
    done
}

render quillary.svg apps 16 24 32 48 64 128 256
for mime in application-x-quillary-diagram.svg application-x-quillary-palette.svg; do
    render "$mime" mimetypes 16 24 32 48 64 128
done
