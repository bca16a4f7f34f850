#!/usr/bin/env python3
"""Starting at login in Wine's registry, read from outside with `wine reg`.

autostart_helper.exe turns the entry on and off and says what it reads; the
system's own registry tool, a program of its own, checks what was written
and sets up what the player or an administrator would have:

- turned on: the current user's Run value "Corvane" is REG_SZ, the program's
  path in double quotes and a space; no StartupApproved value where the
  system keeps no such key;
- the system's start-up list switched it off (a non-zero time in the
  StartupApproved value): it reads as off; turned on again, the value is
  02 and eleven zero bytes;
- a machine-wide Run value: it reads as on; turning off removes both Run
  values and leaves the start-up list's switch as it was;
- a Run value the player's older copy wrote, unquoted: it is named as written.

    autostart_registry_under_wine_test.py HELPER_EXE WINE_RUN WINE_PREFIX
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from checks import check, failures

helper, wine_run, prefix = sys.argv[1:4]
env = dict(os.environ, WINEPREFIX=prefix)
work = tempfile.mkdtemp(prefix="autostart-registry-")
user_run = r"HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run"
machine_run = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run"
user_approved = r"HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
# Never a program that exists: Wine starts what a Run value names when its session starts.
program = r"C:\Corvane Tests\Café 漢\corvane-tray.exe"
switched_off = "03000000105e2a916c3ddb01"


def wine(*arguments):
    run = subprocess.run([wine_run, *arguments], env=env, capture_output=True, timeout=120)
    return run.returncode, run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def helper_says(request):
    status, output = wine(helper, request, program)
    check(status == 0, f"autostart_helper {request} ended with status 0 (it said {output!r})")
    return output


def query(key):
    """The value "Corvane" under key as `reg query` shows it: (type, data), or None.
    Its text is in the console's code page, so only ASCII comes through whole:
    exported_text reads text values exactly."""
    status, output = wine("reg", "query", key, "/v", "Corvane")
    if status != 0:
        return None
    for line in output.splitlines():
        parts = line.lstrip(" ").split("    ")
        if len(parts) >= 2 and parts[0] == "Corvane":
            return parts[1], "    ".join(parts[2:])
    sys.exit(f"reg query answered in a form this test doesn't know: {output!r}")


def exported_text(key):
    """The text value "Corvane" under key, exactly, from `reg export` (a UTF-16 file); None when not there."""
    exported = os.path.join(work, "exported.reg")
    if os.path.exists(exported):
        os.remove(exported)
    status, output = wine("reg", "export", key, exported, "/y")
    if status != 0:
        sys.exit(f"reg export {key} failed: {output!r}")
    for line in open(exported, encoding="utf-16").read().splitlines():
        if line.startswith('"Corvane"="') and line.endswith('"'):
            return re.sub(r"\\(.)", r"\1", line[len('"Corvane"="'):-1])
    return None


def reg(*arguments):
    status, output = wine("reg", *arguments)
    if status != 0:
        sys.exit(f"reg {' '.join(arguments)} failed: {output!r}")


def clear():
    for key in (user_run, machine_run, user_approved):
        wine("reg", "delete", key, "/v", "Corvane", "/f")


approved_key_existed = wine("reg", "query", user_approved)[0] == 0
clear()
try:
    check(helper_says("state") == "off\nprogram none\n", "with no values it is off and names no program")

    check(helper_says("on") == "done\n", "turned on")
    check(query(user_run) is not None and query(user_run)[0] == "REG_SZ", "the user's Run value is text")
    check(exported_text(user_run) == f'"{program}" ',
          f"the user's Run value is the quoted path and a space: {exported_text(user_run)!r}")
    if not approved_key_existed:
        check(query(user_approved) is None, "no StartupApproved value where the system keeps no such key")
    check(helper_says("state") == f"on\nprogram {program}\n", "it reads as on, naming the program")

    reg("add", user_approved, "/v", "Corvane", "/t", "REG_BINARY", "/d", switched_off, "/f")
    check(helper_says("state").startswith("off\n"), "switched off in the system's start-up list, it reads as off")
    helper_says("on")
    check(query(user_approved) == ("REG_BINARY", "020000000000000000000000"),
          f"turned on again, the switch is 02 and eleven zero bytes: {query(user_approved)}")
    check(helper_says("state").startswith("on\n"), "and it reads as on")

    reg("add", machine_run, "/v", "Corvane", "/t", "REG_SZ", "/d", r'"C:\Machine\corvane-tray.exe" ', "/f")
    reg("delete", user_run, "/v", "Corvane", "/f")
    check(helper_says("state") == "on\nprogram none\n", "a machine-wide value alone: on, and not the user's to name")
    check(helper_says("off") == "done\n", "turned off")
    check(query(machine_run) is None and query(user_run) is None, "both Run values are gone")
    check(query(user_approved) == ("REG_BINARY", "020000000000000000000000"), "the start-up list's switch stays")
    check(helper_says("state").startswith("off\n"), "it reads as off")

    reg("add", user_run, "/v", "Corvane", "/t", "REG_SZ", "/d", r"c:\older copy\CORVANE-TRAY.EXE", "/f")
    check(helper_says("state") == "on\nprogram c:\\older copy\\CORVANE-TRAY.EXE\n",
          "an unquoted value names its program as written")
finally:
    clear()
    shutil.rmtree(work, ignore_errors=True)
    if not approved_key_existed:
        wine("reg", "delete", user_approved, "/f")

print(f"{len(failures)} failed" if failures else "every check passed")
sys.exit(1 if failures else 0)
