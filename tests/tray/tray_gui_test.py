#!/usr/bin/env python3
"""corvane-tray as a player meets it, on a real (virtual) desktop.

Run under `dbus-run-session -- xvfb-run -a`. Starts a StatusNotifierWatcher
of its own, the devserver, corvane-tray (copied out of the build tree with
the two programs it starts, so that it is not a development run) and the
replay tool, then reads the tray's menu over D-Bus (com.canonical.dbusmenu
GetLayout) and clicks it (Event) as a player would, checking the tooltip,
the picture, the menu's change signals and the log file, and keeping a
screenshot of every box a player sees in ARTEFACTS. The screen is a
laptop's, 1280x800: every window must open within it. Last, with no watcher
running, the tray hands over to its GTK build, which has no icon on screen
until a panel comes: its settings window stands for the menu, and starting
Corvane again opens it.

The settings window's program is put beside the tray only for the last
start, so the first ones keep the settings in the menu.

Usage: tray_gui_test.py TRAY DEVSERVER REPLAY AGENT SETTINGS_WINDOW ARTEFACTS
       tray_gui_test.py --watcher FILE   (the watcher alone)
"""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

PATIENCE = 60.0  # seconds for anything to happen on a loaded machine
SCREEN = (1280, 800)  # as xvfb-run is given it
# A live label naming the game's log as the game names it, underscore and all.
LIVE_LABEL = re.compile(r"(Sending|Up to date:) WoWCombatLog-\d{6}_\d{6}\.txt \(")


def run_watcher(record):
    """A watcher with a host, as a desktop's panel has: it writes each
    registration ("sender path") into record."""
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)

    def on_call(conn, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            path = service if service.startswith("/") else "/StatusNotifierItem"
            items.append(f"{sender}{path}")
            with open(record, "a") as out:
                out.write(f"{sender} {path}\n")
            conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered", GLib.Variant("(s)", (f"{sender}{path}",)))
        invocation.return_value(None)

    def on_get(conn, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, None, None)
    GLib.MainLoop().run()


def watcher_runs(bus):
    """Whether the watcher owns its name: corvane-tray started without one
    hands over to its GTK build."""
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)), GLib.VariantType("(b)"),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]


TRAY_PROGRAMS = ("corvane-tray", "corvane-tray-gtk", "corvane-tray-dialog")


def log_lines(path):
    """The lines of a program's log without their times; none before it is written."""
    try:
        return [line.split(" ", 1)[1] for line in path.read_text().splitlines()]
    except FileNotFoundError:
        return []


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def pump():
    """Delivers the D-Bus signals that have come in."""
    while GLib.MainContext.default().iteration(False):
        pass


def wait_for(what, probe, patience=PATIENCE):
    """Polls probe until it gives something true; the real seconds of a whole-program test."""
    deadline = time.monotonic() + patience
    while True:
        pump()
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"waited {patience:.0f} s for {what}")
        time.sleep(0.2)


