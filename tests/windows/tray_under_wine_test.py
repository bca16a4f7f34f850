#!/usr/bin/env python3
"""corvane-tray.exe end to end under Wine, on a Wine desktop with a taskbar on a virtual X display.

A player's session on Windows: the program installed in Program Files of a
Wine prefix of its own, the game installed under a folder named outside
ASCII (its registry value written as its installer does), the devserver on
loopback approving every sign-in. The system's part is played by
tray_driver.exe with the messages the system sends: the icon's click, the
menu's pick, a box's button. Signing in from the menu, the game's log
uploaded byte for byte, Pause and Resume, the tidy-up and addon boxes
declined, a second copy's box and its exit status 0, and Quit leaving
nothing of the program running. Screenshots of the icon, the open menu and
each box are kept in ARTEFACTS; the program's memory while it follows the
log is written to ARTEFACTS/memory.txt.

The same figure for corvane-agent.exe run, following the same log on the
same settings once the tray has quit, is written beside it.

    tray_under_wine_test.py TRAY_EXE AGENT_EXE DRIVER_EXE DEVSERVER REPLAY WINE_RUN WINE_PREFIX WORK_FOLDER ARTEFACTS
"""
import os
import shutil
import subprocess
import sys
import time

from checks import check, failures, wait_until
from wine_peers import Game, Wine, start_devserver
import wine_peers

tray_exe, agent_exe, driver_exe, devserver, replay, wine_run, prefix, work, artefacts = sys.argv[1:10]
for program in (tray_exe, agent_exe, driver_exe, devserver, replay):
    if not os.path.isfile(program):
        sys.exit(f"{program} is missing: build the Linux preset ci (devserver, replay) and the windows preset first")

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
shutil.rmtree(artefacts, ignore_errors=True)
os.makedirs(artefacts)
desktop = "shell"  # Wine gives the desktop of this name a taskbar, with its notification area
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8",
           CORVANE_FILE_WATCH="off")
for name in ("CORVANE_CONFIG_DIR", "CORVANE_SERVER", "CORVANE_PROCESSOR"):
    env.pop(name, None)
# The approval page goes to the browser through Wine's winebrowser, which
# hands it to xdg-open: this one writes the address down instead.
bin_folder = os.path.join(work, "bin")
os.makedirs(bin_folder)
opened = os.path.join(work, "opened.txt")
with open(os.path.join(bin_folder, "xdg-open"), "w") as opener:
    opener.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
os.chmod(os.path.join(bin_folder, "xdg-open"), 0o755)
env["PATH"] = f"{bin_folder}:{env['PATH']}"


# On the test's desktop: plain wine, whose session this test starts itself.
programs = Wine("wine", env)
wine = programs.run


def driver(*arguments):
    return wine(driver_exe, *arguments, timeout=60)


def screenshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(artefacts, f"{name}.png")], check=True, env=env)


# Installed as a player has it, outside any build folder. Gone before the
# prefix's session starts: wineboot starts what a Run value names.
program_folder = os.path.join(prefix, "drive_c", "Program Files", "Corvane")
shutil.rmtree(program_folder, ignore_errors=True)
run_key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
# The prefix is made as every Windows test's is (its temporary folder named
# outside ASCII), then its programs join one Wine desktop of 1280x800.
subprocess.run([wine_run, "cmd", "/c", "echo"], env=env, check=True, capture_output=True, timeout=600)
# That session's desktop has no display: it ends here, and the next starts on this one's.
subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
subprocess.run(["wineserver", "-w"], env=env, capture_output=True)
# The display is Xvfb's here (wine-run.sh gives every other Windows test none).
for key, value, data in (("HKCU\\Software\\Wine\\Drivers", "Graphics", "x11"),
                         ("HKCU\\Software\\Wine\\Explorer", "Desktop", desktop),
                         ("HKCU\\Software\\Wine\\Explorer\\Desktops", desktop, "1280x800")):
    status, _, err = wine("reg", "add", key, "/v", value, "/d", data, "/f")
    assert status == 0, "reg add failed: " + err


local_app_data = programs.unix_path(programs.variable("LOCALAPPDATA"))
settings_folder = os.path.join(local_app_data, "corvane", "agent")
log_file = os.path.join(settings_folder, "logs", "corvane-tray.log")
game = Game(prefix, "corvane-tray-e2e")
game_windows = game.windows
logs = game.logs
for folder in (os.path.join(local_app_data, "corvane"), game.top):
    shutil.rmtree(folder, ignore_errors=True)
