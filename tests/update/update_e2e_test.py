#!/usr/bin/env python3
"""corvane-tray updates itself to the next version, end to end.

Run under `dbus-run-session -- xvfb-run -a`. The next version is the build's
own programs relinked as that version (BUILD/next-version), packaged by
scripts/release/release.sh with the test build's signing key exactly as a release is.
The devserver hosts it over HTTPS with the test build's certificate; this
version's corvane-tray, copied out of the build tree into a temporary home so
that it runs as a player's, is the one that updates.

First the host offers the update damaged three ways (a tampered setup
program, one signed by a key the build doesn't trust, one under another
name): each check fails with its reason and nothing is installed. Then the
real one, while corvane-replay has the player in a key: it is found,
downloaded and verified, and waits "after this key"; once the key ends it
installs by itself, the setup program puts the new version in place and
starts it, and the new version says it was updated. The menus read along the
way are kept in ARTEFACTS (no panel draws them on this desktop).

Usage: update_e2e_test.py TRAY AGENT DEVSERVER REPLAY NEXT_PROGRAMS NEXT_VERSION
                          RELEASE_SCRIPT TEST_UPDATE_FOLDER ARTEFACTS
"""
import base64
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tray"))
from tray_gui_test import TRAY_PROGRAMS, Tray, check, log_lines, run_session, wait_for, watcher_runs  # noqa: E402

from gi.repository import Gio  # noqa: E402

WATCHER = pathlib.Path(__file__).resolve().parent.parent / "tray" / "tray_gui_test.py"
PATIENCE = 120.0  # seconds: a download, a setup program and a start on a loaded machine
REFUSED_BY_KEY = "the update isn't signed by Corvane's update-signing key: refused"


