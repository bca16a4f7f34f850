#!/usr/bin/env python3
"""corvane-settings-window on a virtual display, driven as the tray drives it:
views down its standard input, its lines read from its standard output.
Checks that the window opens on a view drawn from the built-in page, that a
click posts exactly the control's message, that the page can go nowhere
else and open no window, that the message guard holds in the real engine,
and that closing standard input ends it with its web processes. Keeps a
picture of every section under ARTEFACTS.

    settings_host_gui_test.py HOST FIXTURES ARTEFACTS
"""

import json
import os
import pathlib
import queue
import subprocess
import sys
import threading
import time

PATIENCE = 60.0  # seconds for anything to happen on a loaded machine


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


class Host:
    def __init__(self, program, env):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)

    def next(self, what):
        try:
            line = self.lines.get(timeout=PATIENCE)
        except queue.Empty:
            raise Failed(f"nothing from the window while waiting for {what}")
        check(line is not None, f"the window ended while waiting for {what}")
        return line

    def expect(self, what, wanted):
        line = self.next(what)
        check(line == wanted, f"{what}: {line!r}, not {wanted!r}")

    def send(self, line):
        self.process.stdin.write(json.dumps(line, separators=(",", ":")) + "\n")
        self.process.stdin.flush()

    def show(self, view_text):
        # As the tray writes it: the view's own bytes inside the line.
        self.process.stdin.write('{"view":' + view_text + "}\n")
        self.process.stdin.flush()

    def probe(self, script):
        self.send({"probe": script})


def window_id(title, env):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True, env=env)
        if found.stdout.split():
            return found.stdout.split()[-1]
        time.sleep(0.2)
    raise Failed(f"no window titled {title!r}")


def running(pid):
    """Whether a process is still there: a zombie waiting for its reaper isn't."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


def web_processes(host_pid):
    found = subprocess.run(["pgrep", "-P", str(host_pid)], capture_output=True, text=True)
    return found.stdout.split()


def main():
    program, fixtures, artefacts = sys.argv[1:4]
    views = pathlib.Path(fixtures) / "views"
    artefacts = pathlib.Path(artefacts)
    artefacts.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, CORVANE_SETTINGS_WINDOW_PROBES="1", NO_AT_BRIDGE="1")

    version = subprocess.run([program, "--version"], capture_output=True, text=True, env=env, timeout=PATIENCE)
    check(version.returncode == 0, f"--version ended with {version.returncode}")
    check(json.loads(version.stdout)["version"].count(".") == 2, f"--version said {version.stdout!r}")

    host = Host(program, env)
    try:
        play(host, views, artefacts, env)
    finally:
        if host.process.poll() is None:
            host.process.kill()
            host.process.wait()
    print("passed")


def play(host, views, artefacts, env):
    check("version" in host.next("the version line"), "the first line isn't the version")
    # The page loaded from the private scheme, ran its script and asked for its view.
    host.expect("the page to load", {"message": '{"kind":"ready"}'})

    everything = (views / "everything_on.json").read_text().strip()
    host.show(everything)
    window = window_id("Corvane settings", env)
    # The page draws asynchronously; a probe's echo tells when it has.
    host.probe("window.ipc.postMessage(JSON.stringify({kind: document.querySelectorAll('section.panel').length "
               "> 5 ? 'ready' : 'close'}))")
    host.expect("the view to be drawn", {"message": '{"kind":"ready"}'})

    # Every section, scrolled to the top of the window, as the player sees it.
    sections = json.loads(everything)["sections"]
    for section in sections:
        host.probe(f"document.getElementById('section-{section['id']}').scrollIntoView();"
                   "window.ipc.postMessage('{\"kind\":\"ready\"}')")
        host.expect(f"the {section['id']} section", {"message": '{"kind":"ready"}'})
        time.sleep(0.3)
        subprocess.run(["import", "-window", window, str(artefacts / f"section-{section['id']}.png")],
                       check=True, env=env)

    # A click posts exactly the message its button carries.
    account = next(s for s in sections if s["id"] == "account")
    first = account["buttons"][0]
    host.probe("document.querySelector('#section-account .actions button').click()")
    host.expect("the click", {"message": json.dumps(first["message"], separators=(",", ":"))})

    # The page can't go elsewhere, nor open another window: refused and logged.
    host.probe("location.href = 'https://example.com/elsewhere'")
    host.expect("the navigation", {"log": "the settings window can't go to https://example.com/elsewhere: blocked"})
    long_address = "https://example.com/" + "a" * 280
    host.probe(f"window.open('{long_address}')")
    line = host.next("the new window")
    check(line == {"log": f"the settings window can't go to {long_address[:99]}…: blocked"}, f"new window: {line!r}")
    # The message guard in the engine: too long, not a message, not a string.
    host.probe("window.ipc.postMessage(JSON.stringify({kind: 'toggleLog', id: 'x'.repeat(229)}))")
    host.expect("a long message", {"log": "a message from the settings window ignored: a message of 257 bytes (at most 256)"})
    host.probe("window.webkit.messageHandlers.ipc.postMessage({kind: 'signIn'})")
    line = host.next("an object")
    check(line.get("log", "").startswith("a message from the settings window ignored: not a message: "), repr(line))
    host.probe("window.ipc.postMessage('{\"kind\":\"signIn\"} {}')")
    line = host.next("trailing text")
    check(line.get("log", "").startswith("a message from the settings window ignored: not a message: "), repr(line))
    # The page still stands on the private address after all of it.
    host.probe("window.ipc.postMessage(location.href === 'corvane://localhost/' ? '{\"kind\":\"ready\"}' : 'x')")
    host.expect("the page's address", {"message": '{"kind":"ready"}'})

    # The welcome and the older-logs list, redrawn in place: the title follows the view.
    for name in ("welcome", "picker"):
        view = (views / f"{name}.json").read_text().strip()
        host.show(view)
        title = json.loads(view)["title"]
        window = window_id(title, env)
        host.probe("window.ipc.postMessage('{\"kind\":\"ready\"}')")
        host.expect(f"the {name} view", {"message": '{"kind":"ready"}'})
        time.sleep(0.3)
        subprocess.run(["import", "-window", window, str(artefacts / f"{name}.png")], check=True, env=env)

    # Raise is taken quietly; standard input closing ends it and its web processes.
    host.send({"raise": True})
    children = web_processes(host.process.pid)
    check(children, "no web processes under the window")
    host.process.stdin.close()
    check(host.process.wait(timeout=PATIENCE) == 0, "exit status after its input closed")
    deadline = time.monotonic() + PATIENCE
    while any(running(pid) for pid in children) and time.monotonic() < deadline:
        time.sleep(0.2)
    left = [pid for pid in children if running(pid)]
    check(not left, f"web processes left behind: {left}")


if __name__ == "__main__":
    try:
        main()
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
