#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need;
# with "windows", also what the Windows build needs (MinGW-w64, Wine, and the
# tools that unpack and build Debian's source packages); with "demo", only
# what ./scripts/demo.sh builds and runs (no tests, no browser, no npm).
# Runs apt-get as root (through sudo when not root); does nothing when all
# packages are there already.
#   ./scripts/setup-debian.sh [windows|demo]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache ca-certificates
  libfmt-dev nlohmann-json3-dev libcli11-dev
  libcurl4-openssl-dev libssl-dev
  libcpp-httplib-dev libsqlite3-dev libsodium-dev libdeflate-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  lua5.1 faketime
  openssl minisign makeself
  libsystemd-dev systemd
  clang libclang-rt-14-dev lld
  libglib2.0-dev libgtk-3-dev libayatana-appindicator3-dev libpng-dev libzip-dev libwebkit2gtk-4.1-dev
  dbus xvfb xauth x11-apps imagemagick xdotool python3-dbus python3-gi
  chromium nodejs
)
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
             dpkg-dev autoconf automake libtool tcl wine wine64)
fi

# The demo's three programs (the agent, the devserver and the replay tool)
# alone, compiled by clang (a sixth less work than g++ at -O0, on g++'s
# standard library); libpng and libzip because configuring the tree looks for them.
if [ "${1:-}" = demo ]; then
  packages=(
    build-essential clang cmake ninja-build pkg-config ca-certificates
    libfmt-dev nlohmann-json3-dev libcli11-dev libcurl4-openssl-dev
    libcpp-httplib-dev libsqlite3-dev libsodium-dev libdeflate-dev zlib1g-dev
    libsystemd-dev libpng-dev libzip-dev
  )
fi

missing=()
# npm comes with some other builds of nodejs, which Debian's npm can't go beside.
if [ "${1:-}" != demo ] && ! command -v npm >/dev/null; then
  packages+=(npm)
fi
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

if [ "${1:-}" = demo ]; then exit 0; fi
# The browser tests drive Debian's chromium with playwright-core, at the
# version the lock file pins; nothing downloads a browser.
browser_tests="$(dirname "$0")/../tests/browser"
if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.corvane-installed-lock"; then
  echo "setup: installing the browser tests' npm packages" >&2
  (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.corvane-installed-lock"
fi
