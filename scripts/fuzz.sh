#!/usr/bin/env bash
# Runs a fuzz target for as long as asked, starting from its corpus in the tree.
#   ./scripts/fuzz.sh                    lists the targets
#   ./scripts/fuzz.sh TARGET [SECONDS]   runs one (default 600 s; 0 runs until Ctrl-C)
#   ./scripts/fuzz.sh all [SECONDS]      runs each in turn
# Extra libFuzzer options can follow after --, such as -jobs=2 or -dict=FILE.
# Inputs it finds gather in build/fuzz/tests/fuzz/found/TARGET; MERGE=1 then
# copies those that reach new code into tests/fuzz/corpus/TARGET. An input
# that crashes is kept in build/fuzz/tests/fuzz/crashes and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh fuzz >/dev/null
build=build/fuzz/tests/fuzz
targets=()
for program in "$build"/fuzz_*; do targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
if [ $# -eq 0 ]; then
  echo "fuzz targets: ${targets[*]}"
  exit 0
fi
which="$1"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))
[ "${1:-}" = "--" ] && shift
if [ "$which" = all ]; then chosen=("${targets[@]}"); else chosen=("$which"); fi
for target in "${chosen[@]}"; do
  if [ ! -x "$build/fuzz_$target" ]; then
    echo "fuzz: no target $target (there are: ${targets[*]})" >&2
    exit 2
  fi
  mkdir -p "$build/found/$target" "$build/crashes"
  echo "fuzz: $target for ${seconds} s" >&2
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "$@" \
    "$build/found/$target" "tests/fuzz/corpus/$target"
  if [ "${MERGE:-0}" = 1 ]; then
    "$build/fuzz_$target" -merge=1 "tests/fuzz/corpus/$target" "$build/found/$target"
  fi
done
