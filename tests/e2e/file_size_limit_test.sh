#!/usr/bin/env bash
# Every way out under a file size limit (ulimit -f), which sends SIGXFSZ when
# a write goes past it: the signal ends nothing, the write fails and takes its
# normal path, and no half file or temporary file is left. (Sending to a file
# and the swap file under a limit are in send_to_file_test.sh and
# output_faults_test.sh; a full file system for the binder is here too.)
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
book=$(h_fixture small)
state=$H_DIR/state
work=$H_DIR/work
mkdir -p "$work"

# The reader under a limit of LIMIT blocks of 1,024 bytes.
cat >"$H_DIR/limited.sh" <<'LIMIT'
#!/usr/bin/env bash
ulimit -f "$LIMIT"
exec "$REAL_QUIRE" "$@"
LIMIT
chmod +x "$H_DIR/limited.sh"
real_quire=$QUIRE_BIN

# --- The reader -------------------------------------------------------------
# LIMIT WHAT: the remembered place is written at the end where it fits and
# given up where it does not; either way the reader ends normally.
while read -r limit what; do
  session=r$limit
  rm -rf "$state"
  QUIRE_BIN=$H_DIR/limited.sh H_CWD=$work h_start "$session" 80 25 QUIRE_PUBLICATION="$book" \
    QUIRE_REMEMBER=1 XDG_STATE_HOME="$state" REAL_QUIRE="$real_quire" LIMIT="$limit"
  h_wait_text "$session" 'Sample Book' && h_settle "$session"
  h_keys "$session" NPage
  th send-keys -t "$session" q
  h_expect_eq "a limit of $limit KB: the reader ends normally" "$(h_wait_exit "$session")" 0
  places=$(find "$state" -name '*.place' -size +0 2>/dev/null | wc -l)
  leftovers=$(find "$state" -type f ! -name '*.place' 2>/dev/null | wc -l)
  h_expect_eq "a limit of $limit KB: the remembered place $what" "$places $leftovers" \
    "$([ "$what" = written ] && echo 1 || echo 0) 0"
done <<'CASES'
0 given_up
4 written
CASES

# --- The binder -------------------------------------------------------------
printf '@title Limited\n@section One\nA line.\n' >"$work/book.qsrc"
"$QUIRE_BIND_BIN" "$work/book.qsrc" -o "$work/earlier" --reader "$QUIRE_BIN" >/dev/null ||
  { echo "FAIL: cannot bind the book"; exit 1; }
cp "$work/earlier" "$H_DIR/earlier.copy"

# A book of a megabyte or more under a limit of 64 KB: the reason, nothing left, the
# earlier book kept.
out=$(cd "$work" && ulimit -f 64 && "$QUIRE_BIND_BIN" book.qsrc -o earlier --reader "$QUIRE_BIN" 2>&1)
code=$?
h_expect_eq "the binder under a limit: exit code 1" "$code" 1
h_expect_eq "the binder under a limit: the reason" "$out" \
  "quire-bind: cannot write earlier: File too large"
h_expect_eq "the binder under a limit: no temporary file" "$(ls "$work")" "book.qsrc
earlier"
if cmp -s "$work/earlier" "$H_DIR/earlier.copy"; then
  h_pass "the binder under a limit: the earlier book kept"
else
  h_fail "the binder under a limit: the earlier book kept"
fi

# A full file system of the test's own: the system's reason, nothing left.
FULL=$H_DIR/full
mkdir -p "$FULL"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k,mode=755 quire-full "$FULL" 2>/dev/null; then
  trap 'umount "$FULL" 2>/dev/null; h_cleanup' EXIT
  out=$("$QUIRE_BIND_BIN" "$work/book.qsrc" -o "$FULL/book" --reader "$QUIRE_BIN" 2>&1)
  code=$?
  h_expect_eq "the binder on a full file system: exit code 1" "$code" 1
  h_expect_eq "the binder on a full file system: the reason" "$out" \
    "quire-bind: cannot write $FULL/book: No space left on device"
  h_expect_eq "the binder on a full file system: nothing left" "$(ls -A "$FULL")" ""
else
  echo "note: no tmpfs of our own here: the full file system case is left out"
fi

h_finish
