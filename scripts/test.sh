#!/usr/bin/env bash
# Every test: installs what is needed, builds, and runs the whole suite.
# The fuzz targets run on their own: scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh ci
ctest --preset ci
