#!/usr/bin/env bash
# The benchmarks, in an optimised build: the log writer's lines a second,
# the addon and set-up checks the service runs every 30 seconds, and the
# service's CPU time and wakeups while idle (IDLE_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release-bench
build/release-bench/tools/bench/log_writer_bench --benchmark_min_time=2
build/release-bench/tools/bench/game_checks_bench --benchmark_min_time=1
build/release-bench/tools/bench/service_idle_bench "${IDLE_SECONDS:-60}"