os.makedirs(program_folder)
shutil.copy2(tray_exe, os.path.join(program_folder, "corvane-tray.exe"))
installed_tray = "C:\\Program Files\\Corvane\\corvane-tray.exe"
game.install(programs)
os.makedirs(os.path.join(game.folder, "_retail_", "Interface", "AddOns"))


def log_lines():
    if not os.path.exists(log_file):
        return []
    with open(log_file, encoding="utf-8", errors="replace") as lines:
        return [line.rstrip("\n").split(" ", 1)[-1] for line in lines]


def logged(text):
    return any(text in line for line in log_lines())


def processes_of(program):
    """The pids of every process of this prefix running program."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            command = open(f"/proc/{pid}/cmdline", "rb").read().decode("utf-8", "replace")
            environment = open(f"/proc/{pid}/environ", "rb").read().decode("utf-8", "replace")
        except OSError:
            continue
        if program in command and f"WINEPREFIX={prefix}" in environment.split("\0"):
            found.append(int(pid))
    return found


def tray_processes():
    return processes_of("corvane-tray.exe")


def memory_line(program, pid, what):
    """The process's resident memory now and at its peak, as a line for memory.txt."""
    with open(f"/proc/{pid}/status") as process_status:
        memory = {line.split(":")[0]: line.split(":")[1].strip() for line in process_status
                  if line.startswith(("VmRSS", "VmHWM"))}
    return f"{program} {what}: resident {memory.get('VmRSS')}, peak {memory.get('VmHWM')}\n"


