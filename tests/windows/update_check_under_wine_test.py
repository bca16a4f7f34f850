#!/usr/bin/env python3
"""corvane-agent.exe update check under Wine, over HTTPS through Windows' own TLS.

The Linux devserver serves updates over HTTPS with a certificate of the test
build's throwaway authority, which the Windows build (a test build) trusts for
the update host; releases are signed with the build's throwaway minisign key.
So this shows, on Windows' interfaces, what every request of the program
relies on: libcurl over Schannel trusting only the roots built into the
program, and the signature check of a download.

- the running version published: "up to date", status 0;
- a newer version: downloaded, its signature checked, status 3, nothing kept;
- the file changed after signing: refused, status 1;
- a server whose certificate comes from another authority: the request fails
  on the certificate, status 1, nothing downloaded.

    update_check_under_wine_test.py AGENT_EXE DEVSERVER MINISIGN OPENSSL FIXTURES WINE_RUN WINE_PREFIX WORK VERSION
FIXTURES is the build's test-update folder (server.pem, server.key, signing.key).
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import time

from checks import check, failures

agent_exe, devserver, minisign, openssl, fixtures, wine_run, prefix, work, version = sys.argv[1:10]
for program in (agent_exe, devserver, minisign, openssl):
    if not os.path.isfile(program):
        sys.exit(f"{program} is missing: build the Linux preset ci (devserver) and the windows preset first")

# This libcurl's Schannel matches a certificate's DNS names only, never its IP
# addresses, so the host is named; the test authority's certificate names
# localhost (and 127.0.0.1, which OpenSSL's peers use).
host_name = "localhost"


def start_server(certificate, key, updates):
    """A devserver serving updates over HTTPS on a free port; the process and its port."""
    out_path = os.path.join(work, f"devserver-{os.path.basename(certificate)}.out")
    server = subprocess.Popen([devserver, "--listen", "127.0.0.1:0", "--data", os.path.join(work, "server"),
                               "--updates", updates, "--tls-cert", certificate, "--tls-key", key],
                              stdout=open(out_path, "w"), stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and server.poll() is None:
        for word in open(out_path).read().split():
            if word.startswith("https://"):
                return server, word.rsplit(":", 1)[1].strip("/")
        time.sleep(0.1)
    server.kill()
    sys.exit("the devserver didn't start: " + open(out_path).read())


def publish(updates, port, release_version, payload, tamper=False):
    """Puts a release for Windows and its signed manifest into the updates folder."""
    name = f"corvane-{release_version}-windows-x86_64-setup.exe"
    release = os.path.join(updates, name)
    with open(release, "wb") as out:
        out.write(payload)
    signature_file = release + ".minisig"
    if os.path.exists(signature_file):
        os.remove(signature_file)
    subprocess.run([minisign, "-S", "-s", os.path.join(fixtures, "signing.key"), "-m", release, "-x", signature_file],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True)
    if tamper:
        with open(release, "wb") as out:
            out.write(payload + b"\x00")
    manifest = {"version": release_version, "notes": "Test release.",
                "platforms": {"windows-x86_64": {
                    "url": f"https://{host_name}:{port}/releases/{name}",
                    "signature": base64.b64encode(open(signature_file, "rb").read()).decode(),
                    "format": "nsis"}}}
    with open(os.path.join(updates, "update.json"), "w") as out:
        json.dump(manifest, out)
    return name


def update_check(port):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", CORVANE_UPDATE_HOST=f"{host_name}:{port}",
               CORVANE_CONFIG_DIR="C:\\corvane-update-check")
    done = subprocess.run([wine_run, agent_exe, "update", "check"], env=env, capture_output=True, encoding="utf-8",
                          errors="replace", timeout=180, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.replace("\r\n", "\n"), done.stderr.replace("\r\n", "\n")


shutil.rmtree(work, ignore_errors=True)
updates = os.path.join(work, "updates")
os.makedirs(updates)
servers = []
try:
    server, port = start_server(os.path.join(fixtures, "server.pem"), os.path.join(fixtures, "server.key"), updates)
    servers.append(server)

    publish(updates, port, version, b"MZ the running version\n")
    status, out, err = update_check(port)
    check(status == 0 and out == f"no newer version of Corvane: {version} is up to date\n",
          f"the running version is up to date (status {status}: {out!r} {err!r})")

    major, minor, _ = version.split(".", 2)
    newer = f"{major}.{int(minor) + 1}.0"
    payload = b"MZ the next version\n"
    name = publish(updates, port, newer, payload)
    status, out, err = update_check(port)
    check(status == 3 and out == f"Corvane {newer} is out: downloading it\n"
          f"Corvane {newer} downloaded, and its signature checked ({name}, {len(payload)} bytes)\n",
          f"a newer version is downloaded over HTTPS and its signature checked (status {status}: {out!r} {err!r})")
    kept = [name for _, _, names in os.walk(os.path.join(prefix, "drive_c", "corvane-update-check"))
            for name in names if name == "updates.json"]
    check(not kept, "a check keeps no update state")

    publish(updates, port, newer, payload, tamper=True)
    status, out, err = update_check(port)
    check(status == 1 and err == "the update check failed: the update isn't signed by Corvane's update-signing key: "
          "refused\n", f"a file changed after signing is refused (status {status}: {err!r})")

    # A certificate from an authority the program doesn't trust, for the same name.
    other_key, other_certificate = os.path.join(work, "other.key"), os.path.join(work, "other.pem")
    subprocess.run([openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", other_key, "-out", other_certificate, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True)
    other, other_port = start_server(other_certificate, other_key, updates)
    servers.append(other)
    publish(updates, other_port, newer, payload)
    status, out, err = update_check(other_port)
    check(status == 1 and out == "" and err.startswith(
          f"the update check failed: couldn't fetch https://{host_name}:{other_port}/latest/update.json: ")
          and "cert" in err.lower(),
          f"a server with another authority's certificate is refused (status {status}: {out!r} {err!r})")
finally:
    for server in servers:
        server.terminate()
        server.wait(timeout=30)

if failures:
    sys.exit(f"{len(failures)} check(s) failed")
print("update check under Wine: all checks passed")
