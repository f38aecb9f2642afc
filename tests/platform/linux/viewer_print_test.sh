#!/usr/bin/env bash
# Printing from a made program in a real terminal (a private tmux server)
# through a private cupsd: P then Y on printers 1, 2 and 3 (Insert between)
# puts exactly the document's bytes on lpt1, lpt2 and lpt3; P then N prints
# nothing; an absent queue and a stopped print service show their failure on
# the status row.
#
#   viewer_print_test.sh SELFDOC_TOOL
set -uo pipefail
selfdoc_tool=$1
fixture_name=cups-viewer
. "$(dirname "$0")/cupsd_fixture.sh"

require_print_service
command -v tmux >/dev/null 2>&1 || skip "tmux is not installed"
start_cupsd
for queue in lpt1 lpt2 lpt3; do add_line_printer "$queue"; done

tmux_server=selfdoc-cups-$$
stop_all() {
  tmux -L "$tmux_server" kill-server 2>/dev/null
  cleanup
}
trap stop_all EXIT

# A document of more than one page, with glyphs beyond ASCII.
{
  echo "Printing test"
  echo "╔══════════╗"
  echo "║ Café 50° ║"
  echo "╚══════════╝"
  for i in $(seq 1 60); do echo "Line $i: the quick brown fox jumps over the lazy dog ░▒▓"; done
  echo "The end."
} >"$work_dir/doc.txt"
program=$work_dir/printing-test
"$selfdoc_tool" make "$work_dir/doc.txt" -o "$program" ||
  fail "selfdoc make failed"

# The document's doc_length bytes as they lie in the program file: the
# image is found through the trailer; the document starts at 7AFh in it and
# ends before the closing 1Ah.
document_start=$((0x7AF))
read -r -a trailer < <(tail -c 8 "$program" | od -An -v -tu1)
image_offset=$((trailer[0] + (trailer[1] << 8) + (trailer[2] << 16) + (trailer[3] << 24)))
image_length=$((trailer[4] + (trailer[5] << 8) + (trailer[6] << 16) + (trailer[7] << 24)))
tail -c +$((image_offset + document_start + 1)) "$program" |
  head -c $((image_length - document_start - 1)) >"$work_dir/document"
[ "$(head -c 15 "$work_dir/document" | od -An -tx1 | tr -d ' \n')" = \
  "$(printf 'Printing test\r\n' | od -An -tx1 | tr -d ' \n')" ] ||
  fail "the document was not found in the program file"
[ "$(tail -c 2 "$work_dir/document" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
  fail "the document in the program file does not end in CR LF"

tmux -L "$tmux_server" -f /dev/null new-session -d -x 80 -y 25 \
  "env CUPS_SERVER='$CUPS_SERVER' HOME='$HOME' '$program'" ||
  fail "could not start the program in tmux"

status_row() {
  tmux -L "$tmux_server" capture-pane -p -t 0 | sed -n 25p
}

row_shows() {
  case "$(status_row)" in *"$1"*) return 0 ;; esac
  return 1
}

digit_shows() {
  [ "$(status_row | cut -c1)" = "$1" ]
}

# Waits until the status row shows `text`.
wait_for_row() {
  poll 20 row_shows "$1" || fail "the status row shows '$(status_row)', not '$1'"
}

keys() {
  tmux -L "$tmux_server" send-keys -t 0 "$@"
}

# P, then `answer` at the prompt.
print_command() {
  keys p
  wait_for_row "Is Line Printer READY [y/n] ->"
  keys "$1"
}

completed_jobs() {
  lpstat -W completed -o | wc -l
}

wait_for_row "(P)rint"
for printer in 1 2 3; do
  if [ "$printer" -gt 1 ]; then
    keys IC
    poll 20 digit_shows "$printer" || fail "Insert shows '$(status_row | cut -c1)', not $printer"
  fi
  print_command y
  wait_for_row "(P)rint"
  wait_for_jobs
  [ -f "$out_dir/lpt$printer" ] || fail "P then Y on printer $printer printed nothing"
  cmp "$work_dir/document" "$out_dir/lpt$printer" ||
    fail "printer $printer did not get the document's bytes exactly"
done
[ "$(completed_jobs)" -eq 3 ] || fail "three print commands made $(completed_jobs) jobs"

# P then N makes no job: with one P then Y after it on printer 3 there is
# exactly one job more, and the other printers got nothing.
rm -f "$out_dir"/lpt*
print_command n
wait_for_row "(P)rint"
print_command Y
wait_for_row "(P)rint"
wait_for_jobs
[ "$(completed_jobs)" -eq 4 ] || fail "P then N, P then Y made $(($(completed_jobs) - 3)) jobs"
[ ! -e "$out_dir/lpt1" ] && [ ! -e "$out_dir/lpt2" ] || fail "P then N printed"
cmp "$work_dir/document" "$out_dir/lpt3" || fail "printer 3 did not get the document's bytes exactly"

# A queue that is gone, then no print service at all: the status row says so
# until the next key.
lpadmin -x lpt3 || fail "could not remove lpt3"
print_command y
wait_for_row " Printer 3 is not available"
keys Home
wait_for_row "(P)rint"
stop_cupsd
print_command y
wait_for_row " Printing is not available: no print service"
keys Home
wait_for_row "(P)rint"

keys Escape
poll 20 sh -c "! tmux -L '$tmux_server' has-session 2>/dev/null" ||
  fail "the program did not end on Esc"
echo "printing from the viewer: all checks passed"
