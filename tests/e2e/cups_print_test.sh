#!/usr/bin/env bash
# Printing through a real CUPS scheduler of the test's own: private
# configuration, spool and socket (nothing under /etc, no TCP port), raw queues
# whose pass-through filter writes to a file. The printer channel's own tests
# run against it (every byte value, ready states, a queue that starts
# rejecting or goes away), then "P" in the bundled manual prints a section
# through a queue, and a queue that refuses jobs is a printer not ready.
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/print_stream.sh"

if ! command -v cupsd >/dev/null 2>&1 || ! command -v lpadmin >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends cups-daemon cups-client >/dev/null 2>&1 ||
      { apt-get update -qq && apt-get install -y -qq --no-install-recommends cups-daemon cups-client >/dev/null; }
  fi
  command -v cupsd >/dev/null 2>&1 || { echo "SKIP: cupsd is not installed (tools/deps.sh installs it)"; exit 0; }
fi
PATH=$PATH:/usr/sbin
unset PRINTER LPDEST

# The filter runs as the scheduler's user "lp": its folders must be open to it.
Q=/tmp/quire-cups.$$
rm -rf "$Q"
mkdir -m 755 -p "$Q"
mkdir -p "$Q"/{etc/ppd,spool/tmp,cache,state,log,bin,out,home}
chmod 755 "$Q/out"
cat >"$Q/etc/cups-files.conf" <<CONF
ServerRoot $Q/etc
RequestRoot $Q/spool
TempDir $Q/spool/tmp
CacheDir $Q/cache
StateDir $Q/state
ErrorLog $Q/log/error_log
AccessLog $Q/log/access_log
PageLog $Q/log/page_log
Printcap $Q/state/printcap
SystemGroup root
FileDevice Yes
CONF
cat >"$Q/etc/cupsd.conf" <<CONF
Listen $Q/cups.sock
LogLevel info
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
printf '#!/bin/sh\nif [ $# -ge 6 ]; then exec cat -- "$6"; else exec cat; fi\n' >"$Q/bin/passthru"
chmod 755 "$Q/bin" "$Q/bin/passthru"
# A raw queue with a file device writes nothing: the PPD's one filter passes the bytes through.
cat >"$Q/raw-file.ppd" <<PPD
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QUIRERAW.PPD"
*Manufacturer: "quire"
*Product: "(quire raw pass-through)"
*ModelName: "quire raw pass-through"
*ShortNickName: "quire raw pass-through"
*NickName: "quire raw pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 $Q/bin/passthru"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD

