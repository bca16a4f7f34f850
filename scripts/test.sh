#!/usr/bin/env bash
# Every test: installs what is needed, builds, and runs the whole suite, then
# every fuzz target for a few seconds (scripts/fuzz.sh runs one for longer).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh ci
ctest --preset ci
./scripts/build.sh fuzz
ctest --preset fuzz