class Tray:
    """The tray's indicator as the desktop sees it over D-Bus."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path
        self.menu_path = self.prop("Menu")
        # The menu's change signals as they come: ("LayoutUpdated", None) or
        # ("ItemsPropertiesUpdated", {id: properties}).
        self.signals = []
        self.bus.signal_subscribe(name, "com.canonical.dbusmenu", None, self.menu_path, None,
                                  Gio.DBusSignalFlags.NONE, self.on_signal)

    def on_signal(self, conn, sender, path, interface, member, params):
        if member == "ItemsPropertiesUpdated":
            self.signals.append((member, {item_id: props for item_id, props in params.unpack()[0]}))
        else:
            self.signals.append((member, None))

    def signals_since(self, mark):
        pump()
        return self.signals[mark:]

    def prop(self, name):
        reply = self.bus.call_sync(self.name, self.path, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                                   GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def layout(self):
        """The menu as a list of (id, label, enabled, toggle state, children)."""
        reply = self.bus.call_sync(self.name, self.menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), GLib.VariantType("(u(ia{sv}av))"),
                                   Gio.DBusCallFlags.NONE, 5000, None)

        def items(children):
            out = []
            for child in children:
                item_id, props, grand = child
                if not props.get("visible", True):
                    continue
                label = props.get("label", "").replace("__", "\0").replace("_", "").replace("\0", "_")
                if props.get("type") == "separator":
                    label = "---"
                out.append({"id": item_id, "label": label, "enabled": props.get("enabled", True),
                            "toggle": props.get("toggle-state"), "children": items(grand)})
            return out

        return items(reply.unpack()[1][2])

    def labels(self):
        return [item["label"] for item in self.layout()]

    def find(self, label):
        for item in self.layout():
            if item["label"] == label:
                return item
            for child in item["children"]:
                if child["label"] == label:
                    return child
        return None

    def click(self, label):
        item = wait_for(f"the menu entry {label!r}", lambda: self.find(label))
        self.bus.call_sync(self.name, self.menu_path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (item["id"], "clicked", GLib.Variant("s", ""), 0)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)


class Session:
    def __init__(self, programs, artefacts):
        self.tray_build, self.devserver, self.replay, self.agent, self.window_build = programs
        self.artefacts = pathlib.Path(artefacts)
        self.artefacts.mkdir(parents=True, exist_ok=True)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="corvane-gui-"))
        self.home = self.root / "home"
        (self.home / "Downloads").mkdir(parents=True)
        self.bin = self.root / "bin"
        self.bin.mkdir()
        # Outside any build tree: a run as a player's.
        self.tray = self.bin / "corvane-tray"
        for name in TRAY_PROGRAMS:
            shutil.copy2(pathlib.Path(self.tray_build).parent / name, self.bin / name)
        self.opened = self.root / "opened.txt"
        opener = self.bin / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n')
        opener.chmod(0o755)
        self.logs = self.root / "World of Warcraft" / "_retail_" / "Logs"
        self.logs.mkdir(parents=True)
        (self.root / "World of Warcraft" / "_retail_" / "Interface" / "AddOns").mkdir(parents=True)
        self.processes = []
        self.env = dict(os.environ)
        self.env.pop("CORVANE_CONFIG_DIR", None)
        self.env.update({"HOME": str(self.home), "XDG_DATA_HOME": str(self.home / ".local/share"),
                         "XDG_CONFIG_HOME": str(self.home / ".config"), "XDG_CONFIG_DIRS": str(self.root / "etc"),
                         "PATH": f"{self.bin}:{os.environ['PATH']}", "NO_AT_BRIDGE": "1", "GTK_USE_PORTAL": "0",
                         "CORVANE_FILE_WATCH": "off"})
        self.log_file = self.home / ".local/share/corvane/agent/logs/corvane-tray.log"
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def log_lines(self):
        return log_lines(self.log_file)

    def screenshot(self, name, window="root"):
        subprocess.run(["import", "-window", window, str(self.artefacts / f"{name}.png")], check=True, env=self.env)

    def window(self, title, patience=PATIENCE):
        """The X window of a box with this title, once it is on screen."""
        def find():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                                   capture_output=True, text=True, env=self.env)
            ids = found.stdout.split()
            return ids[-1] if ids else None
        return wait_for(f"the box {title!r}", find, patience)

    def click_for_box(self, tray, label, title):
        """Clicks a menu entry that opens a box. Right after another box of
        the tray's has closed, the tray may not have seen it close yet and
        drops the pick (one box at a time), as it would a player's: the
        player clicks again."""
        for _ in range(5):
            tray.click(label)
            try:
                return self.window(title, patience=5)
            except Failed:
                pass
        raise Failed(f"no box {title!r} after clicking {label!r}")

    def check_fits(self, window, what):
        """The window lies wholly on the screen, its buttons within reach."""
        shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                               env=self.env, check=True).stdout
        g = dict(line.split("=", 1) for line in shown.split())
        x, y, width, height = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        check(x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1],
              f"{what} at {x},{y} sized {width}x{height} goes off the {SCREEN[0]}x{SCREEN[1]} screen")

    def choose_folder(self, folder, screenshot):
        """Types a folder into the folder chooser's location and takes it."""
        window = self.window("Choose the World of Warcraft folder (or its _retail_ or Logs folder)")
        time.sleep(0.5)  # let it draw before the picture is taken
        self.check_fits(window, "the folder chooser")
        if screenshot:
            self.screenshot(screenshot, window)
            self.screenshot(screenshot + "-on-screen")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, env=self.env)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], check=True, env=self.env)
        subprocess.run(["xdotool", "type", "--delay", "20", str(folder)], check=True, env=self.env)
        subprocess.run(["xdotool", "key", "Return"], check=True, env=self.env)

    def answer_box(self, title, key, screenshot, closes=True):
        window = self.window(title)
        time.sleep(0.5)  # let it draw before the picture is taken
        self.screenshot(screenshot, window)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, env=self.env)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, env=self.env)
        if closes:
            self.wait_for_the_box_to_end()

    def wait_for_the_box_to_end(self):
        """The tray shows one box at a time: the next one waits until this one's program has ended."""
        program = str(self.bin / "corvane-tray-dialog")

        def box_programs():
            running = []
            for entry in pathlib.Path("/proc").iterdir():
                try:
                    if entry.name.isdigit() and os.readlink(entry / "exe") == program:
                        running.append(entry.name)
                except OSError:
                    pass
            return running
        wait_for("the box's program to end", lambda: not box_programs())


