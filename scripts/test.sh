#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Usage: scripts/test.sh [asan]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh "${1:-release}"
dir=build
[ "${1:-}" = asan ] && dir=build-asan
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)"
