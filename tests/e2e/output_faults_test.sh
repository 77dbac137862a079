#!/usr/bin/env bash
# Faults on output, end to end: a file system of its own that fills up while
# a section is sent to a file or printed to a file, a printer path that goes
# away, a printer pipe whose reader leaves in the middle of a printout, and a
# CUPS queue that stops or starts rejecting jobs during one. In each case the
# message the reader gives for it, the earlier bytes of an appended file
# intact, and the reader going on (one key, the status row back, Q ends it).
# (A full device and a file size limit are in send_to_file_test.sh, a queue
# that rejects before the first byte in cups_print_test.sh.)
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/cups_server.sh"

big=$(h_fixture big)
status='^ L: .*<Q>uit $'

# A full file system of the test's own: 64 KB of tmpfs.
FULL=$H_DIR/full
HAVE_FULL=false
mkdir -p "$FULL"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k,mode=755 quire-full "$FULL" 2>/dev/null; then
  HAVE_FULL=true
else
  echo "note: no tmpfs of our own here: the full file system cases are left out"
fi
release_full() { mountpoint -q "$FULL" 2>/dev/null && umount "$FULL"; }
HAVE_CUPS=false
if cups_start; then
  HAVE_CUPS=true
  trap 'release_full; stop_cupsd' EXIT
else
  echo "note: no CUPS scheduler here: the queue cases are left out"
  trap 'release_full; h_cleanup' EXIT
fi

start() {  # SESSION [VAR=value ...]
  local session=$1
  shift
  local cups=()
  $HAVE_CUPS && cups=(CUPS_SERVER="$CUPS_SERVER" HOME="$HOME")
  H_CWD=$H_DIR h_start "$session" 80 25 QUIRE_PUBLICATION="$big" "${cups[@]}" "$@"
  h_wait_text "$session" 'Big Book' && h_settle "$session"
}
# send SESSION NAME [ANSWER]: the whole book to NAME.
send() {
  h_keys "$1" t w
  th send-keys -t "$1" -l "$2"
  h_keys "$1" Enter
  [ -n "${3:-}" ] && h_keys "$1" "$3"
  return 0
}
# print SESSION RANGE [PAUSE]: Epson, the range, 66 lines, no alternative line characters.
print() {
  h_keys "$1" p
  h_wait_text "$1" '<E>pson dot matrix compatible \? E' || return
  h_keys "$1" e "$2"
  h_wait_text "$1" 'Printing page length: 66' || return
  h_keys "$1" Enter "${3:-n}"
  h_wait_text "$1" 'Use alternative line drawing characters' || return
  h_keys "$1" Enter
}
# message SESSION WHAT REGEX: the message is shown; one key and the status row is back.
message() {
  if h_wait_text "$1" "$3"; then h_pass "$2: the message"; fi
  h_keys "$1" x
  h_capture "$1"
  h_expect_row_matches "$2: one key and the status row is back" 25 "$status"
}
# goes_on SESSION WHAT [STATUS]: the reader still runs and Q ends it normally.
goes_on() {
  h_capture "$1"
  h_expect_row_matches "$2: the status row" 25 "${3:-$status}"
  th send-keys -t "$1" q
  h_expect_eq "$2: Q ends the reader normally" "$(h_wait_exit "$1")" 0
  th kill-session -t "$1" 2>/dev/null
}
# kept WHAT FILE EARLIER: FILE begins with the bytes of EARLIER.
kept() {
  if cmp -s -n "$(stat -c %s "$3")" "$3" "$2"; then h_pass "$1: the earlier bytes intact"; else
    h_fail "$1: the earlier bytes intact" "$(cmp "$3" "$2" 2>&1)"; fi
}
head -c 40000 /dev/zero | tr '\0' 'e' >"$H_DIR/earlier.bin"

