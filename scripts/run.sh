#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillary. Usage: scripts/run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh
if [ -x build/src/app/quillary ]; then
  exec build/src/app/quillary "$@"
fi
# Until the editor window exists, the headless companion answers.
exec build/src/app/quillary-cli --help
