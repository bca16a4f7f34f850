"""What the Windows end-to-end runs share: the programs of one Wine prefix,
the game installed in it under a folder named outside ASCII (its registry
value written as its installer writes it), and the Linux devserver on
loopback with the processor's copies of the logs."""
import json
import os
import subprocess
import time
import urllib.request

# Accents, CJK and a letter beyond UTF-16's first plane: every path on the way
# must keep them byte for byte.
GAMES_FOLDER = "Jogos de José 游戏 🎮"
GAME_REGISTRY_KEY = "HKLM\\SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft"


class Wine:
    """Windows programs run to their end in one prefix, through `command`
    (`wine`, or the tests' wine-run.sh, which keeps one wineserver)."""

    def __init__(self, command, env):
        self.command = command
        self.env = env

    def run(self, *arguments, timeout=180):
        """Its status and output, Windows line ends made plain."""
        done = subprocess.run([self.command, *arguments], env=self.env, capture_output=True, encoding="utf-8",
                              errors="replace", timeout=timeout, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.replace("\r\n", "\n"), done.stderr.replace("\r\n", "\n")

    def variable(self, name):
        status, out, _ = self.run("cmd", "/c", f"echo %{name}%")
        assert status == 0 and out.strip(), f"couldn't read %{name}% in the prefix"
        return out.strip()

    def unix_path(self, windows_path):
        status, out, _ = self.run("winepath", "-u", windows_path)
        assert status == 0 and out.strip(), f"winepath couldn't map {windows_path}"
        return out.strip()


class Game:
    """The game under C:\\TOP\\GAMES_FOLDER\\World of Warcraft of the prefix."""

    def __init__(self, prefix, top):
        self.windows = f"C:\\{top}\\{GAMES_FOLDER}\\World of Warcraft"
        self.top = os.path.join(prefix, "drive_c", top)
        self.folder = os.path.join(self.top, GAMES_FOLDER, "World of Warcraft")
        self.logs = os.path.join(self.folder, "_retail_", "Logs")

    def install(self, wine):
        """Its Logs folder, and the installer's registry value with the trailing separator installers write."""
        os.makedirs(self.logs)
        status, _, err = wine.run("reg", "add", GAME_REGISTRY_KEY, "/v", "InstallPath", "/t", "REG_SZ", "/d",
                                  self.windows + "\\", "/f")
        assert status == 0, "reg add failed: " + err


def start_devserver(devserver, work):
    """The devserver approving every sign-in, and its address once it listens."""
    server = subprocess.Popen([devserver, "--listen", "127.0.0.1:0", "--auto-approve", "--poll-interval", "1",
                               "--data", os.path.join(work, "server")],
                              stdout=open(os.path.join(work, "devserver.out"), "w"),
                              stderr=open(os.path.join(work, "devserver.log"), "w"))
    address = None
    deadline = time.monotonic() + 30
    while address is None and time.monotonic() < deadline and server.poll() is None:
        for word in open(os.path.join(work, "devserver.out")).read().split():
            if word.startswith("http://"):
                address = word
        time.sleep(0.1)
    if address is None:
        server.kill()
        raise AssertionError("the devserver didn't start: " + open(os.path.join(work, "devserver.log")).read())
    return server, address


def held(address):
    """The processor's copy of each log: name -> (session, bytes)."""
    with urllib.request.urlopen(address + "/dev/processor/sessions", timeout=10) as answer:
        listing = json.load(answer)
    return {file["name"]: (session["session"], file["bytes"]) for session in listing["sessions"]
            for file in session["files"]}


def held_copy(address, session, name):
    """The bytes of the processor's copy of a log."""
    with urllib.request.urlopen(f"{address}/dev/processor/sessions/{session}/files/{name}", timeout=30) as answer:
        return answer.read()
