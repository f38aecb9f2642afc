#!/bin/bash
# Runs the tests under wine (the program given), with a private print
# service where one can run here: its queue Office, the default destination,
# takes the spooler's jobs into a file, which the spooler's test reads.
binary=$1
fixture_name=wine-spooler
if [ "$(id -u)" -eq 0 ] && PATH=$PATH:/usr/sbin:/sbin command -v cupsd >/dev/null 2>&1; then
  . "$(dirname "$0")/../linux/cupsd_fixture.sh"
  start_cupsd
  add_line_printer Office
  lpadmin -d Office
  export SELFDOC_TEST_SPOOLER_OUT=$out_dir/Office
fi
"$binary"
