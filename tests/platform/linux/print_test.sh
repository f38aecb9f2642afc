#!/usr/bin/env bash
# CupsPrinters against a private cupsd: a document reaches lpt1 to lpt3
# byte for byte, printer 1 falls back to the default destination as UTF-8
# text, a stopped queue keeps the job, and an absent queue, a queue refusing
# jobs and a stopped print service each give their failure.
#
#   print_test.sh CUPS_PRINT_TOOL
set -uo pipefail
print_tool=$1
fixture_name=cups-print
. "$(dirname "$0")/cupsd_fixture.sh"

start_cupsd
for queue in lpt1 lpt2 lpt3; do add_line_printer "$queue"; done

# Expects the tool to report `expected` printing `file` on `printer`.
expect_print() {
  local printer=$1 file=$2 expected=$3 got
  got=$("$print_tool" "$printer" "$file") || fail "the print tool failed on printer $printer"
  [ "$got" = "$expected" ] || fail "printer $printer reported '$got', expected '$expected'"
}

expect_output() {
  local queue=$1 expected=$2
  [ -f "$out_dir/$queue" ] || fail "nothing arrived at $queue"
  cmp "$expected" "$out_dir/$queue" || fail "what $queue printed differs from $expected"
}

# Every byte value, in lines ending CR LF, a different document per printer.
for printer in 0 1 2; do
  doc=$work_dir/doc$printer
  : >"$doc"
  for line in $(seq 0 15); do
    for column in $(seq 0 15); do
      printf "\\x$(printf %02x $(((line * 16 + column + printer * 7) % 256)))" >>"$doc"
    done
    printf 'line %d on printer %d\r\n' "$line" "$printer" >>"$doc"
  done
done
# A document near the largest, to show nothing is cut.
for i in $(seq 1 800); do printf 'Line %04d of a long document, seventy-eight characters with CR LF ....\r\n' "$i"; done >"$work_dir/long"

for printer in 0 1 2; do expect_print "$printer" "$work_dir/doc$printer" none; done
wait_for_jobs
for printer in 0 1 2; do expect_output "lpt$((printer + 1))" "$work_dir/doc$printer"; done
expect_print 1 "$work_dir/long" none
wait_for_jobs
expect_output lpt2 "$work_dir/long"

# Without lpt1, printer 1 is the default destination: an ordinary printer
# that gets the glyphs as UTF-8 text.
lpadmin -x lpt1 || fail "could not remove lpt1"
add_line_printer office
lpadmin -d office || fail "could not make office the default"
printf 'Caf\x82 \xb0\xb1\xb2 \xc9\xcd\xbb\r\n\x01 smile, \xe1eta\r\n' >"$work_dir/cp437"
printf 'Café ░▒▓ ╔═╗\n☺ smile, ßeta\n' >"$work_dir/utf8"
expect_print 0 "$work_dir/cp437" none
wait_for_jobs
expect_output office "$work_dir/utf8"

# The user's own default comes first, as lp takes it: that of
# ~/.cups/lpoptions, and LPDEST before it.
add_line_printer mine
mkdir -p "$HOME/.cups"
printf 'Dest office\nDefault mine media=a4\n' >"$HOME/.cups/lpoptions"
expect_print 0 "$work_dir/cp437" none
wait_for_jobs
expect_output mine "$work_dir/utf8"
rm -f "$out_dir/office"
LPDEST=office expect_print 0 "$work_dir/cp437" none
wait_for_jobs
expect_output office "$work_dir/utf8"
rm -f "$HOME/.cups/lpoptions"
lpadmin -x mine || fail "could not remove mine"

# No lpt1 and no default; no lpt2: the printer is not available.
lpadmin -x office || fail "could not remove office"
expect_print 0 "$work_dir/doc0" no_printer
lpadmin -x lpt2 || fail "could not remove lpt2"
expect_print 1 "$work_dir/doc1" no_printer

# A queue that does not accept jobs refuses them.
cupsreject lpt3 || fail "could not make lpt3 reject jobs"
expect_print 2 "$work_dir/doc2" job_refused
cupsaccept lpt3 || fail "could not make lpt3 accept jobs"
rm -f "$out_dir/lpt3"
expect_print 2 "$work_dir/doc2" none
wait_for_jobs
expect_output lpt3 "$work_dir/doc2"

# A stopped queue takes the job, and prints it once started again.
cupsdisable lpt3 || fail "could not stop lpt3"
rm -f "$out_dir/lpt3"
expect_print 2 "$work_dir/doc2" none
[ ! -e "$out_dir/lpt3" ] || fail "a stopped queue printed"
cupsenable lpt3 || fail "could not start lpt3"
wait_for_jobs
expect_output lpt3 "$work_dir/doc2"

# With the print service stopped, printing is not available at all.
stop_cupsd
for printer in 0 1 2; do expect_print "$printer" "$work_dir/doc$printer" no_print_service; done
echo "printing through a private cupsd: all checks passed"
