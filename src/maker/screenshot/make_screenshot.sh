#!/usr/bin/env bash
# Makes docs/screenshot.png: the guide, run in a private tmux server of 80 x
# 25 cells, captured with its colours, read into cells by the tests' screen
# dump tool and drawn with a VGA console font.
# Needs tmux and the console fonts of console-setup-linux; run after `make
# build`, from anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
fonts=/usr/share/consolefonts
font=$fonts/FullGreek-VGA16.psf.gz,$fonts/Uni2-VGA16.psf.gz,$fonts/Uni2-Terminus16.psf.gz
[ -e "$fonts/FullGreek-VGA16.psf.gz" ] || {
  echo "The console fonts are missing: apt-get install console-setup-linux" >&2
  exit 1
}
work=$(mktemp -d)
socket=selfdoc-screenshot-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap cleanup EXIT

"$root/build/selfdoc" make "$root/docs/guide.txt" -o "$work/guide"
env -u TMUX LC_ALL=C.UTF-8 tmux -u -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work" ./guide
# Until the status row is drawn and the screen stays the same.
previous=
for _ in $(seq 1 500); do
  shown=$(tmux -u -L "$socket" capture-pane -p -e -N -t 0)
  if grep -q 'Ln =' <<<"$shown" && [ "$shown" = "$previous" ]; then break; fi
  previous=$shown
  sleep 0.05
done
tmux -u -L "$socket" capture-pane -p -e -N -t 0 | "$root/build/tests/selfdoc-screen-dump" 80 25 > "$work/cells.txt"
python3 "$root/src/maker/screenshot/render_screen.py" "$font" "$work/cells.txt" \
  "$root/docs/screenshot.png"
