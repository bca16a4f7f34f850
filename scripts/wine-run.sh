#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own Wine prefix, made on
# first use (WINEPREFIX when set, else wine-prefix beside the program's build
# folder), with Wine's own chatter off. CMake runs the Windows test programs
# through it.
#   ./scripts/wine-run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  build="$(cd "$(dirname "$1")" && pwd)"
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
  [ "$build" = / ] && build="$(cd "$(dirname "$1")" && pwd)"
  export WINEPREFIX="$build/wine-prefix"
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two tests may start at once: one makes the prefix, the other waits for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot --init >/dev/null 2>&1 && wineserver --wait; fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