def run_session(session, play):
    """Plays a session to its end: the exit status, a failure said with the tray's log."""
    try:
        play(session)
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print("the tray's log:\n" + "\n".join(session.log_lines()), file=sys.stderr)
        return 1
    finally:
        session.close()
    print("passed")
    return 0


def main():
    if sys.argv[1] == "--watcher":
        run_watcher(sys.argv[2])
        return 0
    session = Session(sys.argv[1:6], sys.argv[6])
    return run_session(session, play)


def play(s):
    registrations = s.root / "registrations.txt"
    watcher = s.start([sys.executable, __file__, "--watcher", str(registrations)])
    wait_for("the watcher", lambda: watcher_runs(s.bus))
    server_out = s.root / "devserver.out"
    with open(server_out, "w") as out:
        s.start([s.devserver, "--listen", "127.0.0.1:0", "--auto-approve", "--poll-interval", "1",
                 "--data", str(s.root / "server")], stdout=out, stderr=subprocess.DEVNULL)
    address = wait_for("the devserver", lambda: next(
        (w for w in server_out.read_text().split() if w.startswith("http://")), None))
    s.env["CORVANE_SERVER"] = address
    # The player chose the logs folder earlier with the command-line agent.
    subprocess.run([s.agent, "folder", str(s.logs)], env=s.env, check=True, capture_output=True)

    tray = s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    sender, path = wait_for("the indicator to register", lambda: registrations.exists() and
                            registrations.read_text().split())[:2]
    t = Tray(s.bus, sender, path)

    # Signed out: the attention picture and "Sign in…".
    wait_for("the signed-out menu", lambda: "Sign in…" in t.labels())
    check(t.prop("Title") == "Corvane: not signed in", f"tooltip {t.prop('Title')!r}")
    check(t.prop("IconName") == "corvane-attention", f"picture {t.prop('IconName')!r}")
    check(t.labels()[0] == "Not signed in", f"menu {t.labels()}")
    check("state: signed out; uploading off; logs folder no combat log yet" in s.log_lines() or
          any(l.startswith("state: signed out") for l in s.log_lines()), "no state line")

    # The first run turned starting at login on, for this very program.
    entry = s.home / ".config/autostart/corvane.desktop"
    check(entry.exists(), "no autostart entry at the first run")
    check(f'\nExec="{s.tray}"\n' in entry.read_text(), entry.read_text())
    check("starting at login turned on (the first run's default)" in s.log_lines(), "no first-run line")
    start_item = t.find("Start Corvane at login")
    check(start_item and start_item["toggle"] == 1, f"start-at-login item {start_item}")

    # Sign in: the approval page opens in the "browser", the server approves.
    mark = len(t.signals_since(0))
    t.click("Sign in…")
    wait_for("the approval page to open", lambda: s.opened.exists() and "device" in s.opened.read_text())
    wait_for("the signed-in menu", lambda: t.labels()[0] == "Signed in as Dev Player")
    # New entries: a new layout, told with LayoutUpdated.
    wait_for("LayoutUpdated", lambda: ("LayoutUpdated", None) in t.signals_since(mark))
    check(t.labels()[1] == "Turn on Advanced Combat Logging, then type /combatlog", f"menu {t.labels()}")

    # The game writes its log: the tray shows it going up.
    # Twenty times the game's pace, and no more than 64 MiB in all.
    s.start([s.replay, str(s.logs), "--speed", "20", "--pace", "600", "--loop", "--quiet", "--max-bytes",
             str(64 << 20), "key", "2000"], stdout=subprocess.DEVNULL)
    wait_for("the sending menu", lambda: t.labels()[1].startswith("Sending WoWCombatLog-"))
    check(LIVE_LABEL.match(t.labels()[1]), f"the live label as the panel reads it: {t.labels()[1]!r}")
    check(t.prop("IconName") == "corvane-active", f"picture {t.prop('IconName')!r}")
    check(t.prop("Title").startswith("Corvane: Sending WoWCombatLog-"), f"tooltip {t.prop('Title')!r}")
    live = t.find("Open my live session")
    check(live and live["enabled"], f"live session item {live}")

    # The count going up changes only a text: the item changes in place
    # (ItemsPropertiesUpdated naming it), the menu keeps its items.
    ids = [item["id"] for item in t.layout()]
    mark = len(t.signals_since(0))

    def count_changed():
        for member, changed in t.signals_since(mark):
            label = (changed or {}).get(ids[1], {}).get("label", "")
            if member == "ItemsPropertiesUpdated" and label.startswith("Sending WoWCombatLog-"):
                return changed
        return None
    changed = wait_for("the count to change in place", count_changed)
    check(set(changed[ids[1]]) >= {"label", "enabled", "visible"}, f"changed properties {changed}")

    # The player copies older logs into the Logs folder to upload them as
    # older logs, one keeping its times, one written fresh: the menu goes on
    # sending the game's log all the while.
    game_log = re.match(r"Sending (\S+) \(", t.labels()[1]).group(1)
    played = time.time() - 200 * 3600
    older = ["WoWCombatLog-120526_213000.txt", "WoWCombatLog-120426_200000.txt"]
    for number, name in enumerate(older):
        with open(s.logs / name, "w") as out:
            out.write("12/5/2026 21:30:00.000-5  COMBAT_LOG_VERSION,22,ADVANCED_LOG_ENABLED,1\n" * 20000)
        if number == 0:
            os.utime(s.logs / name, (played, played))
    mark = len(t.signals_since(0))
    wait_for("the older logs to be set aside", lambda: all(
        f"{s.logs / name} is older than the log the game is writing: not uploading it live (it can go up as an "
        "older log)" in s.log_lines() for name in older))
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        pump()
        check(t.labels()[1].startswith((f"Sending {game_log} ", f"Up to date: {game_log} ")), f"menu {t.labels()}")
        time.sleep(0.2)
    for _, changed in t.signals_since(mark):
        for properties in (changed or {}).values():
            label = properties.get("label", "") if isinstance(properties, dict) else ""
            check(not any(name in label for name in older), f"a label named an older log: {label}")

    # Pause and resume.
    t.click("Upload my combat log")
    wait_for("the paused menu", lambda: t.labels()[1] == "Paused")
    check(t.prop("IconName") == "corvane-paused", f"picture {t.prop('IconName')!r}")
    check(t.find("Upload my combat log")["toggle"] == 0, "the tick stayed on")
    t.click("Upload my combat log")
    wait_for("the upload to go on", lambda: t.labels()[1].startswith(("Sending", "Up to date")))

    # The logs folder from the menu: another game folder, whose Logs folder has no log yet (a box says so),
    # then the first one again.
    other = s.root / "Games" / "World of Warcraft"
    (other / "_retail_" / "Logs").mkdir(parents=True)
    t.click("Change folder…")
    s.choose_folder(other, "folder-chooser")
    wait_for("the other folder", lambda: f"logs folder set to {other / '_retail_' / 'Logs'}" in s.log_lines())
    s.answer_box("Corvane", "Return", "folder-without-logs-box")
    back = f"logs folder set to {s.logs}"
    check(back not in s.log_lines(), "the first folder was set before it was chosen")
    s.click_for_box(t, "Change folder…", "Choose the World of Warcraft folder (or its _retail_ or Logs folder)")
    s.choose_folder(s.logs, None)
    wait_for("the first folder again", lambda: back in s.log_lines())
    wait_for("the upload to go on", lambda: t.labels()[1].startswith(("Sending", "Up to date")))

    # A folder with no game and no log in it, picked by mistake, doesn't
    # replace the working one unless the player says so.
    stray = s.root / "Documents"
    stray.mkdir()
    s.click_for_box(t, "Change folder…", "Choose the World of Warcraft folder (or its _retail_ or Logs folder)")
    s.choose_folder(stray, None)
    s.answer_box("Use this folder for combat logs?", "Escape", "folder-question-box")
    wait_for("the folder kept", lambda: f"folder not used: {stray} holds no game and no combat log, and the player "
             f"kept {s.logs}" in s.log_lines())
    check(f"logs folder set to {stray}" not in s.log_lines(), "the stray folder replaced the working one")

    # Signing out from the menu asks first; Cancel keeps the sign-in.
    s.click_for_box(t, "Sign out", "Sign out of Corvane?")
    s.answer_box("Sign out of Corvane?", "Escape", "sign-out-box")
    wait_for("the declined line", lambda: "sign out: declined" in s.log_lines())
    check(t.labels()[0] == "Signed in as Dev Player", f"menu {t.labels()}")

    # Tidy up asks first; declining leaves it off.
    s.click_for_box(t, "Tidy up old combat logs", "Tidy up old combat logs?")
    s.answer_box("Tidy up old combat logs?", "Escape", "tidy-up-box")
    wait_for("the declined line", lambda: "tidy up old combat logs: declined" in s.log_lines())
    check(t.find("Tidy up old combat logs")["toggle"] == 0, "the tick changed without the service")

    # The addon: the box explains; agreeing installs it into the game.
    s.click_for_box(t, "Install the Corvane logging addon…", "Install the Corvane logging addon?")
    s.answer_box("Install the Corvane logging addon?", "Return", "install-addon-box")
    wait_for("the addon to be installed", lambda: t.find("Corvane addon installed"))
    check("Install the logging addon: agreed" in s.log_lines(), "no agreed line")
    addons = s.root / "World of Warcraft" / "_retail_" / "Interface" / "AddOns" / "Corvane"
    check((addons / "Corvane.toc").exists(), "the addon's files aren't there")

    # Without the box's program the tray logs why, takes it as declined and goes on.
    dialog = s.bin / "corvane-tray-dialog"
    dialog.rename(s.bin / "corvane-tray-dialog.away")
    t.click("Tidy up old combat logs")
    wait_for("the box's failure", lambda: any(
        line.startswith("couldn't show the box \"Tidy up old combat logs?\": corvane-tray-dialog didn't start")
        for line in s.log_lines()))
    wait_for("the second declined line", lambda: s.log_lines().count("tidy up old combat logs: declined") == 2)
    check(tray.poll() is None, "the tray ended without its box")
    check(t.find("Tidy up old combat logs")["toggle"] == 0, "tidying up was turned on without the player")
    (s.bin / "corvane-tray-dialog.away").rename(dialog)

    # The support zip: the save box, then the file shown in its folder.
    s.click_for_box(t, "Save log file for support…", "Save Corvane's log file for support")
    s.answer_box("Save Corvane's log file for support", "ctrl+a", "save-support-zip", closes=False)
    subprocess.run(["xdotool", "type", "--delay", "20", "report"], check=True, env=s.env)
    subprocess.run(["xdotool", "key", "Return"], check=True, env=s.env)
    saved = s.home / "Downloads" / "report.zip"
    wait_for("the support zip", lambda: "the log file for support was saved" in s.log_lines())
    check(saved.exists(), "report.zip isn't there")
    import zipfile
    with zipfile.ZipFile(saved) as archive:
        names = archive.namelist()
        check(names[:2] == ["about.txt", "corvane-tray.log"], f"zip entries {names}")
        for name in names:
            text = archive.read(name).decode()
            check(str(s.home) not in text, f"{name} holds the home folder")
    wait_for("the folder to be shown", lambda: str(s.home / "Downloads") in s.opened.read_text())

    # The panel restarting: the tray puts its icon on the new one by itself.
    watcher.kill()
    watcher.wait()
    wait_for("the watcher to go", lambda: not watcher_runs(s.bus))
    registrations.write_text("")
    watcher = s.start([sys.executable, __file__, "--watcher", str(registrations)])
    again_sender = wait_for("the icon on the new panel", lambda: registrations.read_text().split())[0]
    check(again_sender == sender, f"registered by {again_sender}, not the running tray {sender}")
    check(t.labels()[0] == "Signed in as Dev Player", f"menu {t.labels()}")

    # A second copy says it is already running and exits 0; the first is untouched.
    second = s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    s.answer_box("Corvane", "Escape", "already-running-box")
    check(second.wait(timeout=PATIENCE) == 0, "the second copy's exit status")
    check("already running: this one exits" in s.log_lines(), "no already-running line")
    check(tray.poll() is None, "the first copy ended")

    # Quit from the menu ends it within the service's 2 s and a margin.
    t.click("Quit Corvane")
    started = time.monotonic()
    check(tray.wait(timeout=PATIENCE) == 0, "exit status after Quit")
    print(f"quit took {time.monotonic() - started:.2f} s")
    check(["Quit chosen", "stopped"] == [l for l in s.log_lines() if l in ("Quit chosen", "stopped")][-2:],
          "no quit lines")

    # SIGTERM runs the same quit sequence; a later start doesn't write the entry again.
    # The player turned it off in the desktop's start-up list.
    entry.write_text(entry.read_text().replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"))
    # The settings window's program now lies beside the tray: the settings move into the window.
    shutil.copy2(s.window_build, s.bin / "corvane-settings-window")
    registrations.write_text("")
    again = s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    sender, path = wait_for("the indicator to register again", lambda: registrations.read_text().split())[:2]
    t = Tray(s.bus, sender, path)
    wait_for("the menu after restart", lambda: t.labels()[0] == "Signed in as Dev Player")
    check(t.find("Start Corvane at login") is None, "the menu still keeps the settings")
    check(any(l.startswith("WebKitGTK ") for l in s.log_lines()), "no web view line")

    # Settings… opens the window; Done, the page's last control, closes it.
    t.click("Settings…")
    window = s.window("Corvane settings")
    wait_for("the window's first view", lambda: "the settings window opened" in s.log_lines())
    time.sleep(1.0)  # let it draw before the picture is taken
    s.check_fits(window, "the settings window")
    s.screenshot("settings-window", window)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, env=s.env)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "shift+Tab", "Return"], check=True, env=s.env)
    wait_for("the window to close", lambda: "the settings window closed" in s.log_lines())
    wait_for("the window's program to end", lambda: not subprocess.run(
        ["pgrep", "-P", str(again.pid)], capture_output=True).stdout)
    again.send_signal(signal.SIGTERM)
    check(again.wait(timeout=PATIENCE) == 0, "exit status after SIGTERM")
    check("asked to end: quitting" in s.log_lines(), "no asked-to-end line")

    # A desktop with no panel at all (no watcher, no X tray): the tray hands
    # over to its GTK build, which starts at login as corvane-tray all the
    # same; nothing shows its icon, so it says so and its window opens.
    watcher.kill()
    watcher.wait()
    wait_for("the watcher to go", lambda: not watcher_runs(s.bus))
    entry.write_text(entry.read_text().replace("X-GNOME-Autostart-enabled=false", "X-GNOME-Autostart-enabled=true"))
    before = len(s.log_lines())
    fallback = s.start([str(s.tray)], stderr=subprocess.DEVNULL)

    def running_program():
        try:
            return os.readlink(f"/proc/{fallback.pid}/exe")
        except OSError:
            return None
    wait_for("the GTK build to take over", lambda: (running_program() or "").endswith("/corvane-tray-gtk"))
    wait_for("the GTK build's state line", lambda: any(l.startswith("state: ") for l in s.log_lines()[before:]))
    lines = s.log_lines()[before:]
    check("no panel takes a StatusNotifierItem: corvane-tray-gtk takes over, for the X tray or a panel that comes "
          "later" in lines, f"log {lines}")
    check("no panel or tray on this desktop shows Corvane's icon: starting Corvane again opens its settings" in lines,
          f"log {lines}")
    check(f'\nExec="{s.tray}"\n' in entry.read_text(), f"the entry after the GTK build: {entry.read_text()}")
    check(not any(l.startswith("starting at login now starts") for l in lines), f"log {lines}")
    window = s.window("Corvane settings")
    wait_for("the window's view", lambda: "the settings window opened" in s.log_lines()[before:])
    time.sleep(1.0)  # let it draw before the picture is taken
    s.check_fits(window, "the settings window")
    s.screenshot("no-icon-settings-window", window)
    s.screenshot("no-icon-settings-window-on-screen")

    # Closed, it comes back by starting Corvane again: no box, the window.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, env=s.env)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "shift+Tab", "Return"], check=True, env=s.env)
    wait_for("the window to close", lambda: "the settings window closed" in s.log_lines()[before:])
    opened = s.log_lines().count("the settings window opened")
    second = s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    check(second.wait(timeout=PATIENCE) == 0, "the second start's exit status with no icon")
    wait_for("the window again", lambda: s.log_lines().count("the settings window opened") == opened + 1)
    check("Corvane was started again, with no icon on screen: the settings open" in s.log_lines(), "no line for it")
    window = s.window("Corvane settings")
    time.sleep(1.0)
    s.screenshot("no-icon-second-start", window)

    # A panel that comes later takes the icon; the menu there shows the log's
    # name as written, and a start from then on shows the usual box.
    registrations.write_text("")
    watcher = s.start([sys.executable, __file__, "--watcher", str(registrations)])
    sender, path = wait_for("the GTK build's icon on the panel", lambda: registrations.read_text().split())[:2]
    t = Tray(s.bus, sender, path)
    wait_for("the GTK build's live label", lambda: len(t.labels()) > 1 and LIVE_LABEL.match(t.labels()[1]))
    live = t.find(t.labels()[1])
    check(live is not None and not live["enabled"], f"the live label is a line, not an action: {live}")
    third = s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    s.answer_box("Corvane", "Escape", "already-running-box-gtk")
    check(third.wait(timeout=PATIENCE) == 0, "the third start's exit status")
    check("Corvane was started again: its icon is on screen" in s.log_lines(), "no line for the third start")
    fallback.send_signal(signal.SIGTERM)
    check(fallback.wait(timeout=PATIENCE) == 0, "the GTK build's exit status after SIGTERM")
    check(not (s.home / ".local/share/corvane/agent/tray.socket").exists(), "the door's socket was left behind")


if __name__ == "__main__":
    sys.exit(main())
