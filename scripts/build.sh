#!/usr/bin/env bash
# Configures and builds with a preset (default: dev) after installing what the
# build needs: the preset's targets, or only the targets named after it.
# With --one-line, the configure and build output go to build/PRESET.log and
# the terminal shows one line of how far the build is (the log's end when it
# fails).
#   ./scripts/build.sh [--one-line] [PRESET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
one_line=0
if [ "${1:-}" = --one-line ]; then
  one_line=1
  shift
fi
preset="${1:-dev}"
shift || true
if [ "$preset" = windows ]; then
  ./scripts/setup-debian.sh windows
  # The libraries the Windows build links, built once and cached outside the tree.
  CORVANE_MINGW_PREFIX="$(./scripts/helpers/mingw-libraries.sh)"
  export CORVANE_MINGW_PREFIX
elif [ "$preset" = demo ]; then
  ./scripts/setup-debian.sh demo
else
  ./scripts/setup-debian.sh
fi
build=(cmake --build --preset "$preset")
if [ $# -gt 0 ]; then build+=(--target "$@"); fi

if [ "$one_line" = 0 ]; then
  cmake --preset "$preset" >/dev/null
  "${build[@]}"
  exit 0
fi

mkdir -p build
log="build/$preset.log"
# ninja's "[done/total]" at the start of each step's line, drawn over the
# same terminal line (a line a tenth of the way when not on a terminal).
progress() {
  local shown=-1
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      local done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      if [ -t 2 ]; then
        printf '\rbuild: compiling and linking, step %s of %s ' "$done" "$total" >&2
      elif [ $((done * 10 / total)) -gt "$shown" ]; then
        shown=$((done * 10 / total))
        echo "build: compiling and linking, step $done of $total" >&2
      fi
    fi
  done
  if [ -t 2 ]; then echo >&2; fi
}
echo "build: configuring build/$preset (the whole output goes to $log)" >&2
if ! cmake --preset "$preset" >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  exit 1
fi
set +e
"${build[@]}" 2>&1 | tee -a "$log" | progress
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "build: the build failed; the end of $log:" >&2
  grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 40 >&2
  exit "$status"
fi