# --- A full file system ---------------------------------------------------
if $HAVE_FULL; then
  # Appending a book of some 290 KB to 40 KB in 64 KB.
  cp "$H_DIR/earlier.bin" "$FULL/keep.txt"
  start a
  send a "$FULL/keep.txt" a
  message a "appending on a full file system" 'File write error\.  Press any key\.'
  kept "appending on a full file system" "$FULL/keep.txt" "$H_DIR/earlier.bin"
  h_expect_eq "the file grew until the file system was full" \
    "$(($(stat -c %s "$FULL/keep.txt") > 40000))" 1
  goes_on a "appending on a full file system"

  # A new file there: it keeps what fitted, and that is the start of the text.
  rm -f "$FULL/keep.txt"
  head -c 30000 /dev/zero >"$FULL/filler"
  start n
  send n "$FULL/new.txt"
  message n "a new file on a full file system" 'File write error\.  Press any key\.'
  size=$(stat -c %s "$FULL/new.txt")
  if ((size > 0)) && cmp -s -n "$size" "$FULL/new.txt" <({
    printf '\r\n\r\n'
    for ((i = 1; i <= 1200; i++)); do printf 'Line %d of the big book%208s.\r\n' "$i" ''; done
  }); then
    h_pass "a new file on a full file system: the $size bytes that fitted, from the start"
  else
    h_fail "a new file on a full file system: what fitted" "$size bytes: $(head -c 40 "$FULL/new.txt" | od -c | head -2)"
  fi
  goes_on n "a new file on a full file system"
  rm -f "$FULL/new.txt" "$FULL/filler"

  # The printer a file there, holding an earlier printout.
  cp "$H_DIR/earlier.bin" "$FULL/lpt.prn"
  start p QUIRE_PRINTER="$FULL/lpt.prn"
  print p w
  message p "printing to a file on a full file system" 'Printer not ready: .*lpt\.prn: No space left on device\.  Press any key\.'
  kept "printing to a file on a full file system" "$FULL/lpt.prn" "$H_DIR/earlier.bin"
  goes_on p "printing to a file on a full file system"
  rm -f "$FULL/lpt.prn"
fi

# --- The swap file (no EMS, so the reader is swapped out to a file) ---------
: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
mkdir -p "$H_DIR/bin" "$H_DIR/swap"
printf '#!/bin/sh\necho "the tool ran"\n' >"$H_DIR/bin/quick-tool"
chmod +x "$H_DIR/bin/quick-tool"
printf '@title Program Book\nLine one.\n[X:quick-tool]Run the tool\n' >"$H_DIR/programs.qsrc"
"$QUIRE_BIND_BIN" "$H_DIR/programs.qsrc" -o "$H_DIR/programs.qpub" >/dev/null ||
  { echo "FAIL: cannot bind the program book"; exit 1; }
# run_tool SESSION: X on the book's one program line.
run_tool() {
  h_wait_text "$1" 'Program Book' && h_settle "$1"
  h_keys "$1" x
}
swap_start() {  # SESSION SWAP-DIRECTORY
  H_CWD=$H_DIR h_start "$1" 80 25 QUIRE_PUBLICATION="$H_DIR/programs.qpub" \
    QUIRE_EMS_PAGES=0 QUIRE_SWAP_DIR="$2" PATH="$H_DIR/bin:$PATH"
}

# A swap directory with less room than the image: no swap file, the program runs all the same.
if $HAVE_FULL; then
  swap_start sf "$FULL"
  run_tool sf
  if h_wait_text sf 'Press any key to return to text viewer'; then
    h_expect_screen_matches "a full swap drive: the program runs without swapping" sf '^the tool ran *$'
  fi
  h_expect_eq "a full swap drive: no swap file" "$(ls -A "$FULL")" ""
  h_keys sf x
  goes_on sf "a full swap drive" '^ L: '
fi

# A swap file that cannot grow past 64 KB (the process's file size limit):
# the write fails part way, the partial file goes, the program is not run.
cat >"$H_DIR/limited.sh" <<'LIMIT'
#!/usr/bin/env bash
ulimit -f 64
exec "$REAL_QUIRE" "$@"
LIMIT
chmod +x "$H_DIR/limited.sh"
real_quire=$QUIRE_BIN
QUIRE_BIN=$H_DIR/limited.sh H_CWD=$H_DIR h_start sl 80 25 \
  QUIRE_PUBLICATION="$H_DIR/programs.qpub" QUIRE_EMS_PAGES=0 QUIRE_SWAP_DIR="$H_DIR/swap" \
  PATH="$H_DIR/bin:$PATH" REAL_QUIRE="$real_quire"
