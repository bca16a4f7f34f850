#!/usr/bin/env bash
# Configures and builds with a preset (default: dev) after installing what the
# build needs: the preset's targets, or only the targets named after it.
#   ./scripts/build.sh [PRESET [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
shift || true
if [ "$preset" = windows ]; then
  ./scripts/setup-debian.sh windows
  # The libraries the Windows build links, built once and cached outside the tree.
  CORVANE_MINGW_PREFIX="$(./scripts/helpers/mingw-libraries.sh)"
  export CORVANE_MINGW_PREFIX
else
  ./scripts/setup-debian.sh
fi
cmake --preset "$preset" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi
