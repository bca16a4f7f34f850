#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own Wine prefix, made on
# first use (WINEPREFIX when set, else wine-prefix beside the program's build
# folder), with Wine's own chatter off. CMake runs the Windows test programs
# through it.
#   ./scripts/helpers/wine-run.sh PROGRAM.exe [ARGUMENT...]
#
# Starting Wine costs seconds, so the prefix's wineserver is kept running
# (until two minutes after its last program ends) and its background services
# are started once, by wineboot with no terminal: a service started by the
# program itself would inherit the program's output and keep whoever reads it
# (ctest) waiting until the server ends.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  build="$(cd "$(dirname "$1")" && pwd)"
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
  [ "$build" = / ] && build="$(cd "$(dirname "$1")" && pwd)"
  export WINEPREFIX="$build/wine-prefix"
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# Wine names Unix files, and reads its arguments, in the Unix locale's
# encoding: UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
wine_temp_name='Corvane tést Ø 漢字 😀'
mkdir -p "$WINEPREFIX"
# Two programs may start at once: one makes the prefix and starts the server,
# the other waits for it. What starts here must not keep the lock (fd 9): the
# server and the services outlive this script.
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init </dev/null >/dev/null 2>&1 9>&-
    wineserver --wait 9>&-
  fi
  # No display: Wine's null graphics driver, with which a program still makes
  # its windows, menus and icons, never shown (the tray's face is tested so).
  # Before the server starts, which gives its desktop the driver.
  if [ ! -f "$WINEPREFIX/.null-graphics" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 9>&-
    wineserver --wait 9>&-
    touch "$WINEPREFIX/.null-graphics"
  fi
  # Exits at once (status 2) when the prefix's server is already running.
  if wineserver -p120 </dev/null >/dev/null 2>&1 9>&-; then
    wine wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
  # The prefix's temporary folder has a name outside ASCII (accents, CJK, a
  # letter beyond UTF-16's first plane), as a Windows user's often has, so a
  # path turned into narrow text on its way to the system fails every test
  # that makes a temporary folder. Set once per prefix; Wine takes TEMP and
  # TMP from the registry, never from the Unix environment.
  temp_unix="$WINEPREFIX/drive_c/users/$(id -un)/Temp/$wine_temp_name"
  if [ ! -d "$temp_unix" ]; then
    mkdir -p "$temp_unix"
    for variable in TEMP TMP; do
      wine reg add 'HKCU\Environment' /v "$variable" /t REG_EXPAND_SZ /d "%USERPROFILE%\\Temp\\$wine_temp_name" /f \
        </dev/null >/dev/null 2>&1 9>&-
    done
  fi
) 9>"$WINEPREFIX.lock"
# Nor the caller's fd 9 (a lock of its own, maybe), which anything the program starts would keep.
exec wine "$@" 9>&-
