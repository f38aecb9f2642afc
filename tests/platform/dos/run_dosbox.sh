#!/usr/bin/env bash
# Runs DOSBox on DIR/dosbox.conf, headless: in a private Xvfb, without
# sound, with HOME in DIR. The Xvfb takes a display number picked at random
# from 100 to 999 that no other server holds; Xvfb servers that pick their
# numbers themselves at the same time can end up sharing one. The time limit
# only ends a DOSBox that hangs (a program waiting for keys that never
# come). Exits 77 when Xvfb is not there.
# usage: run_dosbox.sh DOSBOX DIR
set -euo pipefail
dosbox=$1
dir=$2
command -v Xvfb > /dev/null || { echo "no Xvfb" >&2; exit 77; }

xvfb=
stop_xvfb() {
  [ -n "$xvfb" ] || return 0
  kill "$xvfb" 2> /dev/null || true
  wait "$xvfb" 2> /dev/null || true
  xvfb=
}
trap stop_xvfb EXIT

# Starts Xvfb on a free display and sets `display`; false when it did not
# come up there.
start_xvfb() {
  display=$((RANDOM % 900 + 100))
  [ ! -e "/tmp/.X$display-lock" ] || return 1
  rm -f "$dir/display"
  Xvfb ":$display" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
    3> "$dir/display" 2> "$dir/xvfb.log" &
  xvfb=$!
  # Half a minute: a busy machine can be slow to bring a server up.
  for _ in $(seq 1 300); do
    [ -s "$dir/display" ] && return 0
    kill -0 "$xvfb" 2> /dev/null || { xvfb=; return 1; }
    sleep 0.1
  done
  stop_xvfb
  return 1
}

for attempt in $(seq 1 10); do
  start_xvfb || continue
  if ! DISPLAY=":$display" HOME="$dir" SDL_AUDIODRIVER=dummy \
      timeout 120 "$dosbox" -conf "$dir/dosbox.conf" -noconsole > "$dir/dosbox.log" 2>&1; then
    echo "DOSBox did not end by itself:" >&2
    cat "$dir/dosbox.log" >&2
    exit 1
  fi
  stop_xvfb
  # DOSBox ends with 0 when it cannot open the display, before it runs
  # anything: then again on another one.
  grep -q "Can't init SDL" "$dir/dosbox.log" || exit 0
done
echo "DOSBox found no display to run on:" >&2
cat "$dir/dosbox.log" "$dir/xvfb.log" >&2
exit 1
