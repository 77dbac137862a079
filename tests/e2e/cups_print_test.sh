#!/usr/bin/env bash
# Printing through a real CUPS scheduler of the test's own (cups_server.sh).
# The printer channel's own tests
# run against it (every byte value, ready states, a queue that starts
# rejecting or goes away), then "P" in the bundled manual prints a section
# through a queue, and a queue that refuses jobs is a printer not ready.
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/cups_server.sh"
. "$(dirname "$0")/print_stream.sh"

cups_start || { echo "SKIP: cupsd is not installed (tools/deps.sh installs it)"; exit 0; }
for q in lpt off paused refusing flip gone; do cups_queue "$q"; done
cupsdisable off && cupsreject off && cupsdisable paused && cupsreject refusing ||
  { echo "FAIL: setting the queue states"; exit 1; }

# --- The printer channel's own tests --------------------------------------
test_host=$(dirname "$QUIRE_BIN")/test_host
out=$(QUIRE_TEST_CUPS_OUTPUT=$Q/out/lpt.bin "$test_host" --gtest_filter='CupsPrinterNeedsE2eScheduler.*' 2>&1)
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
cups_jobs_done || h_fail "the job completes" "$(lpstat -o)"
if cmp -s "$H_DIR/epson.prn" "$Q/out/lpt.bin"; then
  h_pass "the section's Epson stream arrived through the queue as one job"
else
  h_fail "the stream through the queue" "$(cmp "$H_DIR/epson.prn" "$Q/out/lpt.bin" 2>&1 | head -1)"
fi
th send-keys -t c q
h_expect_eq "the reader ends normally" "$(h_wait_exit c)" 0

# A queue that refuses jobs, one that does not exist, and no printer named
# with no default destination: not ready, nothing is asked, and the status
# row says which and why; so does standard error at the end, in full.
while IFS='|' read -r setting why; do
  h_start r 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER="$setting" CUPS_SERVER="$CUPS_SERVER" HOME="$HOME"
  h_wait_text r 'quire Manual' && h_settle r
  h_keys r c
  h_keys r p
  if h_wait_text r "Printer not ready: $why\.  Press any key\." 3000; then
    h_pass "QUIRE_PRINTER='$setting': printer not ready, and why"
  fi
  h_keys r x
  th send-keys -t r q
  h_wait_exit r >/dev/null
  h_expect_screen_matches "QUIRE_PRINTER='$setting': the reason on standard error" r \
    "^quire: printer not ready: $why\$"
  th kill-session -t r 2>/dev/null
done <<'CASES'
cups:refusing|cups:refusing: the queue accepts no jobs
cups:nosuch|cups:nosuch: no such queue
|the default printer: none is set
CASES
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
if h_wait_text f 'Printer not ready: .*not accepting jobs.*\.  Press any key\.'; then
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
cups_jobs_done
if cmp -s "$H_DIR/epson.prn" "$Q/out/lpt.bin"; then
  h_pass "unset, the default destination prints"
else
  h_fail "printing to the default destination" "$(cmp "$H_DIR/epson.prn" "$Q/out/lpt.bin" 2>&1 | head -1)"
fi
th send-keys -t d q
h_wait_exit d >/dev/null

h_finish
