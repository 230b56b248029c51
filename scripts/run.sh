#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillary. Usage: scripts/run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh
exec build/src/app/quillary "$@"