class Session:
    def __init__(self, argv):
        (tray, self.agent, self.devserver, self.replay, self.next_programs, self.next_version,
         self.release_script, test_update, artefacts) = argv
        self.keys = pathlib.Path(test_update)
        self.artefacts = pathlib.Path(artefacts)
        shutil.rmtree(self.artefacts, ignore_errors=True)
        self.artefacts.mkdir(parents=True)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="corvane-e2e-update-"))
        self.home = self.root / "home"
        self.home.mkdir()
        self.tray = self.root / "bin" / "corvane-tray"
        self.tray.parent.mkdir()
        for name in TRAY_PROGRAMS:
            shutil.copy2(pathlib.Path(tray).parent / name, self.tray.parent / name)
        self.logs = self.root / "World of Warcraft" / "_retail_" / "Logs"
        self.logs.mkdir(parents=True)
        self.release = self.root / "release"
        self.hosted = self.root / "hosted"
        self.hosted.mkdir()
        (self.root / "tmp").mkdir()
        self.data = self.home / ".local/share"
        self.env = dict(os.environ)
        self.env.pop("CORVANE_CONFIG_DIR", None)
        self.env.update({"HOME": str(self.home), "XDG_DATA_HOME": str(self.data),
                         "XDG_CONFIG_HOME": str(self.home / ".config"), "XDG_CONFIG_DIRS": str(self.root / "etc"),
                         "TMPDIR": str(self.root / "tmp"), "NO_AT_BRIDGE": "1", "GTK_USE_PORTAL": "0",
                         # No API server: the player stays signed out, which the update doesn't need.
                         "CORVANE_SERVER": "http://127.0.0.1:9"})
        self.log_file = self.data / "corvane/agent/logs/corvane-tray.log"
        self.registrations = self.root / "registrations.txt"
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.processes = []

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        # The new version was started by the setup program, not by this test:
        # found by its start line, and only while it is the program installed here.
        started = f"Corvane {self.next_version} starting (process "
        for line in self.log_lines():
            if line.startswith(started):
                pid = int(line[len(started):].rstrip(")"))
                try:
                    ours = pathlib.Path(f"/proc/{pid}/exe").resolve().is_relative_to(self.root)
                except OSError:
                    ours = False
                if ours and alive(pid):
                    os.kill(pid, signal.SIGKILL)
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def log_lines(self):
        return log_lines(self.log_file)

    def logged(self, line):
        return line in self.log_lines()

    def keep_menu(self, tray, name):
        def outline(items, depth=0):
            for item in items:
                state = "" if item["enabled"] else " (greyed)"
                yield "  " * depth + item["label"] + state
                yield from outline(item["children"], depth + 1)
        (self.artefacts / f"{name}.txt").write_text("\n".join(outline(tray.layout())) + "\n")

    def indicator(self, after=None):
        """The indicator of the first program to register after the one named
        (an indicator may register more than once)."""
        def registered():
            lines = self.registrations.read_text().splitlines() if self.registrations.exists() else []
            senders = [line.split() for line in lines]
            return next((sender for sender in senders if not after or sender[0] != after.name), None)
        sender, path = wait_for("an indicator to register", registered, PATIENCE)
        return Tray(self.bus, sender, path)

    def installed_anything(self):
        return (self.data / "corvane/versions").exists() or any(
            line.startswith("installing Corvane") for line in self.log_lines())


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for this purpose.
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().split(") ", 1)[1][0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def main():
    session = Session(sys.argv[1:])
    return run_session(session, play)


def publish(s, name, data, signature, version=None):
    """The host's update.json naming one setup program, and that program."""
    version = version or s.next_version
    (s.hosted / name).write_bytes(data)
    manifest = {"version": version, "notes": f"Corvane {version}", "platforms": {"linux-x86_64": {
        "url": f"{s.address}/releases/{name}", "signature": base64.b64encode(signature).decode(),
        "format": "makeself"}}}
    (s.hosted / "update.json").write_text(json.dumps(manifest, indent=2))


def refused_check(s, tray, error, artefact):
    """Check for updates from the menu; the check fails with error, nothing installed."""
    line = f"the update check failed: {error}; trying again later"
    before = s.log_lines().count(line)
    wait_for("Check for updates to be offered", lambda: (tray.find("Check for updates") or {}).get("enabled"))
    tray.click("Check for updates")
    wait_for(f"the check to fail with {error!r}", lambda: s.log_lines().count(line) > before, PATIENCE)
    check(f"Corvane {s.next_version} is out: downloading it" in s.log_lines(), "no found line")
    check(not s.installed_anything(), "something was installed from a refused update")
    s.keep_menu(tray, artefact)


def play(s):
    s.start([sys.executable, str(WATCHER), "--watcher", str(s.registrations)])
    wait_for("the watcher", lambda: watcher_runs(s.bus))
    server_out = s.root / "devserver.out"
    with open(server_out, "w") as out:
        s.start([s.devserver, "--listen", "127.0.0.1:0", "--updates", str(s.hosted),
                 "--tls-cert", str(s.keys / "server.pem"), "--tls-key", str(s.keys / "server.key")],
                stdout=out, stderr=subprocess.STDOUT)
    s.address = wait_for("the update host", lambda: next(
        (w for w in server_out.read_text().split() if w.startswith("https://")), None))
    # Only a test build takes the update host from the environment.
    s.env["CORVANE_UPDATE_HOST"] = s.address.removeprefix("https://")

    # The next version, cut as a release is, signed with the key this build
    # trusts; release.sh refuses programs of another version or another key.
    def release(version, key):
        return subprocess.run([s.release_script, version, "--key", str(s.keys / key), "--out", str(s.release),
                               "--programs", s.next_programs, "--base-url", f"{s.address}/releases"],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
    agent_next = f"{s.next_programs}/corvane-agent"
    for version, key, error in [
            ("9.9.9", "signing.key", f"release: {agent_next} is version {s.next_version}, not 9.9.9"),
            (s.next_version, "other.key", f"release: {agent_next} doesn't trust the key that would sign this release")]:
        refused = release(version, key)
        check(refused.returncode == 1 and refused.stderr.strip() == error, f"release.sh said {refused.stderr!r}")
        check(not list(s.release.glob("*.run")), "a refused release left a setup program")
    packed = release(s.next_version, "signing.key")
    check(packed.returncode == 0, f"release.sh failed: {packed.stderr}")
    name = f"corvane-{s.next_version}-linux-x86_64-setup.run"
    setup = (s.release / name).read_bytes()
    signature = (s.release / f"{name}.minisig").read_bytes()
    released = json.loads((s.release / "update.json").read_text())["platforms"]["linux-x86_64"]
    check(released["url"] == f"{s.address}/releases/{name}", f"update.json names {released['url']}")

    # The player chose the logs folder earlier; the game has written no log yet.
    subprocess.run([s.agent, "folder", str(s.logs)], env=s.env, check=True, capture_output=True)
    old = s.start([str(s.tray)], stderr=subprocess.DEVNULL)
    tray = s.indicator()
    wait_for("the update entries in the menu", lambda: tray.find("Check for updates"))
    running = subprocess.run([s.agent, "--version"], capture_output=True, text=True).stdout.strip()
    check(f"Corvane {running} starting (process {old.pid})" in s.log_lines(), "no start line")
    # Its first run turned starting at login on; the player turned it off in the desktop's list since.
    entry = s.home / ".config/autostart/corvane.desktop"
    wait_for("the start-at-login entry", entry.exists)
    entry.write_text(entry.read_text().replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"))

    # Three damaged offers, each refused with its reason; nothing installed.
    tampered = bytearray(setup)
    tampered[len(tampered) // 2] ^= 0x01
    publish(s, name, bytes(tampered), signature)
    refused_check(s, tray, REFUSED_BY_KEY, "menu-1-tampered-refused")

    other_signature = s.root / "other.minisig"
    subprocess.run(["minisign", "-S", "-s", str(s.keys / "other.key"), "-m", str(s.release / name),
                    "-x", str(other_signature)], check=True, capture_output=True, stdin=subprocess.DEVNULL)
    publish(s, name, setup, other_signature.read_bytes())
    refused_check(s, tray, REFUSED_BY_KEY, "menu-2-wrong-key-refused")

    renamed = f"corvane-{s.next_version}-linux-x86_64-full-setup.run"
    publish(s, renamed, setup, signature)
    refused_check(s, tray, f"the signature is for {name}, not {renamed} {s.next_version}: refused",
                  "menu-3-wrong-name-refused")
    (s.hosted / renamed).unlink()

    # The player is in a key: the game has written its start and the first pulls.
    subprocess.run([s.replay, str(s.logs), "--speed", "0", "--quiet", "--max-lines", "400", "key", "100000"],
                   env=s.env, check=True)
    written = "".join(p.read_text() for p in s.logs.glob("WoWCombatLog-*.txt"))
    check("CHALLENGE_MODE_START" in written and "CHALLENGE_MODE_END" not in written, "the log isn't in a key")

    # The real release: found, downloaded, verified, and waiting for the key.
    publish(s, name, setup, signature)
    wait_for("Check for updates to be offered", lambda: (tray.find("Check for updates") or {}).get("enabled"))
    tray.click("Check for updates")
    verified = f"Corvane {s.next_version} downloaded, and its signature checked"
    wait_for("the update to be verified", lambda: s.logged(verified), PATIENCE)
    waiting = f"Corvane {s.next_version} is ready: it installs after this key"
    wait_for("the ready line to wait for the key", lambda: tray.find(waiting))
    s.keep_menu(tray, "menu-4-ready-after-this-key")
    check(tray.find(f"Install Corvane {s.next_version} now"), "no install entry")
    check(not s.installed_anything(), "it installed during the key")
    check(old.poll() is None, "the running version ended during the key")

    # The game writes on to the key's end: the update installs by itself.
    subprocess.run([s.replay, str(s.logs), "--carry-on", "--speed", "0", "--quiet", "key", "300"],
                   env=s.env, check=True)
    wait_for("the installation to start", lambda: s.logged(
        f"installing Corvane {s.next_version} (automatically: no key, boss, or upload under way)"), PATIENCE)
    wait_for("the installer to run", lambda: s.logged(
        f"the installer for Corvane {s.next_version} is running: Corvane ends, and the installer starts it again"))
    check(old.wait(timeout=PATIENCE) == 0, "the running version's exit status")

    # The setup program put the new version in place and started it.
    started = f"Corvane {s.next_version} starting (process "
    line = wait_for("the new version to start", lambda: next(
        (l for l in s.log_lines() if l.startswith(started)), None), PATIENCE)
    new_pid = int(line[len(started):].rstrip(")"))
    wait_for("the new version to say it was updated", lambda: s.logged(f"updated to Corvane {s.next_version}"))
    # The new version removed the folder the old one ran the setup program from.
    left = [p.name for p in (s.root / "tmp").iterdir() if p.name.startswith("corvane-update-")]
    check(not left, f"left in the temporary folder: {left}")
    current = s.data / "corvane/current"
    check(os.readlink(current) == f"versions/{s.next_version}", f"current is {os.readlink(current)}")
    installed_agent = current / "bin/corvane-agent"
    version = subprocess.run([str(installed_agent), "--version"], capture_output=True, text=True).stdout.strip()
    check(version == s.next_version, f"the installed agent says {version}")
    check(pathlib.Path(f"/proc/{new_pid}/exe").resolve() ==
          (s.data / f"corvane/versions/{s.next_version}/bin/corvane-tray"), "the new process isn't the new version")
    prefs = json.loads((s.data / "corvane/agent/updates.json").read_text())
    check(prefs.get("installing") is None and prefs.get("failed") is None, f"updates.json {prefs}")
    # The start-at-login entry follows the new version and stays as the player left it.
    entry_text = entry.read_text()
    check(f'Exec="{current}/bin/corvane-tray"' in entry_text, entry_text)
    check("X-GNOME-Autostart-enabled=false" in entry_text, "starting at login was turned back on")
    menu_entry = (s.data / "applications/corvane.desktop").read_text()
    check(f'Exec="{current}/bin/corvane-tray"' in menu_entry, menu_entry)

    new_tray = s.indicator(after=tray)
    wait_for("the updated line in the menu", lambda: new_tray.find(f"Updated to Corvane {s.next_version}"))
    s.keep_menu(new_tray, "menu-5-updated")
    os.kill(new_pid, signal.SIGTERM)
    wait_for("the new version to end", lambda: not alive(new_pid))
    after = s.log_lines()[s.log_lines().index(line):]
    check("asked to end: quitting" in after and after[-1] == "stopped", f"its last lines: {after[-3:]}")


if __name__ == "__main__":
    sys.exit(main())
