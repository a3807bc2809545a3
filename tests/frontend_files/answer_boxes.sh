#!/usr/bin/env bash
# answer_boxes.sh OUT COMMAND...
# Runs COMMAND and answers the message boxes it shows meanwhile, as a player
# would: each top-level window titled "Kelvaro CD32" or "Kelvaro CD32 -
# installazione" (or "installation") that is not the
# 720 x 240 installation window is pictured once it is on screen and drawn
# (OUT/boxN.png, its title and size in OUT/boxes.txt) and given Return. Ends
# with COMMAND's exit status (124 after 120 s).
#
# A box that has been answered is marked with a property of its own window.
# The next box may come back at once with the same window id (each box is a
# connection of its own to the X server, which hands out the freed ids
# again), but it is a new window without the mark, so it is counted.
set -u
out=$1
shift
timeout 120 "$@" &
pid=$!
n=0
declare -A pressed  # when each answered box had its Return

mark=_KV_ANSWERED
answered() { xprop -id "$1" "$mark" 2>/dev/null | grep -q '= "1"'; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# A drawn box shows its text and button on its background: a few colours.
drawn() { [ "$(identify -format '%k' "$1" 2>/dev/null)" -ge 3 ] 2>/dev/null; }

while kill -0 "$pid" 2>/dev/null; do
  # Lines like:  0x600002 "Kelvaro CD32": ()  555x112+1282+882  +1282+882
  box=
  while IFS='|' read -r id title size; do
    [ -n "$id" ] && viewable "$id" || continue
    if ! answered "$id"; then
      box="$id|$title|$size"
      break
    fi
    # Answered but still there after 10 s: the key was lost, press it again.
    if [ $((SECONDS - ${pressed[$id]:-0})) -ge 10 ] && xdotool windowfocus --sync "$((id))" 2>/dev/null; then
      xdotool key --clearmodifiers Return 2>/dev/null
      pressed[$id]=$SECONDS
    fi
  done < <(xwininfo -root -children 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "\(Kelvaro CD32\( - install[a-z]*\)\{0,1\}\)": ([^)]*) *\([0-9]*x[0-9]*\)+.*/\1|\2|\4/p' |
    grep -v '|720x240$')
  if [ -n "$box" ]; then
    IFS='|' read -r id title size <<<"$box"
    n=$((n + 1))
    # The picture once the box has drawn itself (a box that never does is
    # pictured as it is after a minute).
    for _ in $(seq 600); do
      timeout 10 import -window "$id" "$out/box$n.png" 2>/dev/null
      drawn "$out/box$n.png" && break
      viewable "$id" || break
      sleep 0.1
    done
    echo "$title $size" >>"$out/boxes.txt"
    xprop -id "$id" -f "$mark" 8s -set "$mark" 1 2>/dev/null
    xdotool windowfocus --sync "$((id))" 2>/dev/null
    xdotool key --clearmodifiers Return 2>/dev/null
    pressed[$id]=$SECONDS
  fi
  sleep 0.1
done
wait "$pid"
