#!/usr/bin/env bash
# "T" in the bundled manual: a section sent to a file, byte for byte; a device
# that is full and a file that may grow no further both give "File write
# error", keep what the file had, and the reader goes on.
. "$(dirname "$0")/harness.sh"

book=$(dirname "$QUIRE_BIN")/quire-manual.qpub
source_file=$QUIRE_SOURCE_DIR/books/manual.qsrc
[ -s "$book" ] || { echo "FAIL: the bound manual $book is missing"; exit 1; }
work=$H_DIR/work
mkdir -p "$work"
cd "$work" || exit 1

# The section as a file must hold it: two empty lines, then each text line of
# the source with the margin of 2, style runs as "<" and ">", the page-break
# mark gone and the screen-only lines left out, every line ending in CR LF.
section="Marking, printing, saving"
{
  printf '\r\n\r\n'
  awk -v want="@section $section" '
    $0 == want { inside = 1; next }
    inside && /^@section / { exit }
    inside && !/^-C-/ {
      gsub(/\{(b|i|u)\}/, "<"); gsub(/\{\/(b|i|u)\}/, ">"); gsub(/\{page\}/, "")
      printf "  %s\r\n", $0
    }' "$source_file"
} >"$H_DIR/expected.txt"

# Past the section menu if there is one ("C" closes it; without it "C" does
# nothing), then "+" five times to the sixth section.
to_section() {
  h_keys "$1" c
  for _ in 1 2 3 4 5; do h_keys "$1" +; done
  h_wait_text "$1" "$section"
}

# send SESSION RANGE NAME [ANSWER]: "T", the range letter, the name, Enter.
send() {
  h_keys "$1" t
  h_keys "$1" "$2"
  th send-keys -t "$1" -l "$3"
  h_keys "$1" Enter
  [ -n "${4:-}" ] && h_keys "$1" "$4"
  return 0
}

h_start t 80 25 QUIRE_PUBLICATION="$book"
h_wait_text t 'quire Manual' && h_settle t
to_section t
send t s "Section.txt"
h_capture t
h_expect_row_matches "the status row is back after sending" 25 '^ L: .*<Q>uit $'
if cmp -s "$H_DIR/expected.txt" "$work/Section.txt"; then
  h_pass "the section's bytes, named as typed"
else
  h_fail "the section's bytes" "$(cmp "$H_DIR/expected.txt" "$work/Section.txt" 2>&1)"
fi

# Appending to it: the question, Enter appends the same bytes after the old ones.
h_keys t t
h_keys t s
h_keys t Enter
h_wait_text t 'File already exists, <A>ppend or <O>verwrite \? \(or Esc\) A'
h_keys t Enter
cat "$H_DIR/expected.txt" "$H_DIR/expected.txt" >"$H_DIR/twice.txt"
if cmp -s "$H_DIR/twice.txt" "$work/Section.txt"; then
  h_pass "Enter at the question appends"
else
  h_fail "appending" "$(cmp "$H_DIR/twice.txt" "$work/Section.txt" 2>&1)"
fi

# Overwriting through a symbolic link: the file it names gets the section
# whole once the command is done, and the link stays.
mkdir -p "$work/real"
printf 'older' >"$work/real/target.txt"
ln -s real/target.txt "$work/link.txt"
send t s "link.txt" o
h_settle t
if cmp -s "$H_DIR/expected.txt" "$work/real/target.txt" && [ -L "$work/link.txt" ] &&
  [ "$(ls "$work/real")" = target.txt ]; then
  h_pass "overwriting through a link: the target is the section, the link stays"
else
  h_fail "overwriting through a link" "$(ls -l "$work" "$work/real"; head -c 80 "$work/real/target.txt")"
fi

# A full device: the message, a key, and the reader goes on.
send t s "/dev/full" o
h_wait_text t 'File write error\.  Press any key\.'
h_keys t x
h_capture t
h_expect_row_matches "after the message the status row is back" 25 '^ L: .*<Q>uit $'
th send-keys -t t q
h_expect_eq "the reader ends normally afterwards" "$(h_wait_exit t)" 0

# A file that may not grow past 4,096 bytes (the size limit of the process):
# appending to 3,000 bytes fails part way; the earlier bytes stay.
head -c 3000 /dev/zero | tr '\0' 'o' >"$work/keep.txt"
cp "$work/keep.txt" "$H_DIR/old.txt"
cat >"$H_DIR/limited.sh" <<'LIMIT'
#!/usr/bin/env bash
ulimit -f 4
exec "$REAL_QUIRE" "$@"
LIMIT
chmod +x "$H_DIR/limited.sh"
REAL_QUIRE=$QUIRE_BIN QUIRE_BIN=$H_DIR/limited.sh h_start l 80 25 QUIRE_PUBLICATION="$book" \
  REAL_QUIRE="$QUIRE_BIN"
h_wait_text l 'quire Manual' && h_settle l
to_section l
send l s "keep.txt" a
h_wait_text l 'File write error\.  Press any key\.'
h_keys l x
h_expect_eq "the file stopped at the limit" "$(stat -c %s "$work/keep.txt")" 4096
{ cat "$H_DIR/old.txt"; head -c 1096 "$H_DIR/expected.txt"; } >"$H_DIR/partial.txt"
if cmp -s "$H_DIR/partial.txt" "$work/keep.txt"; then
  h_pass "the earlier 3,000 bytes kept, then what fitted of the section"
else
  h_fail "the appended file" "$(cmp "$H_DIR/partial.txt" "$work/keep.txt" 2>&1)"
fi
th send-keys -t l q
h_expect_eq "that reader too ends normally" "$(h_wait_exit l)" 0

h_finish
