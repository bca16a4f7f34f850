#!/usr/bin/env bash
# corvane-tray idle with a log followed: its resident memory (now and at its
# peak) after SECONDS of following a combat log the replay tool writes at the
# game's pace, beside corvane-agent run following the same log in the same
# run, as the baseline, and corvane-tray-gtk (what runs where no panel takes a
# StatusNotifierItem) for comparison. All are signed in to a devserver of
# their own run; a StatusNotifierWatcher of the bench's own takes the icon.
# Run under `dbus-run-session -- xvfb-run -a` (a desktop's own panel would
# do, but the bench's watcher then can't start).
#   tools/bench/tray_idle_bench.sh BUILD_FOLDER [SECONDS]
set -euo pipefail
build="$1"
seconds="${2:-60}"
work="$(mktemp -d -t corvane-tray-bench.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$build/devserver/corvane-devserver" --listen 127.0.0.1:0 --auto-approve --poll-interval 1 --data "$work/server" \
  >"$work/devserver.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -qs "listening on" "$work/devserver.out" && break; sleep 0.1; done
export CORVANE_SERVER
CORVANE_SERVER="$(grep -o 'http://[^ ]*' "$work/devserver.out" | head -n 1)"
logs="$work/World of Warcraft/_retail_/Logs"
mkdir -p "$logs"
for who in tray gtk agent; do
  CORVANE_CONFIG_DIR="$work/$who" "$build/cli/corvane-agent" folder "$logs" >/dev/null
  CORVANE_CONFIG_DIR="$work/$who" "$build/cli/corvane-agent" login --no-browser >/dev/null 2>&1
done

# The watcher first: without one corvane-tray hands over to corvane-tray-gtk.
/usr/bin/python3 "$(dirname "$0")/../../tests/tray/tray_gui_test.py" --watcher "$work/registrations" &
pids+=($!)
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
  sleep 0.1
done

"$build/tools/replay/corvane-replay" "$logs" --speed 1 --loop --quiet key 6000 >/dev/null 2>&1 &
pids+=($!)
CORVANE_CONFIG_DIR="$work/agent" "$build/cli/corvane-agent" run >/dev/null 2>&1 &
agent=$!
pids+=($agent)
CORVANE_CONFIG_DIR="$work/tray" NO_AT_BRIDGE=1 "$build/tray/corvane-tray" 2>/dev/null &
tray=$!
pids+=($tray)
CORVANE_CONFIG_DIR="$work/gtk" NO_AT_BRIDGE=1 "$build/tray/corvane-tray-gtk" 2>/dev/null &
gtk=$!
pids+=($gtk)
sleep "$seconds"

figure() { awk -v key="$2:" '$1 == key { printf "%.1f MiB", $2 / 1024 }' "/proc/$1/$3"; }
# Resident (all pages in memory, the shared libraries' included), its peak,
# the private part (anonymous pages), and the proportional share (shared
# pages divided among the processes that map them).
figures() {
  echo "resident $(figure "$1" VmRSS status), peak $(figure "$1" VmHWM status)," \
    "anonymous $(figure "$1" RssAnon status), proportional $(figure "$1" Pss smaps_rollup)"
}
sent="$(grep -o 'uploading sending [^;]*' "$work/tray/agent/logs/corvane-tray.log" | tail -n 1 || true)"
echo "tray_idle_bench: after ${seconds} s following a log written at the game's pace (${sent:-nothing sent})"
[ -s "$work/registrations" ] || echo "  (corvane-tray's icon never reached the watcher)"
echo "  corvane-tray      $(figures "$tray")"
echo "  corvane-tray-gtk  $(figures "$gtk")"
echo "  corvane-agent     $(figures "$agent")   (baseline)"
# Where corvane-tray's resident memory is: kB by mapping, the biggest first.
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anonymous]"); sub(".*/", "", name) }
     $1 == "Rss:" { kb[name] += $2 }
     END { for (n in kb) print kb[n], n }' "/proc/$tray/smaps" | sort -rn | head -n 12 |
  awk '{ line = line sep $2 " " $1; sep = ", " } END { print "  corvane-tray by mapping (kB): " line }'