run_tool sl
if h_wait_text sl 'Cannot execute .*Press any key\.'; then h_pass "a swap file write that fails: the message"; fi
if th capture-pane -p -t sl | grep -q 'the tool ran'; then h_fail "a swap file write that fails: the program is not run"; else
  h_pass "a swap file write that fails: the program is not run"; fi
h_expect_eq "a swap file write that fails: the partial swap file is gone" "$(ls -A "$H_DIR/swap")" ""
h_keys sl x
goes_on sl "a swap file write that fails" '^ L: '

# --- A printer path that goes away -----------------------------------------
mkdir -p "$H_DIR/spool"
start v QUIRE_PRINTER="$H_DIR/spool/lpt.prn"
print v c
h_expect_eq "a printout of the screen reached the printer file" "$([ -s "$H_DIR/spool/lpt.prn" ] && echo yes)" yes
rm -rf "$H_DIR/spool"
h_keys v p
message v "the printer's directory removed" 'Printer not ready: .*lpt\.prn: No such file or directory\.  Press any key\.'
mkdir -p "$H_DIR/spool"
print v c
h_expect_eq "the directory back: the next printout makes the file anew" \
  "$([ -s "$H_DIR/spool/lpt.prn" ] && echo yes)" yes
goes_on v "a printer path that went away"

# --- A printer pipe whose reader leaves in the middle ----------------------
mkfifo "$H_DIR/lpt.fifo"
head -c 1000 "$H_DIR/lpt.fifo" >"$H_DIR/fifo.got" &
reader=$!
start f QUIRE_PRINTER="$H_DIR/lpt.fifo"
print f w
message f "the printer's reader left during the printout" 'Printer not ready: .*lpt\.fifo: its reader went away\.  Press any key\.'
wait "$reader"
h_expect_eq "the printer's reader had the first 1,000 bytes" "$(stat -c %s "$H_DIR/fifo.got")" 1000
h_keys f p
message f "then the next print command: not ready at once" 'Printer not ready: .*lpt\.fifo: nothing reads from it\.  Press any key\.'
goes_on f "a printer pipe whose reader left"

# --- A CUPS queue that stops or starts rejecting during a printout ---------
if $HAVE_CUPS; then
  for change in stop reject; do
    cups_queue "q$change"
    start "c$change" QUIRE_PRINTER="cups:q$change"
    # Pausing after each page: the job is open at the question between pages.
    h_keys "c$change" p e w
    h_wait_text "c$change" 'Printing page length: 66'
    h_keys "c$change" BSpace BSpace
    th send-keys -t "c$change" -l 13
    h_keys "c$change" Enter y Enter
    h_wait_text "c$change" 'Continue with next page \? \(Y/N\) Y'
    if [ $change = stop ]; then cupsdisable "q$change"; else cupsreject "q$change"; fi
    h_keys "c$change" n
    h_capture "c$change"
    h_expect_row_matches "a queue that was told to $change during the printout: no message" 25 "$status"
    h_keys "c$change" p
    why="the queue accepts no jobs"
    [ $change = stop ] && why="the queue is stopped"
    message "c$change" "after that, the next print command" \
      "Printer not ready: cups:q$change: $why\.  Press any key\."
    goes_on "c$change" "a queue told to $change"
    if [ $change = stop ]; then cupsenable "q$change"; fi
    cups_jobs_done || h_fail "the job of the queue told to $change finishes" "$(lpstat -o)"
    if [ "$(tail -c 1 "$Q/out/q$change.bin" | od -An -tx1 | tr -d ' ')" = 0c ]; then
      h_pass "the queue told to $change printed the whole printout, to its form feed"
    else
      h_fail "the printout on the queue told to $change" "$(od -c "$Q/out/q$change.bin" | tail -3)"
    fi
  done
fi

h_finish
