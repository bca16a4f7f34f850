#!/usr/bin/env bash
# The main job, live on this machine: builds the agent, the development
# server and the replay tool; starts the server (approving every sign-in by
# itself); makes a game folder in a temporary place, where corvane-replay
# plays the game writing its combat log through Mythic+ keys; signs in with
# corvane-agent login; and runs corvane-agent on that folder with its own
# settings folder, showing the log going up and the session page's address.
# Ctrl-C stops everything it started and removes the folder.
# DEMO_SECONDS=N stops it by itself after N seconds; DEMO_SPEED=X plays the
# game X times faster than real time (default 4). DEMO_TRAY=1 starts the tray
# program corvane-tray in place of corvane-agent run (it needs a desktop):
# the player signs in, pauses and quits from its menu.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the three programs it runs: the tests would take many minutes more.
programs=(corvane-agent corvane-devserver corvane-replay)
if [ "${DEMO_TRAY:-0}" = 1 ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: DEMO_TRAY=1 needs a desktop (DISPLAY or WAYLAND_DISPLAY)" >&2
    exit 1
  fi
  programs+=(corvane-tray corvane-tray-gtk corvane-tray-dialog corvane-settings-window)
fi
./scripts/build.sh dev "${programs[@]}"
agent="$PWD/build/dev/cli/corvane-agent"
tray="$PWD/build/dev/tray/corvane-tray"
devserver="$PWD/build/dev/devserver/corvane-devserver"
replay="$PWD/build/dev/tools/replay/corvane-replay"

demo="$(mktemp -d -t corvane-demo.XXXXXX)"
agent_pid=""
replay_pid=""
server_pid=""
stop() {
  local pid="$1"
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
}
cleanup() {
  stop "$agent_pid"
  stop "$replay_pid"
  stop "$server_pid"
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# The server's own address when it is free, else any free port.
start_server() {
  "$devserver" --listen "$1" --auto-approve --poll-interval 1 --data "$demo/server" \
    >"$demo/devserver.out" 2>"$demo/devserver.log" &
  server_pid=$!
  for _ in $(seq 100); do
    if grep -qs "listening on" "$demo/devserver.out"; then return 0; fi
    if ! kill -0 "$server_pid" 2>/dev/null; then wait "$server_pid" 2>/dev/null || true; server_pid=""; return 1; fi
    sleep 0.1
  done
  return 1
}
if ! start_server 127.0.0.1:4748; then
  echo "demo: 127.0.0.1:4748 is taken; the devserver takes a free port instead" >&2
  start_server 127.0.0.1:0 || { cat "$demo/devserver.log" >&2; exit 1; }
fi
export CORVANE_SERVER
CORVANE_SERVER="$(grep -o 'http://[^ ]*' "$demo/devserver.out" | head -n 1)"

logs="$demo/World of Warcraft/_retail_/Logs"
mkdir -p "$logs"
export CORVANE_CONFIG_DIR="$demo/config"
echo "demo: devserver at $CORVANE_SERVER, game folder $demo/World of Warcraft, settings in $CORVANE_CONFIG_DIR" >&2
"$agent" folder "$logs"
# The tray signs in from its menu ("Sign in…"); the agent signs in here.
if [ "${DEMO_TRAY:-0}" != 1 ]; then
  "$agent" login --no-browser
fi

# The game: one key after another, until the demo ends.
"$replay" "$logs" --speed "${DEMO_SPEED:-4}" --loop key 20000 >"$demo/replay.out" 2>&1 &
replay_pid=$!
if [ "${DEMO_TRAY:-0}" = 1 ]; then
  echo "demo: corvane-tray is in your tray: choose \"Sign in…\" in its menu (the server approves by itself); its log is $CORVANE_CONFIG_DIR/agent/logs/corvane-tray.log" >&2
  "$tray" &
else
  "$agent" run &
fi
agent_pid=$!

size_text() { numfmt --to=iec --suffix=B "$1" 2>/dev/null || echo "$1 bytes"; }
# What the game wrote and what the processor holds, every few seconds.
session=""
started=$SECONDS
while kill -0 "$agent_pid" 2>/dev/null; do
  if [ -n "${DEMO_SECONDS:-}" ] && [ $((SECONDS - started)) -ge "$DEMO_SECONDS" ]; then break; fi
  if [ -z "$session" ] && [ -d "$demo/server/sessions" ]; then
    session="$(ls "$demo/server/sessions" | head -n 1)"
    [ -n "$session" ] && echo "demo: live session page: $CORVANE_SERVER/dashboard?session=$session" >&2
  fi
  if [ $(((SECONDS - started) % 5)) -eq 0 ]; then
    log="$(ls -t "$logs" | grep '^WoWCombatLog' | head -n 1 || true)"
    if [ -n "$log" ]; then
      written="$(stat -c %s "$logs/$log" 2>/dev/null || echo 0)"
      held=0
      [ -n "$session" ] && held="$(stat -c %s "$demo/server/sessions/$session/$log" 2>/dev/null || echo 0)"
      echo "demo: $log: the game wrote $(size_text "$written"), the processor holds $(size_text "$held")" >&2
    fi
  fi
  sleep 1
done
stop "$agent_pid"
agent_pid=""
