#!/usr/bin/env bash
# The Windows build's programs under Wine, in one prefix per test run.
#
#   wine.sh make PREFIX          create the prefix (the fixture's set-up)
#   wine.sh drop PREFIX          end its wineserver and X server, remove it
#   wine.sh run PREFIX WINBUILD EXE [ARGS...]
#                                run EXE (relative to WINBUILD) with WINBUILD
#                                on Wine's DLL search path; exit status 77
#                                (skipped) when there is no Windows build
set -u
action=$1 prefix=$2
shift 2
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
# No prompts for the .NET and HTML engines a fresh prefix would offer, and no
# menu entries on the host for the shortcuts the programs make.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A home of the prefix's own: Wine links the Windows desktop to the home's
# desktop folder, and the tests' shortcuts must not reach the host's.
export HOME=$prefix.home
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
# One wineserver per prefix means one Windows desktop, bound to the X display
# it first met: the run has one private Xvfb, started with the prefix.
export LIBGL_ALWAYS_SOFTWARE=1
display_file=$prefix.display xpid_file=$prefix.xpid
[ -s "$display_file" ] && export DISPLAY=":$(cat "$display_file")"
# Wine's drive Z: is the host's root.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

case $action in
make)
  rm -rf "$prefix" "$display_file" "$HOME"
  mkdir -p "$(dirname "$prefix")" "$HOME"
  # The X server outlives this step; nothing of it may hold the test's output.
  # It never starts over when its last client goes (-noreset): a program
  # started in that moment would find no display.
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension GLX \
    3>"$display_file" </dev/null >/dev/null 2>&1 &
  echo $! > "$xpid_file"
  # A deadline only: a loaded machine may take a while to start the server.
  for _ in $(seq 1200); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  [ -s "$display_file" ] || { echo "wine.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$display_file")"
  "$wine" wineboot -i >/dev/null 2>&1
  wineserver -w
  [ -d "$prefix/drive_c" ] || { echo "wine.sh: the prefix was not made" >&2; exit 1; }
  ;;
drop)
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null  # it writes the registry as it ends
  [ -s "$xpid_file" ] && kill "$(cat "$xpid_file")" 2>/dev/null
  rm -rf "$prefix" "$display_file" "$xpid_file" "$HOME"
  ;;
run)
  winbuild=$1 exe=$2
  shift 2
  if [ ! -d "$winbuild" ]; then
    echo "no Windows build in $winbuild (tools/win/build.sh makes it): skipped"
    exit 77
  fi
  [ -f "$winbuild/$exe" ] || { echo "wine.sh: $winbuild/$exe is missing" >&2; exit 1; }
  [ -d "$prefix/drive_c" ] || { echo "wine.sh: no prefix at $prefix" >&2; exit 1; }
  export WINEPATH
  WINEPATH=$(winpath "$winbuild")
  exec "$wine" "$winbuild/$exe" "$@"
  ;;
*)
  echo "wine.sh: unknown action $action" >&2; exit 2 ;;
esac
