#!/usr/bin/env bash
# Configures and builds with a preset (default: dev) after installing what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
./scripts/setup-debian.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
