#!/usr/bin/env bash
# Runs DOSBox on DIR/dosbox.conf, headless: in a private Xvfb on a display
# number that Xvfb picks itself, without sound, with HOME in DIR. The time
# limit only ends a DOSBox that hangs (a program waiting for keys that never
# come). Exits 77 when Xvfb is not there.
# usage: run_dosbox.sh DOSBOX DIR
set -euo pipefail
dosbox=$1
dir=$2
command -v Xvfb > /dev/null || { echo "no Xvfb" >&2; exit 77; }

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> "$dir/display" 2> "$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true; wait "$xvfb" 2> /dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2> /dev/null || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb gave no display" >&2; exit 1; }

if ! DISPLAY=":$(cat "$dir/display")" HOME="$dir" SDL_AUDIODRIVER=dummy \
    timeout 120 "$dosbox" -conf "$dir/dosbox.conf" -noconsole > "$dir/dosbox.log" 2>&1; then
  echo "DOSBox did not end by itself:" >&2
  cat "$dir/dosbox.log" >&2
  exit 1
fi
