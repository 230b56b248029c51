#!/usr/bin/env bash
# Checking 100,000 known words of the American list as plain text, our word list against
# `hunspell -l` (en_US) on the same file, both as whole processes through farm-bench.
# Needs hunspell and hunspell-en-us (scripts/deps.sh); run from the checkout after
# scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$PWD/build/bench/spell_tool
lists=$PWD/build/src/app
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The words of the list without an apostrophe (some 73,000), in a fixed shuffle, repeated
# up to 100,000, ten to a line.
grep -av "'" "$lists/English.1-0-0.dic" | awk 'BEGIN{srand(7)} {print rand() "\t" $0}' | sort | cut -f2 >"$work/list"
awk '{w[NR] = $0} END {for (i = 0; i < 100000; i++) print w[i % NR + 1]}' "$work/list" | paste -d' ' - - - - - - - - - - >"$work/words.txt"
echo "words: $(wc -w <"$work/words.txt"), unknown to ours: $("$tool" "$lists" English "$work/words.txt" | wc -l)," \
  "to hunspell: $(hunspell -d en_US -l <"$work/words.txt" | wc -l)"
hunspell="sh -c 'hunspell -d en_US -l <$work/words.txt'"
farm-bench -n 5 --vs "$hunspell" -- "$tool" "$lists" English "$work/words.txt"
# With the Hunspell dictionary joined to the list, as the editor loads English.
farm-bench -n 5 --vs "$hunspell" -- "$tool" "$lists" English "$work/words.txt" --hunspell
