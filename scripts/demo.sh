#!/usr/bin/env bash
# The main job, end to end on this machine: builds the agent and the
# development server, starts the server (approving every sign-in by itself),
# makes a game folder in a temporary place with a combat log in it, signs in
# with corvane-agent login, and runs corvane-agent on that folder with its own
# settings folder. Ctrl-C stops everything it started and removes the folder.
# DEMO_SECONDS=N stops it by itself after N seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh dev
agent="$PWD/build/dev/cli/corvane-agent"
devserver="$PWD/build/dev/devserver/corvane-devserver"

demo="$(mktemp -d -t corvane-demo.XXXXXX)"
agent_pid=""
server_pid=""
stop() {
  local pid="$1"
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
}
cleanup() {
  stop "$agent_pid"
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
    if grep -q "listening on" "$demo/devserver.out"; then return 0; fi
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
stamp() { date -u +'%-m/%-d/%Y %H:%M:%S.000'; }
log="$logs/WoWCombatLog-$(date -u +%m%d%y_%H%M%S).txt"
printf '%s0  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n' "$(stamp)" >"$log"
printf '%s0  ZONE_CHANGE,2661,"Cinderbrew Meadery",23\n' "$(stamp)" >>"$log"

export CORVANE_CONFIG_DIR="$demo/config"
echo "demo: devserver at $CORVANE_SERVER, game folder $demo/World of Warcraft, settings in $CORVANE_CONFIG_DIR" >&2
"$agent" folder "$logs"
"$agent" login --no-browser
"$agent" run &
agent_pid=$!
if [ -n "${DEMO_SECONDS:-}" ]; then
  sleep "$DEMO_SECONDS"
  kill -TERM "$agent_pid"
fi
wait "$agent_pid"
agent_pid=""
