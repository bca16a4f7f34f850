#!/usr/bin/env python3
"""corvane-agent.exe end to end under Wine, against the Linux devserver over loopback.

The player's path on Windows: the game's installer wrote its folder into the
registry (written here with Wine's reg.exe, read by the agent through
Windows' own registry calls); `login --no-browser` signs in; `run` finds the
game through the registry and uploads the log the game (the Linux replay
tool) writes into the prefix's game folder; the agent is killed mid-log;
`folder` saves the game folder; `run` again, and the server must end up
holding the log byte for byte; `backfill upload` sends an older log given
by its path. The game is installed under a folder named outside ASCII, so
every path on the way is one a narrow conversion would mangle. Settings and
upload state land in %LOCALAPPDATA%\\corvane\\agent, the sign-in file in
%APPDATA%\\corvane\\agent (corvane-agent writes its log to its output; the
log file is the tray's; uploads.json needs creation times, which Wine lacks).

    agent_under_wine_test.py AGENT_EXE DEVSERVER REPLAY WINE_RUN WINE_PREFIX WORK_FOLDER
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

from checks import check, failures, wait_until
from wine_peers import Game, Wine, start_devserver
import wine_peers

agent_exe, devserver, replay, wine_run, prefix, work = sys.argv[1:7]
for program in (agent_exe, devserver, replay):
    if not os.path.isfile(program):
        sys.exit(f"{program} is missing: build the Linux preset ci (devserver, replay) and the windows preset first")

env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
env.pop("CORVANE_CONFIG_DIR", None)  # the known folders are the point
env.pop("CORVANE_SERVER", None)


programs = Wine(wine_run, env)
wine = programs.run


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
local_app_data = programs.unix_path(programs.variable("LOCALAPPDATA"))
app_data = programs.unix_path(programs.variable("APPDATA"))
settings_folder = os.path.join(local_app_data, "corvane", "agent")
sign_in_folder = os.path.join(app_data, "corvane", "agent")
game = Game(prefix, "corvane-e2e")
game_windows = game.windows
logs = game.logs


def tidy_prefix():
    for folder in (os.path.join(local_app_data, "corvane"), os.path.join(app_data, "corvane"),
                   game.top):
        shutil.rmtree(folder, ignore_errors=True)
    wine("reg", "delete", "HKLM\\SOFTWARE\\WOW6432Node\\Blizzard Entertainment", "/f")


tidy_prefix()
server, address = start_devserver(devserver, work)
agent = None
try:
    env["CORVANE_SERVER"] = address
    port = address.rsplit(":", 1)[1].strip("/")

    def held():
        return wine_peers.held(address)

    def held_bytes(name):
        return held().get(name, (None, 0))[1]

    game.install(programs)

    status, out, err = wine(agent_exe, "login", "--no-browser")
    check(status == 0, "login --no-browser signs in: " + out + err)

    # The game writes a first key; the agent starts uploading it.
    def play(*steps):
        subprocess.run([replay, logs, "--seed", "17", "--start", "2026-12-14T20:15:00", "--speed", "0", "--quiet",
                        *steps], check=True, timeout=300)

    play("--max-lines", "4000", "key")
    names = [name for name in os.listdir(logs) if name.startswith("WoWCombatLog")]
    assert len(names) == 1, names
    log_name = names[0]
    log_path = os.path.join(logs, log_name)

    agent_out = open(os.path.join(work, "agent-run.out"), "w")

    def start_agent():
        return subprocess.Popen([wine_run, agent_exe, "run"], env=env, stdout=agent_out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    agent = start_agent()
    wait_until(lambda: held_bytes(log_name) > 0, 120, "the agent starts uploading the log")
    first_run = open(os.path.join(work, "agent-run.out"), encoding="utf-8", errors="replace").read()
    logs_windows = game_windows + "\\_retail_\\Logs"
    found_line = next((line for line in first_run.splitlines() if line.split(" ", 1)[-1].startswith("logs folder:")),
                      "")
    check(logs_windows in found_line and "the Windows registry, HKLM\\SOFTWARE\\WOW6432Node\\Blizzard "
          "Entertainment\\World of Warcraft InstallPath" in found_line,
          "run finds the game through the registry value the installer wrote: " + found_line)
    # More of the game, then the agent killed for real while it follows the log.
    play("--carry-on", "--max-lines", "4000", "key")
    wait_until(lambda: held_bytes(log_name) > 0 and agent.poll() is None, 30, "the agent is still running")
    # wine-run.sh and Wine's loader exec: the process started is the agent itself.
    check("corvane-agent.exe" in open(f"/proc/{agent.pid}/cmdline").read(), "the process killed is the agent")
    os.kill(agent.pid, signal.SIGKILL)
    agent.wait(timeout=60)
    killed_at = held_bytes(log_name)
    play("--carry-on", "--max-lines", "4000", "key")
    size = os.path.getsize(log_path)
    check(killed_at < size, f"the kill came before the end of the log ({killed_at} of {size} bytes)")

    status, out, err = wine(agent_exe, "folder", game_windows)
    check(status == 0 and logs_windows in out, "folder saves the game's Logs folder: " + out + err)
    status, out, err = wine(agent_exe, "folder")
    check(status == 0 and logs_windows in out, "folder shows the saved folder: " + out + err)

    agent = start_agent()
    wait_until(lambda: held_bytes(log_name) == size, 180, f"after a restart the server holds all {size} bytes")
    session = held()[log_name][0]
    uploaded = wine_peers.held_copy(address, session, log_name)
    with open(log_path, "rb") as original:
        check(uploaded == original.read(), "the server's copy is the log byte for byte")

    # Ctrl-C, as a console delivers it: the agent stops by itself.
    agent.send_signal(signal.SIGINT)
    try:
        agent.wait(timeout=60)
    except subprocess.TimeoutExpired:
        check(False, "Ctrl-C stops the agent")
        agent.kill()
        agent.wait()
    agent_out.close()
    run_output = open(os.path.join(work, "agent-run.out"), encoding="utf-8", errors="replace").read()
    check("resuming at byte" in run_output, "the restarted agent resumed where the server's copy ended")

    # An older log the player keeps elsewhere, in a folder also named outside
    # ASCII, sent by its path on the command line.
    kept_folder = "Guardados 旧 🗂"
    kept = os.path.join(game.folder, kept_folder)
    os.makedirs(kept)
    subprocess.run([replay, kept, "--seed", "18", "--start", "2026-11-02T20:15:00", "--speed", "0", "--quiet",
                    "--max-lines", "2000", "key"], check=True, timeout=300)
    old_name = next(name for name in os.listdir(kept) if name.startswith("WoWCombatLog"))
    os.utime(os.path.join(kept, old_name), (time.time() - 30 * 86400,) * 2)  # finished long ago
    status, out, err = wine(agent_exe, "backfill", "upload", f"{game_windows}\\{kept_folder}\\{old_name}")
    check(status == 0 and "progress: 100%" in out, "backfill upload sends a log given by its path: " + out + err)
    if check(old_name in held(), "the server holds the older log"):
        old_session = held()[old_name][0]
        with open(os.path.join(kept, old_name), "rb") as original:
            check(wine_peers.held_copy(address, old_session, old_name) == original.read(),
                  "the server's copy of the older log is byte for byte")

    # Where Windows keeps a program's files, under the names the program uses.
    sign_in_file = os.path.join(sign_in_folder, f"http_127.0.0.1_{port}.json")
    check(os.path.isfile(sign_in_file), f"the sign-in file is {sign_in_file}")
    check(os.path.isfile(os.path.join(settings_folder, "settings.json")), "settings.json is in %LOCALAPPDATA%")
    with open(os.path.join(settings_folder, "settings.json"), encoding="utf-8") as settings:
        check(json.load(settings).get("logs_folder") == logs_windows, "the settings hold the folder as Windows names it")
    # uploads.json knows logs by their file number and creation time; Wine has
    # no creation times (what it gives is the last change time), so the agent
    # knows no log that way there and has nothing to keep in it. On Windows it
    # is written beside settings.json.
    check(not os.path.exists(os.path.join(sign_in_folder, "uploads.json")), "no uploads.json in %APPDATA%")
    check(not os.path.exists(os.path.join(settings_folder, f"http_127.0.0.1_{port}.json")) and
          not os.path.exists(os.path.join(sign_in_folder, "settings.json")), "each file is in its own folder only")
    # The sign-in's token stays in the sign-in file.
    with open(sign_in_file) as signed_in:
        token = json.load(signed_in)["token"]
    check(token and token not in run_output, "the token appears nowhere in the agent's output")
finally:
    if agent is not None and agent.poll() is None:
        agent.kill()
        agent.wait()
    server.terminate()
    server.wait(timeout=30)
    tidy_prefix()

if failures:
    print(f"{len(failures)} check(s) failed; the agent said:", file=sys.stderr)
    print(open(os.path.join(work, "agent-run.out"), encoding="utf-8", errors="replace").read()[-4000:], file=sys.stderr)
    sys.exit(1)
print("all checks passed")
