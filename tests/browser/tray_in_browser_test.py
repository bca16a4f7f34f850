#!/usr/bin/env python3
"""corvane-tray without its settings window's program: "Settings…" opens the
settings page in the player's browser, and Debian's chromium, driven by
browser_settings_test.mjs, uses it as a player would.

Run under `dbus-run-session -- xvfb-run -a`. Reuses tray_gui_test.py's
desktop (a StatusNotifierWatcher of its own, the devserver, a fake xdg-open
that writes down what it was given) with corvane-tray copied out of the
build tree, and no corvane-settings-window beside it, so that WebKitGTK is
missing to it. Keeps each section's picture in ARTEFACTS and the page's
first paint, counted from the click on "Settings…", in first-paint.txt.

Usage: tray_in_browser_test.py TRAY DEVSERVER REPLAY AGENT SETTINGS_WINDOW ARTEFACTS
"""
import importlib.util
import json
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("tray_gui_test", HERE.parent / "tray" / "tray_gui_test.py")
gui = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gui)


def play(s):
    registrations = s.root / "registrations.txt"
    s.start([sys.executable, str(HERE.parent / "tray" / "tray_gui_test.py"), "--watcher", str(registrations)])
    gui.wait_for("the watcher", lambda: gui.watcher_runs(s.bus))
    server_out = s.root / "devserver.out"
    with open(server_out, "w") as out:
        s.start([s.devserver, "--listen", "127.0.0.1:0", "--auto-approve", "--poll-interval", "1",
                 "--data", str(s.root / "server")], stdout=out, stderr=subprocess.DEVNULL)
    address = gui.wait_for("the devserver", lambda: next(
        (w for w in server_out.read_text().split() if w.startswith("http://")), None))
    s.env["CORVANE_SERVER"] = address
    # The player chose the logs folder with the command-line agent and has
    # seen the welcome, so the page opens from "Settings…" alone.
    subprocess.run([s.agent, "folder", str(s.logs)], env=s.env, check=True, capture_output=True)
    settings_file = s.home / ".local/share/corvane/agent/settings.json"
    settings = json.loads(settings_file.read_text())
    settings["welcomed"] = True
    settings_file.write_text(json.dumps(settings, indent=2))

    s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    sender, path = gui.wait_for("the indicator to register", lambda: registrations.exists() and
                                registrations.read_text().split())[:2]
    t = gui.Tray(s.bus, sender, path)
    gui.wait_for("the browser's Settings entry", lambda: t.find("Settings… (in your browser)"))
    gui.check(any("no WebKitGTK" in line and "the settings open in the browser" in line for line in s.log_lines()),
              "the start-up line says where the settings open")

    clicked_at = time.time()
    t.click("Settings… (in your browser)")
    page = gui.wait_for("the browser to be asked", lambda: s.opened.exists() and next(
        (line for line in s.opened.read_text().split() if line.startswith("http://127.0.0.1:")), None))
    gui.wait_for("the menu to say the settings are open", lambda: t.find("Settings are open in your browser"))

    result = subprocess.run(["node", str(HERE / "browser_settings_test.mjs"), page, str(int(clicked_at * 1000)),
                             str(settings_file), str(s.opened), str(s.artefacts)], env=s.env)
    gui.check(result.returncode == 0, "the page in chromium")
    gui.wait_for("the window to close", lambda: "the settings window closed" in s.log_lines())
    gui.wait_for("the menu's Settings entry again", lambda: t.find("Settings… (in your browser)"))
    gui.check(all(page.split("/")[3] not in line for line in s.log_lines()), "the secret is never logged")


def main():
    session = gui.Session(sys.argv[1:6], sys.argv[6])
    return gui.run_session(session, play)


if __name__ == "__main__":
    sys.exit(main())
