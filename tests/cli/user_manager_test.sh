#!/bin/sh
# corvane-agent service install | uninstall under a real systemd user manager:
# the service starts, comes back after a crash, stops cleanly, and uninstall
# leaves nothing behind. A manager starts only where systemd booted the
# machine, so the test gives it a private /run/systemd in a mount namespace of
# its own; where no namespace can be made (no privilege), it is skipped (77).
# Usage: user_manager_test.sh AGENT
set -u
agent=$1
if [ "${IN_NAMESPACE:-}" != 1 ]; then
  if [ ! -x /lib/systemd/systemd ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: no systemd, or no mount namespace here"
    exit 77
  fi
  IN_NAMESPACE=1 exec unshare -m "$0" "$@"
fi

fail() { echo "FAILED: $*"; exit 1; }
# Waits up to 30 s for a command to succeed.
wait_for() {
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -ge 300 ] && return 1
    sleep 0.1
  done
}
property() { systemctl --user show --property="$1" --value corvane-agent.service; }

mount -t tmpfs tmpfs /run/systemd || fail "no private /run/systemd"
mkdir -p /run/systemd/system
work=$(mktemp -d)
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" CORVANE_CONFIG_DIR="$work/settings"
mkdir -m 700 "$XDG_RUNTIME_DIR"
/lib/systemd/systemd --user >"$work/manager.log" 2>&1 &
manager=$!
trap 'kill $manager 2>/dev/null; wait $manager 2>/dev/null; rm -rf "$work"' EXIT
wait_for systemctl --user is-system-running --wait || fail "the user manager didn't start: $(cat "$work/manager.log")"

"$agent" service install || fail "install: status $?"
[ "$(systemctl --user is-enabled corvane-agent.service)" = enabled ] || fail "not enabled"
[ "$(systemctl --user is-active corvane-agent.service)" = active ] || fail "not active"
case "$(property StatusText)" in "state: "*) ;; *) fail "no state line as status: $(property StatusText)" ;; esac
"$agent" service status | grep -q "^  active: active$" || fail "status doesn't say active"

# Another program on the same settings: it exits, the service runs on.
"$agent" run 2>/dev/null
[ $? -eq 4 ] || fail "a second run didn't exit with 4"

first=$(property MainPID)
kill -SEGV "$first"
wait_for sh -c '[ "$(systemctl --user show --property=NRestarts --value corvane-agent.service)" = 1 ]' ||
  fail "not restarted after a crash"
wait_for sh -c '[ "$(systemctl --user is-active corvane-agent.service)" = active ]' || fail "not back after a crash"
[ "$(property MainPID)" != "$first" ] || fail "the same process after a crash"

systemctl --user stop corvane-agent.service || fail "stop"
[ "$(property Result)" = success ] || fail "a stop isn't clean: $(property Result)"
[ "$(property ExecMainStatus)" = 0 ] || fail "stopped with status $(property ExecMainStatus)"

systemctl --user start corvane-agent.service || fail "start"
last=$(property MainPID)
"$agent" service uninstall || fail "uninstall: status $?"
left=$(find "$XDG_CONFIG_HOME/systemd/user" ! -type d)
[ -z "$left" ] || fail "left behind: $left"
[ "$(property LoadState)" = not-found ] || fail "the manager still knows it: $(property LoadState)"
kill -0 "$last" 2>/dev/null && fail "the agent still runs"
echo "passed"
