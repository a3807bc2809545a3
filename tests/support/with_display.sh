#!/usr/bin/env bash
# Runs a command with an X server of its own: a private Xvfb on a display
# number the server picks itself (-displayfd), so tests can run side by side.
# Mesa's software OpenGL serves GLX. The server ends with the command.
# -noreset: by default an X server starts over when its last client goes,
# and a program started in that moment (the next run of a test that runs
# programs one after another) finds no display; on a loaded machine the
# moment is long enough to hit.
set -u
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${KV_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset +extension GLX \
  3>"$fdfile" >/dev/null 2>&1 &
xpid=$!
# A loaded machine may take a while to start it: up to a minute.
for _ in $(seq 1200); do
  [ -s "$fdfile" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$fdfile" ]; then
  echo "with_display: Xvfb did not start" >&2
  rm -f "$fdfile"; kill "$xpid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(tr -d '\n' < "$fdfile")"
rm -f "$fdfile"
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
