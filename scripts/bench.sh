#!/usr/bin/env bash
# The benchmarks, in an optimised build: the log writer's lines a second,
# the addon and set-up checks the service runs every 30 seconds, the
# activity tracker's scan speed beside memchr's, the follower's idle poll on a
# folder of 1,000 logs, the service's CPU time and wakeups while idle
# (IDLE_SECONDS, default 60, for each of: signed out with and without the
# watch, signed in with and without sharing character data, and a logs folder
# made only after the start), compressing an upload piece with zlib and
# with libdeflate, and the live upload end to end with the devserver and the
# replay tool: catching up a backlog (UPLOAD_BACKLOG_MIB, default 1024) beside
# compressing it alone, the agent's peak memory, a line's way to the
# processor, and the CPU of following a quiet log (QUIET_SECONDS, default 60);
# the older-logs upload of one log (BACKFILL_MIB, default 1024) beside
# compressing it alone, the agent and the devserver pinned to a core each, and
# the listing of 10,000 older logs;
# the archive of a big log (ARCHIVE_MIB, default 1024) beside gzip -6 and gzip -t;
# corvane-tray's resident memory while it follows a log (TRAY_SECONDS, default
# 60) beside corvane-tray-gtk's and corvane-agent run's, on a virtual desktop;
# and its memory before, while and SETTINGS_SECONDS (default 10) after the
# settings window is open.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release-bench
build/release-bench/tools/bench/log_writer_bench --benchmark_min_time=2
build/release-bench/tools/bench/game_checks_bench --benchmark_min_time=1
build/release-bench/tools/bench/activity_scan_bench
build/release-bench/tools/bench/follower_idle_bench
build/release-bench/tools/bench/service_idle_bench "${IDLE_SECONDS:-60}"
build/release-bench/tools/bench/gzip_piece_bench --benchmark_min_time=1
build/release-bench/tools/bench/live_upload_bench "${UPLOAD_BACKLOG_MIB:-1024}" "${QUIET_SECONDS:-60}" 60
build/release-bench/tools/bench/archive_bench "${ARCHIVE_MIB:-1024}"
build/release-bench/tools/bench/backfill_bench "${BACKFILL_MIB:-1024}"
dbus-run-session -- xvfb-run -a tools/bench/tray_idle_bench.sh build/release-bench "${TRAY_SECONDS:-60}"
dbus-run-session -- xvfb-run -a /usr/bin/python3 tools/bench/settings_window_bench.py build/release-bench "${SETTINGS_SECONDS:-10}"
