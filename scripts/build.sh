#!/usr/bin/env bash
# Configures (once) and builds into a build folder. Usage: scripts/build.sh [asan|fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."

flavour="${1:-release}"
case "$flavour" in
  release) dir=build;      flags=() ;;
  asan)    dir=build-asan; flags=(-DQUILLARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  fuzz)    dir=build-fuzz; flags=(-DQUILLARY_FUZZ=ON -DQUILLARY_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug
                                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [asan|fuzz]" >&2; exit 2 ;;
esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${flags[@]}"
fi
cmake --build "$dir" -j "$(nproc)"
