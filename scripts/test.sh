#!/usr/bin/env bash
# Every test: installs what is needed, builds, and runs the whole suite, then
# every fuzz target for a few seconds (scripts/fuzz.sh runs one for longer),
# then the Windows build's tests under Wine (CORVANE_SKIP_WINDOWS=1 leaves
# them out; so does a machine that can't install MinGW-w64 and Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh ci
ctest --preset ci
./scripts/build.sh fuzz
ctest --preset fuzz
if [ "${CORVANE_SKIP_WINDOWS:-}" = 1 ]; then
  echo "test: the Windows build is left out (CORVANE_SKIP_WINDOWS=1)" >&2
elif ! ./scripts/setup-debian.sh windows; then
  echo "test: MinGW-w64 and Wine can't be installed here: the Windows build is left out" >&2
else
  ./scripts/build.sh windows
  ctest --preset windows
fi
