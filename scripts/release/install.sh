#!/bin/sh
# Corvane's Linux installer, run by the self-extracting setup program from the
# folder it unpacked into. Installs for the user who runs it: this version in
# its own folder under the user's data folder, then the "current" link moved
# to it in one rename, so a running Corvane and a later start never see half
# of two versions. Arguments (the same the program passes on every system):
#   /P   for this user only (the only way here)
#   /R   start Corvane again once it is in place
#   /NS  no shortcuts beyond the ones an earlier install made (accepted, nothing to skip here)
set -eu

version="@VERSION@"
restart=no
for argument in "$@"; do
  case "$argument" in
    /R) restart=yes ;;
    /P | /NS) ;;
    *) echo "corvane setup: unknown argument (use /P, /R, /NS)" >&2; exit 2 ;;
  esac
done

data="${XDG_DATA_HOME:-$HOME/.local/share}/corvane"
target="$data/versions/$version"
mkdir -p "$data/versions"

# Unpack into a fresh folder beside the target, then rename it into place.
staging=$(mktemp -d "$data/versions/.incoming.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp -R bin "$staging/"
chmod 0755 "$staging" "$staging/bin" "$staging"/bin/*
if [ -e "$target" ]; then
  rm -rf "$target.old"
  mv "$target" "$target.old"
fi
mv "$staging" "$target"
trap - EXIT
rm -rf "$target.old"

# The stable link, swapped atomically with a rename over the old link.
ln -sfn "versions/$version" "$data/current.new"
mv -T "$data/current.new" "$data/current"

# The tray is the program players run: the application menu's entry and the
# icon theme's picture name it. The Exec line is quoted as desktop entries
# want (backslash before " ` $ \, %% for %, then backslashes doubled).
program="$data/current/bin/corvane-tray"
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')
# Copies a desktop entry with its Exec line replaced; nothing else changes.
with_exec() {
  CORVANE_EXEC_LINE="Exec=\"$quoted\"" awk '/^Exec=/ { print ENVIRON["CORVANE_EXEC_LINE"]; next } { print }' "$1"
}
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/32x32/apps"
mkdir -p "$applications" "$icons"
cp corvane.png "$icons/corvane.png.new"
mv "$icons/corvane.png.new" "$icons/corvane.png"
with_exec corvane.desktop >"$applications/corvane.desktop.new"
mv "$applications/corvane.desktop.new" "$applications/corvane.desktop"
# The start-at-login entry belongs to the player: only an existing one is
# pointed at the new version, and it stays on or off as the player left it.
autostart="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/corvane.desktop"
if [ -f "$autostart" ]; then
  with_exec "$autostart" >"$autostart.new"
  mv "$autostart.new" "$autostart"
fi

echo "corvane setup: Corvane $version is installed in $target"
if [ "$restart" = yes ]; then
  # The Corvane that started this installer ends meanwhile; the new one
  # would find it still holding the settings' lock and exit. Wait for the
  # lock (a minute at most), then start it in a session of its own, so
  # that it outlives this installer.
  lock="$data/agent/tray.lock"
  if [ -e "$lock" ] && ! flock -w 60 "$lock" true; then
    echo "corvane setup: the running Corvane hasn't ended within 60 s: starting the new one anyway" >&2
  fi
  setsid "$program" </dev/null >>"$data/started-by-setup.log" 2>&1 &
fi
