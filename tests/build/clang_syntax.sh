#!/usr/bin/env bash
# Checks with clang the sources that use structured bindings, which older clang releases
# refuse to capture in lambdas; the fuzz build compiles everything with clang.
# Usage: clang_syntax.sh <clang++> <compile_commands.json> <source folder>
set -euo pipefail
clang="$1" commands="$2" sources="$3"
mapfile -t files < <(grep -rlE --include='*.cpp' 'auto *&{0,2} *\[[A-Za-z_, ]+\] *[=:]' "$sources")
python3 - "$clang" "$commands" "${files[@]}" <<'PY'
import json, shlex, subprocess, sys
clang, commands, files = sys.argv[1], sys.argv[2], set(sys.argv[3:])
failed = 0
for entry in json.load(open(commands)):
    if entry["file"] not in files:
        continue
    files.discard(entry["file"])
    args = shlex.split(entry["command"])[1:]
    # The compiler's own options go; includes, definitions and the standard stay.
    cmd = [clang, "-fsyntax-only", "-w"] + [a for i, a in enumerate(args)
           if a.startswith(("-I", "-D", "-std=")) or a == "-isystem" or (i > 0 and args[i - 1] == "-isystem")]
    cmd.append(entry["file"])
    if subprocess.run(cmd, cwd=entry["directory"]).returncode != 0:
        failed += 1
print(f"clang syntax: {failed} failed")
sys.exit(1 if failed else 0)
PY
