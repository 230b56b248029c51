#!/usr/bin/env bash
# Bilinear resize of a 24-bit 6000 x 4000 picture to 1500 x 1000 and to 9000 x 6000 on 1
# and 2 threads, next to `vips resize` with the linear kernel on the same file, both as
# whole processes reading and writing binary PPM. Needs libvips-tools (apt-get install
# libvips-tools) and ImageMagick; run from the checkout after scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/bench/resize_tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 6000x4000 -seed 7 plasma:fractal -depth 8 "$work/in.ppm"

run() {  # label, command...
  local best=
  for _ in 1 2 3 4 5; do
    local t
    t=$( { /usr/bin/time -f %e "$@" >/dev/null 2>/dev/null; } 2>&1 )
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  printf '%-40s %6.2f s\n' "$1" "$best"
}

for size in "1500 1000 0.25" "9000 6000 1.5"; do
  set -- $size
  for threads in 1 2; do
    run "ours ${1}x$2, $threads thread(s)" "$tool" "$work/in.ppm" "$work/ours.ppm" "$1" "$2" "$threads"
    run "vips ${1}x$2, $threads thread(s)" env VIPS_CONCURRENCY=$threads \
      vips resize "$work/in.ppm" "$work/vips.ppm" "$3" --kernel linear
  done
done
