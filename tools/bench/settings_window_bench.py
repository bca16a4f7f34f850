#!/usr/bin/env python3
"""corvane-tray's memory around the settings window: signed in and following a
log the replay tool writes at the game's pace, the tray's resident and
proportional memory before the window opens, while it is open (with the
window's own program and its web processes), and SECONDS after the player
closed it with its Done button; and whether any of the window's processes
is left. The window is opened from the tray's menu over D-Bus, as a panel
does, with the tray's desktop test's watcher standing in for the panel.
Run under `dbus-run-session -- xvfb-run -a`.

    tools/bench/settings_window_bench.py BUILD_FOLDER [SECONDS]
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

PATIENCE = 60.0


def wait_for(what, probe):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    sys.exit(f"settings_window_bench: gave up waiting for {what}")


def kib(pid, key, file="status"):
    for line in pathlib.Path(f"/proc/{pid}/{file}").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def figures(pid):
    return (f"resident {kib(pid, 'VmRSS') / 1024:.1f} MiB, anonymous {kib(pid, 'RssAnon') / 1024:.1f} MiB, "
            f"proportional {kib(pid, 'Pss', 'smaps_rollup') / 1024:.1f} MiB")


def descendants(pid):
    found = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return found + [d for child in found for d in descendants(child)]


def running(pid):
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


def menu_of(bus, registrations):
    """The tray's bus name and menu path, once it has registered with the watcher."""
    try:
        words = registrations.read_text().split()
    except FileNotFoundError:
        return None
    if len(words) < 2:
        return None
    name, path = words[:2]
    menu = bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), GLib.VariantType("(v)"),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    return name, menu


def click(bus, name, menu, label):
    layout = bus.call_sync(name, menu, "com.canonical.dbusmenu", "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                           GLib.VariantType("(u(ia{sv}av))"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[1][2]
    for item_id, props, _ in layout:
        if props.get("label", "").replace("_", "") == label:
            bus.call_sync(name, menu, "com.canonical.dbusmenu", "Event",
                          GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
            return True
    return False


def main():
    build = pathlib.Path(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    work = pathlib.Path(tempfile.mkdtemp(prefix="corvane-settings-bench-"))
    processes = []
    env = dict(os.environ, CORVANE_CONFIG_DIR=str(work / "tray"), NO_AT_BRIDGE="1", CORVANE_FILE_WATCH="off")
    try:
        out = open(work / "devserver.out", "w")
        processes.append(subprocess.Popen([build / "devserver/corvane-devserver", "--listen", "127.0.0.1:0",
                                           "--auto-approve", "--poll-interval", "1", "--data", work / "server"],
                                          stdout=out, stderr=subprocess.DEVNULL))
        env["CORVANE_SERVER"] = wait_for("the devserver", lambda: next(
            (w for w in (work / "devserver.out").read_text().split() if w.startswith("http://")), None))
        logs = work / "World of Warcraft" / "_retail_" / "Logs"
        logs.mkdir(parents=True)
        agent = build / "cli/corvane-agent"
        subprocess.run([agent, "folder", logs], env=env, check=True, capture_output=True)
        subprocess.run([agent, "login", "--no-browser"], env=env, check=True, capture_output=True)
        processes.append(subprocess.Popen([build / "tools/replay/corvane-replay", logs, "--speed", "1", "--loop",
                                           "--quiet", "key", "6000"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        # A panel's watcher first: without one corvane-tray hands over to corvane-tray-gtk.
        registrations = work / "registrations"
        watcher = pathlib.Path(__file__).resolve().parents[2] / "tests/tray/tray_gui_test.py"
        processes.append(subprocess.Popen([sys.executable, watcher, "--watcher", registrations]))
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        wait_for("the watcher", lambda: bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)), GLib.VariantType("(b)"),
            Gio.DBusCallFlags.NONE, 5000, None).unpack()[0])
        tray = subprocess.Popen([build / "tray/corvane-tray"], env=env, stderr=subprocess.DEVNULL)
        processes.append(tray)
        name, menu = wait_for("the tray's menu", lambda: menu_of(bus, registrations))
        time.sleep(seconds)
        # Which program runs: corvane-tray, or corvane-tray-gtk when it handed over.
        program = pathlib.Path(os.readlink(f"/proc/{tray.pid}/exe")).name
        print(f"settings_window_bench: {program} following a log at the game's pace, signed in")
        print(f"  before opening          {figures(tray.pid)}")

        wait_for("the Settings… entry", lambda: click(bus, name, menu, "Settings…"))
        window = wait_for("the settings window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Corvane settings$"], capture_output=True,
            text=True, env=env).stdout.split())[-1]
        time.sleep(5)
        hosts = descendants(tray.pid)
        total = sum(kib(pid, "Pss", "smaps_rollup") for pid in hosts if running(pid))
        print(f"  window open             {figures(tray.pid)}; the window's {len(hosts)} processes: "
              f"proportional {total / 1024:.1f} MiB in all")

        # The player closes it with Done, the page's last control.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, env=env)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "shift+Tab", "Return"], check=True, env=env)
        closed = time.monotonic()
        wait_for("the window's processes to end", lambda: not any(running(pid) for pid in hosts))
        gone = time.monotonic() - closed
        time.sleep(seconds)
        left = [pid for pid in hosts if running(pid)] + descendants(tray.pid)
        print(f"  {seconds} s after closing".ljust(26) + figures(tray.pid))
        print(f"  the window's processes ended {gone:.1f} s after Done; left: {left if left else 'none'}")
    finally:
        for process in processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
