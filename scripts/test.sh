#!/usr/bin/env bash
# Every test: installs what is needed, builds, and runs the whole suite, then
# every fuzz target for a few seconds (scripts/fuzz.sh runs one for longer),
# then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh ci
ctest --preset ci
./scripts/build.sh fuzz
ctest --preset fuzz

# The Windows programs, cross-built, each test program run once under Wine
# (scripts/helpers/wine-run.sh keeps one wineserver for the whole run). Left out only
# where MinGW-w64 and Wine aren't installed and can't be.
if ./scripts/setup-debian.sh windows; then
  ./scripts/build.sh windows
  status=0
  ctest --preset windows || status=$?
  WINEPREFIX="$PWD/build/windows/wine-prefix" wineserver -k 2>/dev/null || true
  exit "$status"
else
  echo "test: the Windows build and its tests under Wine are left out: MinGW-w64 and Wine are missing and" \
       "can't be installed on this machine (see the messages above)" >&2
fi
