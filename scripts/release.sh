#!/usr/bin/env bash
# Cuts a release: an optimised build that trusts the release key, the
# self-extracting installer corvane-VERSION-linux-x86_64-setup.run with its
# minisign signature beside it, a .deb, and the update host's update.json, all
# in the output folder.
#
#   scripts/release.sh VERSION --key SECRET_KEY_FILE --out DIR
#                      [--base-url URL] [--build-dir DIR]
#
# --key       the minisign secret key that signs the installer (never one in
#             the tree); the build trusts its public key, recreated from it
# --base-url  where the host serves the release files (default
#             https://UPDATE_HOST/releases, UPDATE_HOST from the build)
# --build-dir package an existing build instead of making one: its version
#             must be VERSION and it must trust the key (tests package the
#             build they already have this way, made with -DCORVANE_VERSION)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/release.sh VERSION --key SECRET_KEY_FILE --out DIR [--base-url URL] [--build-dir DIR]" >&2; exit 2; }
[ $# -ge 1 ] || usage
version="$1"; shift
key="" out="" base_url="" build_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key="${2:-}"; shift 2 ;;
    --out) out="${2:-}"; shift 2 ;;
    --base-url) base_url="${2:-}"; shift 2 ;;
    --build-dir) build_dir="${2:-}"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$key" ] && [ -n "$out" ] || usage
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

if [ -z "$build_dir" ]; then
  build_dir="build/release-$version"
  cmake --preset release -B "$build_dir" -DCORVANE_VERSION="$version" \
    -DCORVANE_UPDATE_KEYS_FILE="$work/trusted-keys.txt" >/dev/null
  cmake --build "$build_dir" --target corvane-agent corvane-tray corvane-tray-gtk corvane-tray-dialog
fi
agent="$build_dir/cli/corvane-agent"
built_version=$("$agent" --version)
if [ "$built_version" != "$version" ]; then
  echo "release: $build_dir is version $built_version, not $version" >&2
  exit 1
fi
if ! grep -qF "$key_line" "$build_dir/generated/agent/update/update_build_settings.cpp"; then
  echo "release: $build_dir doesn't trust the key that would sign this release" >&2
  exit 1
fi
if [ -z "$base_url" ]; then
  host=$(sed -n 's/^CORVANE_UPDATE_HOST:STRING=//p' "$build_dir/CMakeCache.txt")
  base_url="https://$host/releases"
fi

# The installer: the program and the script that puts it in place.
name="corvane-$version-linux-x86_64-setup.run"
payload="$work/payload"
mkdir -p "$payload/bin"
install -m 0755 "$agent" "$payload/bin/corvane-agent"
# The tray and the two programs it starts, which it looks for beside itself.
for program in corvane-tray corvane-tray-gtk corvane-tray-dialog; do
  tray="$build_dir/tray/$program"
  [ -x "$tray" ] || { echo "release: $tray is missing (it needs GTK 3 and AppIndicator: scripts/setup-debian.sh)" >&2; exit 1; }
  install -m 0755 "$tray" "$payload/bin/$program"
done
install -m 0644 tray/icons/corvane-normal.png "$payload/corvane.png"
sed "s|@VERSION@|$version|" scripts/release/install.sh >"$payload/install.sh"
chmod 0755 "$payload/install.sh"
cp scripts/release/corvane.desktop "$payload/"
makeself --quiet --nox11 --tar-quietly "$payload" "$out/$name" "Corvane $version" ./install.sh >/dev/null
rm -f "$out/$name.minisig"
minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" >/dev/null

# The .deb, from the same build.
(cd "$build_dir" && cpack -G DEB -D CPACK_PACKAGE_VERSION="$version" -D CPACK_PACKAGE_DIRECTORY="$work/deb" >/dev/null)
cp "$work"/deb/*.deb "$out/"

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
echo "release: Corvane $version in $out ($name, its .minisig, the .deb, update.json)"
