#!/usr/bin/env bash
# The Debian package, made by CPack from this build into a temporary folder:
# its file list and control fields, the desktop entry and the AppStream file
# validated, the icons, manual pages and copyright file, lintian, and the
# extracted programs run as a normal user from a read-only program folder on
# the demo disc under a private X server.
#   package_test.sh BUILD DEMO.cue SNAP2PNG OUT
# OUT keeps the pictures (PNG) for looking at. Exit 77: a tool is missing.
set -euo pipefail
build=$1 cue=$2 topng=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
with_display=$here/../support/with_display.sh

for tool in cpack dpkg-deb desktop-file-validate appstreamcli Xvfb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
rm -rf "$out" && mkdir -p "$out"

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/cpack/kelvaro_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no kelvaro_<version>_amd64.deb from cpack"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kelvaro_${version}_amd64.deb" ] || fail "package file name $(basename "$deb")"

# --- The control fields: the dependencies are dpkg-shlibdeps' own.
[ "$(dpkg-deb -f "$deb" Package)" = kelvaro ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libstdc++6 libgcc-s1; do
  [[ "$depends" == *"$lib ("* ]] || fail "Depends lacks a versioned $lib: $depends"
done

# --- The files, each with its owner and mode.
dpkg-deb -c "$deb" >"$work/list"
expect() {  # MODE PATH
  grep -qE "^$1 root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$2\$" "$work/list" || fail "not in the package as $1: $2"
}
expect -rwxr-xr-x usr/games/kelvaro
expect -rwxr-xr-x usr/games/kelvaro-setup
expect -rw-r--r-- usr/share/applications/kelvaro.desktop
expect -rw-r--r-- usr/share/metainfo/org.kelvaro.kelvaro.metainfo.xml
expect -rw-r--r-- usr/share/man/man6/kelvaro.6.gz
expect -rw-r--r-- usr/share/man/man6/kelvaro-setup.6.gz
expect -rw-r--r-- usr/share/doc/kelvaro/copyright
expect -rw-r--r-- usr/share/doc/kelvaro/changelog.gz
sizes="16 22 24 32 48 64 128 256"
for s in $sizes; do expect -rw-r--r-- "usr/share/icons/hicolor/${s}x${s}/apps/kelvaro.png"; done
if grep -vE '^(d|-)r[w-]xr-xr-x root/root|^-rw-r--r-- root/root' "$work/list"; then fail "other owners or modes"; fi

root=$work/root
dpkg-deb -x "$deb" "$root"

# --- Desktop entry, metainfo, icons, manual pages, copyright.
desktop-file-validate "$root/usr/share/applications/kelvaro.desktop" >"$work/dfv" 2>&1 || { cat "$work/dfv"; fail "desktop-file-validate"; }
[ ! -s "$work/dfv" ] || { cat "$work/dfv"; fail "desktop-file-validate has remarks"; }
grep -qx 'Exec=kelvaro %f' "$root/usr/share/applications/kelvaro.desktop" || fail "desktop entry's Exec"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.kelvaro.kelvaro.metainfo.xml" >"$work/asv" 2>&1 ||
  { cat "$work/asv"; fail "appstreamcli validate"; }
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.kelvaro.kelvaro.metainfo.xml" || fail "metainfo release"
for s in $sizes; do
  file "$root/usr/share/icons/hicolor/${s}x${s}/apps/kelvaro.png" | grep -q "PNG image data, $s x $s, 8-bit/color RGBA" ||
    fail "icon ${s}x${s}: $(file "$root/usr/share/icons/hicolor/${s}x${s}/apps/kelvaro.png")"
done
for page in kelvaro kelvaro-setup; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/$page.6.gz" 2>&1 >"$work/$page.txt") ||
    fail "man $page"
  [ -z "$warnings" ] || fail "man $page: $warnings"
  grep -q -- "--version" "$work/$page.txt" || fail "man $page has no --version"
done
grep -q -- "--fullscreen" "$work/kelvaro.txt" || fail "man kelvaro has no --fullscreen"
copyright=$root/usr/share/doc/kelvaro/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' || fail "copyright format"
# Every licence a Files paragraph names has its text in a paragraph of its own.
for name in $(grep '^License: ' "$copyright" | sed 's/^License: //; s/ or /\n/g' | sort -u); do
  awk -v n="$name" 'prev=="" && $0=="License: " n {f=1} {prev=$0} END {exit !f}' "$copyright" ||
    grep -qx "License: $name" "$copyright" && grep -A1 -x "License: $name" "$copyright" | tail -n 1 | grep -q '^ ' ||
    fail "copyright: no text for $name"
done
for name in OFL-1.1 zlib/libpng Expat public-domain; do grep -qx "License: $name" "$copyright" || fail "copyright lacks $name"; done

# --- lintian: no errors (the remaining warnings are listed in the README).
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian"; fail "lintian errors"; }
  cat "$work/lintian"
fi

# --- The programs, run as a normal user from a folder it cannot write.
home=$work/home
mkdir -p "$home" "$work/disc" "$work/shots"
cp "$cue" "$(dirname "$cue")"/*.bin "$work/disc/"
disc=$work/disc/$(basename "$cue")
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home" "$work/shots"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod -R a-w "$root"
touch "$work/before"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$home" LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy)
"$with_display" bash -c "$(printf '%q ' "${as_user[@]}" "${clean_env[@]}") DISPLAY=\"\$DISPLAY\" \
  KV_FRAMES=500 KV_FAST=1 KV_PLAY_AT=250 KV_SHOT=$(printf %q "$work/shots/play.bmp") \
  timeout -k 5 240 $(printf %q "$root/usr/games/kelvaro") $(printf %q "$disc")" >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "kelvaro from the package"; }
user_dir=$home/.local/share/Kelvaro/CD32
[ -f "$user_dir/Kelvaro_data/installed.ok" ] || { cat "$work/run.log"; fail "no installation in $user_dir"; }
grep -q KVCD "$user_dir/Kelvaro_data/log.txt" || fail "the game did not start: $(cat "$user_dir/Kelvaro_data/log.txt")"
if grep "^\[hle\]" "$user_dir/Kelvaro_data/log.txt" | grep -v "KVCD caricato"; then fail "OS emulation complaints"; fi
[ -f "$user_dir/kv.ini" ] || fail "kv.ini not in the user's folder"
[ -z "$(find "$root" -newer "$work/before")" ] || fail "the program folder changed"
entry=$home/.local/share/applications/"Kelvaro CD32.desktop"
grep -qxF "Exec=\"$root/usr/games/kelvaro\"" "$entry" || fail "the first run's entry: $(cat "$entry")"
[ -f "$work/shots/play.bmp" ] || fail "no screenshot"
"$topng" "$work/shots/play.bmp" "$out/package_play.png"

# The installer defaults to ~/Games/Kelvaro and copies the runner there.
"$with_display" bash -c "$(printf '%q ' "${as_user[@]}" "${clean_env[@]}") DISPLAY=\"\$DISPLAY\" KV_SETUP_LANG=1 \
  KV_SETUP_SRC=$(printf %q "$disc") KV_SETUP_AUTO=1 KV_SETUP_SHOT=$(printf %q "$work/shots/setup.bmp") \
  timeout -k 5 240 $(printf %q "$root/usr/games/kelvaro-setup")" >"$work/setup.log" 2>&1 ||
  { cat "$work/setup.log"; fail "kelvaro-setup from the package"; }
games=$home/Games/Kelvaro
cmp -s "$games/Kelvaro" "$root/usr/games/kelvaro" || { cat "$work/setup.log"; fail "no runner in $games"; }
[ -x "$games/Kelvaro" ] || fail "the copied runner cannot be run"
[ -f "$games/Kelvaro_data/installed.ok" ] && [ -f "$games/kv.ini" ] || fail "no installation in $games"
grep -qxF "Exec=\"$games/Kelvaro\"" "$entry" || fail "setup's entry: $(cat "$entry")"
"$topng" "$work/shots/setup.bmp" "$out/package_setup.png"
[ -z "$(find "$root" -newer "$work/before")" ] || fail "the program folder changed"
echo "package $(basename "$deb") checked; pictures in $out"
