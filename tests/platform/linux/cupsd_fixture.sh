# A private print service for the printing tests: its own cupsd in a
# temporary directory, reached through its own domain socket, with the queues
# lpt1, lpt2 and lpt3 each writing its jobs into a file. Sourced by the test
# scripts; the caller sets `fixture_name` first.
#
# start_cupsd          starts cupsd and waits until it runs (CUPS_SERVER is
#                      exported to point at it)
# add_line_printer Q   adds queue Q whose jobs land in $out_dir/Q
# wait_for_jobs        waits until every job has been processed
# stop_cupsd           stops cupsd by its process id (also on every way out)
#
# A test that cannot run here exits with 77, which ctest shows as skipped.

SKIP=77
cupsd_pid=
work_dir=

skip() {
  echo "SKIPPED: $*" >&2
  exit "$SKIP"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

require_print_service() {
  [ "$(id -u)" -eq 0 ] || skip "these tests start a private cupsd, which needs root"
  local tool
  for tool in cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin
    command -v "$tool" >/dev/null 2>&1 ||
      skip "$tool is not installed (Debian packages cups-daemon and cups-client)"
  done
}

cleanup() {
  stop_cupsd
  [ -n "$work_dir" ] && rm -rf "$work_dir"
}

# Polls `condition` (a command) every tenth of a second for up to `seconds`.
poll() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

cupsd_runs() {
  lpstat -r 2>/dev/null | grep -q "scheduler is running"
}

no_jobs_pending() {
  [ -z "$(lpstat -o 2>/dev/null)" ]
}

start_cupsd() {
  require_print_service
  work_dir=$(mktemp -d "/tmp/selfdoc-${fixture_name}.XXXXXX")
  trap cleanup EXIT
  trap 'exit 1' INT TERM HUP
  # Filters run as the print service's own user, which must reach them and
  # find them owned by root and not writable by others.
  chmod 755 "$work_dir"
  mkdir -p "$work_dir"/{conf,spool,spool/tmp,cache,state,log,out}
  chmod 755 "$work_dir/conf"
  chmod 710 "$work_dir/spool"
  chmod 1770 "$work_dir/spool/tmp"
  out_dir=$work_dir/out
  socket=$work_dir/cups.sock

  cat >"$work_dir/conf/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
Browsing No
DefaultAuthType None
WebInterface No
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$work_dir/conf/cups-files.conf" <<CONF
FileDevice Yes
SystemGroup root
ServerRoot $work_dir/conf
RequestRoot $work_dir/spool
TempDir $work_dir/spool/tmp
CacheDir $work_dir/cache
StateDir $work_dir/state
ErrorLog $work_dir/log/error_log
AccessLog $work_dir/log/access_log
PageLog $work_dir/log/page_log
CONF

  # Copies the job to the output as it is.
  cat >"$work_dir/passthrough" <<'FILTER'
#!/bin/sh
if [ -n "$6" ]; then exec cat "$6"; else exec cat; fi
FILTER
  chmod 755 "$work_dir/passthrough"

  cat >"$work_dir/line-printer.ppd" <<PPD
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LINEPRN.PPD"
*Manufacturer: "Test"
*Product: "(Line Printer)"
*ModelName: "Line Printer"
*ShortNickName: "Line Printer"
*NickName: "Line Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 $work_dir/passthrough"
*cupsFilter: "text/plain 0 $work_dir/passthrough"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD

  export CUPS_SERVER=$socket
  export HOME=$work_dir
  unset LPDEST PRINTER
  cupsd -f -c "$work_dir/conf/cupsd.conf" -s "$work_dir/conf/cups-files.conf" \
    >"$work_dir/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  poll 30 cupsd_runs || {
    cat "$work_dir/log/cupsd.out" "$work_dir/log/error_log" >&2 2>/dev/null
    fail "the private cupsd did not start"
  }
}

add_line_printer() {
  local queue=$1
  lpadmin -p "$queue" -E -v "file://$out_dir/$queue" -P "$work_dir/line-printer.ppd" \
    -o printer-error-policy=abort-job 2>"$work_dir/log/lpadmin.out" ||
    { cat "$work_dir/log/lpadmin.out" >&2; fail "could not add the queue $queue"; }
}

wait_for_jobs() {
  poll 60 no_jobs_pending || { lpstat -o >&2; fail "jobs still pending after 60 seconds"; }
}

stop_cupsd() {
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
    cupsd_pid=
  fi
  return 0
}
