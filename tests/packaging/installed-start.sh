#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree
# as a desktop sees it: the desktop entry validates, the MIME file parses,
# the icons are there, and bin/vantrel starts headless with its resources
# from share/vantrel (the source and build trees hidden when the system
# lets an unprivileged mount namespace do that), installs the shipped
# holiday list into a new data folder and quits with 0 on SIGTERM.
#
#   installed-start.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd -P)
build_dir=$(cd "$2" && pwd -P)
tmp=$(mktemp -d /tmp/vantrel-install-XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/opt/vantrel
DESTDIR="$tmp/stage" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root="$tmp/stage$prefix"
[ -x "$root/bin/vantrel" ] || fail "no bin/vantrel"

desktop-file-validate "$root/share/applications/org.vantrel.Vantrel.desktop" || fail "desktop entry"
xmllint --noout "$root/share/mime/packages/org.vantrel.Vantrel.xml" || fail "MIME file"
for size in 16x16 32x32 48x48 64x64 128x128 256x256 512x512; do
  [ -s "$root/share/icons/hicolor/$size/apps/org.vantrel.Vantrel.png" ] || fail "no $size icon"
done
[ -s "$root/share/icons/hicolor/scalable/apps/org.vantrel.Vantrel.svg" ] || fail "no scalable icon"

# The plug-in bundles, whose libraries find the installed toolbox.
for plugin in Pricelet WavecrestRadio; do
  bundle="$root/share/vantrel/Plugins/$plugin.bundle"
  [ -s "$bundle/$plugin.so" ] && [ -s "$bundle/Bundle.plist" ] && [ -d "$bundle/interface/$plugin" ] ||
    fail "no $plugin bundle"
  # Read whole first: grep -q ending the pipe early would fail it under pipefail.
  libraries=$(ldd "$bundle/$plugin.so")
  grep -q "libvantrel_toolbox.so => $root/share/vantrel/Plugins/$plugin.bundle/../../../../lib/vantrel/" <<<"$libraries" ||
    fail "$plugin does not find the installed toolbox"
done

# The installed list gets a day of its own, so its copy in the data folder
# shows that the resources came from share/vantrel.
list="$root/share/vantrel/Application Data/TradingVacations"
[ -s "$list" ] || fail "no shipped TradingVacations"
printf '1/2/2030\tHoliday\tInstalled copy\r\n' >>"$list"

home="$tmp/home"
mkdir -p "$home" && chmod 700 "$home"
run=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen VANTREL_QUOTE_HOST=http://127.0.0.1:9 "$root/bin/vantrel")
if unshare -rm true 2>/dev/null; then
  # $0 the source tree, $1 the build tree (often inside it), then the command.
  hide='mount -t tmpfs none "$1" && mount -t tmpfs none "$0" && shift && exec "$@"'
  unshare -rm sh -c "$hide" "$source_dir" "$build_dir" "${run[@]}" &
  echo "source and build trees hidden from the installed vantrel"
else
  "${run[@]}" &
  echo "no mount namespace here: the source tree stays visible (share/vantrel still comes first)"
fi
pid=$!

marker="$home/.config/Vantrel/.LKCrashTest"
copied="$home/.local/share/Vantrel X Data/Application Data/TradingVacations"
for _ in $(seq 200); do
  [ -e "$marker" ] && [ -e "$copied" ] && break
  kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; fail "vantrel ended during start-up"; }
  sleep 0.1
done
[ -e "$marker" ] || fail "vantrel did not start within 20 s"
cmp -s "$list" "$copied" || fail "the data folder's TradingVacations is not the installed one"
sleep 0.5  # into the main loop
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "vantrel exited with $status on SIGTERM"
[ ! -e "$marker" ] || fail "the crash marker stayed after a clean quit"
echo "installed vantrel started from $prefix and quit with 0"
