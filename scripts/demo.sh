#!/usr/bin/env bash
# The main job, live on this machine: installs what the demo needs and builds
# the agent, the development server and the replay tool (one line of
# progress); starts the server (approving every sign-in by itself) and says
# the address of the live session page at once, opening it in the default
# browser when there is a display; makes a game folder in a temporary place,
# where corvane-replay plays the game writing its combat log through Mythic+
# keys; signs in with corvane-agent login; and runs corvane-agent on that
# folder with its own settings folder, saying every few seconds what the game
# wrote and what the processor holds.
# Ctrl-C stops everything it started and removes the folder.
# DEMO_SECONDS=N stops it by itself after N seconds; DEMO_SPEED=X plays the
# game X times faster than real time (default 4); DEMO_OPEN=0 leaves the
# browser closed. DEMO_TRAY=1 starts the tray program corvane-tray in place
# of corvane-agent run (it needs a desktop, and the tray's packages): the
# player signs in, pauses and quits from its menu.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the three programs it runs, in a build folder of their own that
# compiles fastest (the tests would take many minutes more).
programs=(corvane-agent corvane-devserver corvane-replay)
if [ "${DEMO_TRAY:-0}" = 1 ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: DEMO_TRAY=1 needs a desktop (DISPLAY or WAYLAND_DISPLAY)" >&2
    exit 1
  fi
  ./scripts/setup-debian.sh
  programs+=(corvane-tray corvane-tray-gtk corvane-tray-dialog corvane-settings-window)
fi
echo "demo: building ${programs[*]} in build/demo (a few minutes the first time)" >&2
./scripts/build.sh --one-line demo "${programs[@]}"
agent="$PWD/build/demo/cli/corvane-agent"
tray="$PWD/build/demo/tray/corvane-tray"
devserver="$PWD/build/demo/devserver/corvane-devserver"
replay="$PWD/build/demo/tools/replay/corvane-replay"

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
    # Right after "listening on" it says the live session page in its log.
    if grep -qs "listening on" "$demo/devserver.out" && grep -qs "live session page" "$demo/devserver.log"; then
      return 0
    fi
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
page="$(grep -o 'http://[^ ]*/dashboard?account=[0-9]*' "$demo/devserver.log" | head -n 1 || true)"
echo "demo: the live session page: ${page:-$CORVANE_SERVER/dashboard}" >&2
if [ "${DEMO_OPEN:-1}" != 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -n "$page" ]; then
  if command -v xdg-open >/dev/null; then
    xdg-open "$page" >/dev/null 2>&1 </dev/null &
  else
    echo "demo: xdg-open is missing, so open the page yourself" >&2
  fi
fi

logs="$demo/World of Warcraft/_retail_/Logs"
mkdir -p "$logs"
export CORVANE_CONFIG_DIR="$demo/config"
echo "demo: devserver at $CORVANE_SERVER, game folder $demo/World of Warcraft, settings in $CORVANE_CONFIG_DIR" >&2
"$agent" folder "$logs"
# The tray signs in from its menu ("Sign in…"); the agent signs in here.
if [ "${DEMO_TRAY:-0}" != 1 ]; then
  "$agent" login --no-browser
fi

# The game: one key after another, until the demo ends. It says every few
# seconds what it wrote and what the processor holds of it.
"$replay" "$logs" --speed "${DEMO_SPEED:-4}" --loop --held-in "$demo/server" key 20000 \
  > >(sed -u 's/^/demo: /' >&2) 2>&1 &
replay_pid=$!
if [ "${DEMO_TRAY:-0}" = 1 ]; then
  echo "demo: corvane-tray is in your tray: choose \"Sign in…\" in its menu (the server approves by itself); its log is $CORVANE_CONFIG_DIR/agent/logs/corvane-tray.log" >&2
  "$tray" &
else
  "$agent" run &
fi
agent_pid=$!

started=$SECONDS
while kill -0 "$agent_pid" 2>/dev/null; do
  if [ -n "${DEMO_SECONDS:-}" ] && [ $((SECONDS - started)) -ge "$DEMO_SECONDS" ]; then break; fi
  sleep 1
done
stop "$agent_pid"
agent_pid=""
