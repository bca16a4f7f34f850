#!/usr/bin/env bash
# The main job, end to end on this machine: builds the agent, makes a game
# folder in a temporary place with a combat log in it, and runs corvane-agent
# on it with its own settings folder. Ctrl-C stops it and removes the folder.
# DEMO_SECONDS=N stops it by itself after N seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh dev
agent="$PWD/build/dev/cli/corvane-agent"

demo="$(mktemp -d -t corvane-demo.XXXXXX)"
agent_pid=""
cleanup() {
  if [ -n "$agent_pid" ]; then kill -TERM "$agent_pid" 2>/dev/null || true; wait "$agent_pid" 2>/dev/null || true; fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

logs="$demo/World of Warcraft/_retail_/Logs"
mkdir -p "$logs"
stamp() { date -u +'%-m/%-d/%Y %H:%M:%S.000'; }
log="$logs/WoWCombatLog-$(date -u +%m%d%y_%H%M%S).txt"
printf '%s0  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1,BUILD_VERSION,12.0.1,PROJECT_ID,1\n' "$(stamp)" >"$log"
printf '%s0  ZONE_CHANGE,2661,"Cinderbrew Meadery",23\n' "$(stamp)" >>"$log"

export CORVANE_CONFIG_DIR="$demo/config"
echo "demo: game folder $demo/World of Warcraft, settings in $CORVANE_CONFIG_DIR" >&2
"$agent" folder "$logs"
"$agent" run &
agent_pid=$!
if [ -n "${DEMO_SECONDS:-}" ]; then
  sleep "$DEMO_SECONDS"
  kill -TERM "$agent_pid"
fi
wait "$agent_pid"
agent_pid=""