export CUPS_SERVER=$Q/cups.sock HOME=$Q/home
cupsd -f -c "$Q/etc/cupsd.conf" -s "$Q/etc/cups-files.conf" >"$Q/log/stdout" 2>&1 &
CUPSD_PID=$!
stop_cupsd() {
  kill -TERM "$CUPSD_PID" 2>/dev/null
  wait "$CUPSD_PID" 2>/dev/null
  rm -rf "$Q"
  h_cleanup
}
trap stop_cupsd EXIT
start=$(h_now_ms)
until lpstat -r 2>/dev/null | grep -q 'is running'; do
  if ! kill -0 "$CUPSD_PID" 2>/dev/null || (($(h_now_ms) - start >= 10000)); then
    echo "FAIL: the scheduler did not start"
    cat "$Q"/log/* 2>/dev/null
    exit 1
  fi
  sleep 0.02
done

queue() {  # NAME: an enabled, accepting queue writing to $Q/out/NAME.bin
  : >"$Q/out/$1.bin"
  lpadmin -p "$1" -E -v "file://$Q/out/$1.bin" -P "$Q/raw-file.ppd" 2>/dev/null ||
    { echo "FAIL: lpadmin $1"; exit 1; }
}
for q in lpt off paused refusing flip gone; do queue "$q"; done
cupsdisable off && cupsreject off && cupsdisable paused && cupsreject refusing ||
  { echo "FAIL: setting the queue states"; exit 1; }

# --- The printer channel's own tests --------------------------------------
test_host=$(dirname "$QUIRE_BIN")/test_host
out=$(QUIRE_TEST_CUPS_OUTPUT=$Q/out/lpt.bin "$test_host" --gtest_filter='CupsPrinter.*' 2>&1)
code=$?
h_expect_eq "the printer channel's CUPS tests pass" "$code" 0
if echo "$out" | grep -q 'SKIPPED \]' || ! echo "$out" | grep -q 'PASSED .* 4 tests'; then
  h_fail "all four CUPS tests ran" "$(echo "$out" | tail -5)"
else
  h_pass "all four CUPS tests ran"
fi
[ "$code" -eq 0 ] || echo "$out" | sed 's/^/  | /'

# --- "P" in the manual through the queue ----------------------------------
book=$(dirname "$QUIRE_BIN")/quire-manual.qpub
section="Marking, printing, saving"
ps_section_stream "$QUIRE_SOURCE_DIR/books/manual.qsrc" "$section" E >"$H_DIR/epson.prn"

jobs_done() {  # until no job of the scheduler is left unfinished
  local start
  start=$(h_now_ms)
  while [ -n "$(lpstat -o 2>/dev/null)" ]; do
    (($(h_now_ms) - start >= 10000)) && return 1
    sleep 0.02
  done
}

h_start c 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER=cups:lpt CUPS_SERVER="$CUPS_SERVER" HOME="$HOME"
h_wait_text c 'quire Manual' && h_settle c
h_keys c c
for _ in 1 2 3 4 5; do h_keys c +; done
h_wait_text c "$section"
h_keys c p
h_wait_text c '<E>pson dot matrix compatible \? E'
h_keys c Enter
h_keys c s
h_wait_text c 'Printing page length: 66'
h_keys c Enter
h_keys c Enter
h_keys c Enter
h_capture c
h_expect_row_matches "the status row is back after printing" 25 '^ L: .*<Q>uit $'
jobs_done || h_fail "the job completes" "$(lpstat -o)"
if cmp -s "$H_DIR/epson.prn" "$Q/out/lpt.bin"; then
  h_pass "the section's Epson stream arrived through the queue as one job"
else
  h_fail "the stream through the queue" "$(cmp "$H_DIR/epson.prn" "$Q/out/lpt.bin" 2>&1 | head -1)"
fi
th send-keys -t c q
h_expect_eq "the reader ends normally" "$(h_wait_exit c)" 0

# A queue that refuses jobs, and no printer named with no default destination:
# not ready, and nothing is asked.
for setting in cups:refusing cups:nosuch ""; do
  h_start r 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER="$setting" CUPS_SERVER="$CUPS_SERVER" HOME="$HOME"
  h_wait_text r 'quire Manual' && h_settle r
  h_keys r c
  h_keys r p
  if h_wait_text r 'Printer not ready\.  Press any key\.' 3000; then
    h_pass "QUIRE_PRINTER='$setting': printer not ready"
  fi
  h_keys r x
  th send-keys -t r q
  h_wait_exit r >/dev/null
  th kill-session -t r 2>/dev/null
done

# A queue that starts rejecting jobs once the questions are answered: the
# printout fails, the reader says so and goes on.
h_start f 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER=cups:flip CUPS_SERVER="$CUPS_SERVER" HOME="$HOME"
h_wait_text f 'quire Manual' && h_settle f
h_keys f c
h_keys f p
h_wait_text f '<E>pson dot matrix compatible \? E'
h_keys f e
h_keys f w
h_keys f Enter
h_keys f Enter
h_wait_text f 'Use alternative line drawing characters'
cupsreject flip
h_keys f Enter
if h_wait_text f 'Printer not ready\.  Press any key\.'; then
  h_pass "a queue rejecting jobs during the printout: the message"
fi
h_keys f x
h_capture f
h_expect_row_matches "and the reader goes on" 25 '^ L: .*<Q>uit $'
th send-keys -t f q
h_expect_eq "that reader ends normally" "$(h_wait_exit f)" 0
cupsaccept flip

# With a default destination, no setting prints there.
lpadmin -d lpt
: >"$Q/out/lpt.bin"
h_start d 80 25 QUIRE_PUBLICATION="$book" CUPS_SERVER="$CUPS_SERVER" HOME="$HOME"
h_wait_text d 'quire Manual' && h_settle d
h_keys d c
for _ in 1 2 3 4 5; do h_keys d +; done
h_keys d p
h_wait_text d '<E>pson dot matrix compatible \? E'
h_keys d e
h_keys d s
h_keys d Enter
h_keys d Enter
h_keys d Enter
jobs_done
if cmp -s "$H_DIR/epson.prn" "$Q/out/lpt.bin"; then
  h_pass "unset, the default destination prints"
else
  h_fail "printing to the default destination" "$(cmp "$H_DIR/epson.prn" "$Q/out/lpt.bin" 2>&1 | head -1)"
fi
th send-keys -t d q
h_wait_exit d >/dev/null

h_finish
