#!/usr/bin/env bash
# Cuts a release: an optimised build that trusts the release key, the
# self-extracting installer corvane-VERSION-linux-x86_64-setup.run with its
# minisign signature beside it, a .deb, and the update host's update.json, all
# in the output folder.
#
#   scripts/release/release.sh VERSION --key SECRET_KEY_FILE --out DIR
#                      [--base-url URL] [--build-dir DIR | --programs DIR]
#
# --key       the minisign secret key that signs the installer (never one in
#             the tree); the build trusts its public key, recreated from it
# --base-url  where the host serves the release files (default
#             https://UPDATE_HOST/releases, UPDATE_HOST from the build)
# --build-dir package an existing build instead of making one: its version
#             must be VERSION and it must trust the key
# --programs  package the corvane-agent and the tray's programs in DIR
#             (corvane-tray, corvane-tray-gtk, corvane-tray-dialog,
#             corvane-settings-window), with the same
#             checks, and no .deb (the .deb comes from a build's install
#             rules); --base-url is then needed. A test build's next-version/
#             holds its programs relinked as the next version this way.
set -euo pipefail

usage() {
  echo "usage: scripts/release/release.sh VERSION --key SECRET_KEY_FILE --out DIR [--base-url URL] [--build-dir DIR | --programs DIR]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
version="$1"; shift
key="" out="" base_url="" build_dir="" programs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key="${2:-}"; shift 2 ;;
    --out) out="${2:-}"; shift 2 ;;
    --base-url) base_url="${2:-}"; shift 2 ;;
    --build-dir) build_dir="${2:-}"; shift 2 ;;
    --programs) programs="${2:-}"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$key" ] && [ -n "$out" ] || usage
if [ -n "$programs" ] && { [ -n "$build_dir" ] || [ -z "$base_url" ]; }; then usage; fi
# Paths are the caller's; the script works from the tree's root.
absolute() { case "$1" in /* | "") printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
key=$(absolute "$key") out=$(absolute "$out") build_dir=$(absolute "$build_dir") programs=$(absolute "$programs")
cd "$(dirname "$0")/../.."
semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
if ! [[ "$version" =~ $semver ]]; then
  echo "release: the version isn't a semantic version" >&2
  exit 2
fi
for tool in minisign makeself cpack base64; do
  command -v "$tool" >/dev/null || { echo "release: $tool is missing (scripts/setup-debian.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The public key from the secret one, and the trusted keys text the build carries.
minisign -R -s "$key" -p "$work/release.pub" >/dev/null
key_line=$(base64 -w0 "$work/release.pub")
printf '# Corvane'"'"'s update-signing key.\n%s\n' "$key_line" >"$work/trusted-keys.txt"

# The tray starts the others, which it looks for beside itself.
tray_programs=(corvane-tray corvane-tray-gtk corvane-tray-dialog corvane-settings-window)
if [ -n "$programs" ]; then
  agent="$programs/corvane-agent"
  tray_folder="$programs"
else
  if [ -z "$build_dir" ]; then
    build_dir="build/release-$version"
    cmake --preset release -B "$build_dir" -DCORVANE_VERSION="$version" \
      -DCORVANE_UPDATE_KEYS_FILE="$work/trusted-keys.txt" >/dev/null
    cmake --build "$build_dir" --target corvane-agent "${tray_programs[@]}"
  fi
  agent="$build_dir/cli/corvane-agent"
  tray_folder="$build_dir/tray"
fi
[ -x "$agent" ] || { echo "release: $agent is missing" >&2; exit 1; }
for program in "${tray_programs[@]}"; do
  [ -x "$tray_folder/$program" ] ||
    { echo "release: $tray_folder/$program is missing (it needs GTK 3, AppIndicator and WebKitGTK 4.1: scripts/setup-debian.sh)" >&2; exit 1; }
done
built_version=$("$agent" --version)
if [ "$built_version" != "$version" ]; then
  echo "release: $agent is version $built_version, not $version" >&2
  exit 1
fi
# The keys text is built into the programs as it is: each that can update
# (the dialog program only shows boxes) must carry this key.
for program in "$agent" "$tray_folder/corvane-tray" "$tray_folder/corvane-tray-gtk"; do
  if ! grep -qF "$key_line" "$program"; then
    echo "release: $program doesn't trust the key that would sign this release" >&2
    exit 1
  fi
done
if [ -z "$base_url" ]; then
  host=$(sed -n 's/^CORVANE_UPDATE_HOST:STRING=//p' "$build_dir/CMakeCache.txt")
  base_url="https://$host/releases"
fi

# The installer: the program and the script that puts it in place.
name="corvane-$version-linux-x86_64-setup.run"
payload="$work/payload"
mkdir -p "$payload/bin"
# Without their symbols: a player's copy has no use for them.
install -s -m 0755 "$agent" "$payload/bin/corvane-agent"
for program in "${tray_programs[@]}"; do
  install -s -m 0755 "$tray_folder/$program" "$payload/bin/$program"
done
install -m 0644 agent/app/icons/corvane-normal.png "$payload/corvane.png"
sed "s|@VERSION@|$version|" scripts/release/install.sh >"$payload/install.sh"
chmod 0755 "$payload/install.sh"
cp tray/corvane.desktop "$payload/"
makeself --quiet --nox11 --tar-quietly "$payload" "$out/$name" "Corvane $version" ./install.sh >/dev/null
rm -f "$out/$name.minisig"
minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" >/dev/null

# The .deb, from the same build.
if [ -z "$programs" ]; then
  (cd "$build_dir" && cpack -G DEB -D CPACK_PACKAGE_VERSION="$version" -D CPACK_PACKAGE_DIRECTORY="$work/deb" >/dev/null)
  cp "$work"/deb/*.deb "$out/"
fi

signature=$(base64 -w0 "$out/$name.minisig")
cat >"$out/update.json" <<JSON
{
  "version": "$version",
  "notes": "Corvane $version",
  "platforms": {
    "linux-x86_64": {
      "url": "$base_url/$name",
      "signature": "$signature",
      "format": "makeself"
    }
  }
}
JSON
if [ -n "$programs" ]; then
  echo "release: Corvane $version in $out ($name, its .minisig, update.json)"
else
  echo "release: Corvane $version in $out ($name, its .minisig, the .deb, update.json)"
fi