server, address = start_devserver(devserver, work)
desktop_process = None
tray = None
agent = None
try:
    env["CORVANE_SERVER"] = address

    def held():
        return wine_peers.held(address)

    def held_bytes(name):
        return held().get(name, (None, 0))[1]

    desktop_process = subprocess.Popen(["wine", "explorer", f"/desktop={desktop},1280x800"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The desktop is up once a program on it can be started and ends.
    status, out, err = driver("boxes")
    assert status == 0, "no program runs on the Wine desktop: " + out + err
    time.sleep(2)  # its taskbar drawn
    tray_out = open(os.path.join(work, "tray.out"), "w")
    tray = subprocess.Popen(["wine", installed_tray], env=env, stdin=subprocess.DEVNULL, stdout=tray_out,
                            stderr=subprocess.STDOUT)
    wait_until(lambda: logged("can't make the tray icon") or logged("state: signed out"), 120,
               "the tray starts and reports its first state")
    assert not logged("can't make the tray icon"), "the notification area refused the icon: " + "\n".join(log_lines())
    check(logged("no WebView2 (no version): the menu keeps the settings, and offers WebView2's download page"),
          "without WebView2 the menu keeps the settings")
    # A player's first run (not a development one): starting at login turned on, for the program where it is.
    status, out, _ = wine("reg", "query", run_key, "/v", "Corvane")
    check(status == 0 and f'"{installed_tray}"' in out, "the first run turns on starting at login: " + out)
    time.sleep(1)  # the taskbar draws the icon
    screenshot("icon-signed-out")

    # The menu, opened as the shell opens it on a right click by the clock.
    status, out, _ = driver("click", "1250", "785")
    check(status == 0, "the driver finds the tray's window: " + out)
    time.sleep(1.5)
    screenshot("menu-signed-out")
    driver("close-menu")

    # Signing in from the menu: the approval page opens, the devserver approves.
    driver("pick", "sign-in")
    wait_until(lambda: logged("state: signed in"), 120, "signing in from the menu")
    check(os.path.exists(opened) and "http" in open(opened).read(), "the approval page went to the browser")

    # The game writes a key; the tray uploads it as it is written.
    def play(*steps):
        subprocess.run([replay, logs, "--seed", "21", "--start", "2026-12-14T20:15:00", "--speed", "0", "--quiet",
                        *steps], check=True, timeout=300)

    play("--max-lines", "4000", "key")
    log_name = next(name for name in os.listdir(logs) if name.startswith("WoWCombatLog"))
    log_path = os.path.join(logs, log_name)
    size = os.path.getsize(log_path)
    wait_until(lambda: held_bytes(log_name) == size, 180, f"the server holds all {size} bytes of the log")
    play("--carry-on", "--max-lines", "2000", "key")
    size = os.path.getsize(log_path)
    wait_until(lambda: held_bytes(log_name) == size, 180, f"the tray follows the log to its {size} bytes")
    with open(os.path.join(artefacts, "memory.txt"), "w") as figures:
        for pid in tray_processes():
            figures.write(memory_line("corvane-tray.exe", pid, "following a log"))
    screenshot("icon-signed-in")
    driver("click", "1250", "785")
    time.sleep(1.5)
    screenshot("menu-signed-in")
    driver("close-menu")

    # Pause: more of the game stays here; Resume: it goes up, byte for byte.
    driver("pick", "toggle-upload")
    wait_until(lambda: logged("uploading off"), 60, "Pause turns uploading off")
    paused_at = held_bytes(log_name)
    play("--carry-on", "--max-lines", "4000", "key")
    size = os.path.getsize(log_path)
    time.sleep(3)
    check(held_bytes(log_name) == paused_at, "nothing goes up while paused")
    screenshot("icon-paused")
    driver("pick", "toggle-upload")
    wait_until(lambda: held_bytes(log_name) == size, 180, f"after Resume the server holds all {size} bytes")
    session = held()[log_name][0]
    uploaded = wine_peers.held_copy(address, session, log_name)
    with open(log_path, "rb") as original:
        check(uploaded == original.read(), "the server's copy is the log byte for byte")

    # The boxes a player meets from the menu, each declined.
    for pick, title, line in (("toggle-archive", "Tidy up old combat logs?", "tidy up old combat logs: declined"),
                              ("install-addon", "Install the Corvane logging addon?",
                               "Install the logging addon: declined")):
        driver("pick", pick)
        wait_until(lambda: title in driver("boxes")[1], 60, f"the box {title!r} opens")
        screenshot("box-" + pick)
        driver("answer", title, "Cancel")
        wait_until(lambda: logged(line), 60, f"declining logs {line!r}")

    # A second copy: its box, then it ends with status 0; the first goes on.
    second = subprocess.Popen(["wine", installed_tray], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: "Corvane is already running" in driver("boxes")[1], 60, "the second copy shows its box")
    screenshot("box-already-running")
    driver("answer", "Corvane", "OK")
    try:
        check(second.wait(timeout=60) == 0, "the second copy ends with status 0")
    except subprocess.TimeoutExpired:
        check(False, "the second copy ends")
        second.kill()
    check(logged("already running: this one exits"), "the second copy says so in the log")
    check(tray.poll() is None, "the first copy still runs")

    # Quit from the menu: the service stops, the icon goes, nothing is left.
    driver("pick", "quit")
    try:
        check(tray.wait(timeout=60) == 0, "Quit ends the program with status 0")
    except subprocess.TimeoutExpired:
        check(False, "Quit ends the program")
    check(logged("Quit chosen") and logged("stopped"), "the quit is in the log")
    wait_until(lambda: not tray_processes(), 30, "nothing of corvane-tray.exe is left running")

    # corvane-agent.exe run on the same settings, now that the tray is gone,
    # following the same log: its memory beside the tray's.
    agent = subprocess.Popen(["wine", agent_exe, "run"], env=env, stdin=subprocess.DEVNULL,
                             stdout=open(os.path.join(work, "agent-run.out"), "w"), stderr=subprocess.STDOUT)
    play("--carry-on", "--max-lines", "2000", "key")
    size = os.path.getsize(log_path)
    if wait_until(lambda: held_bytes(log_name) == size, 180, f"corvane-agent.exe run follows the log to its {size} bytes"):
        with open(os.path.join(artefacts, "memory.txt"), "a") as figures:
            for pid in processes_of("corvane-agent.exe"):
                figures.write(memory_line("corvane-agent.exe run", pid, "following a log"))
finally:
    for process in (tray, agent, desktop_process):
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
    wine("reg", "delete", run_key, "/v", "Corvane", "/f")
    shutil.rmtree(program_folder, ignore_errors=True)
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    server.terminate()
    server.wait(timeout=30)

if failures:
    print(f"{len(failures)} check(s) failed; the tray's log said:", file=sys.stderr)
    print("\n".join(log_lines()[-60:]), file=sys.stderr)
    sys.exit(1)
print("all checks passed")
