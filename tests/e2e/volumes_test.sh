#!/usr/bin/env bash
# A Markdown source too big for one image: bound into one standalone book of
# volumes, which the plain reader reads when it is named, which reads them
# from its own executable when it is run, and which the plain reader also
# binds in memory from the source; End goes to the last volume.
. "$(dirname "$0")/harness.sh"
: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the built binder}"

# Three chapters of about 50,000 bytes, each a paragraph of letters no phrase shortens.
src=$H_DIR/big.md
{
  printf -- '---\ntitle: Big\n---\n'
  for chapter in 1 2 3; do
    printf '# Chapter %s\n\n' "$chapter"
    awk -v c="$chapter" 'BEGIN { for (i = 1; i <= 650; i++) printf "zq%s xk%04d %s\n\n", c, i, "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv" }'
  done
} >"$src"
book=$H_DIR/big
out=$("$QUIRE_BIND_BIN" "$src" -o "$book" --reader "$QUIRE_BIN")
case $out in "$book: 3 volumes: "*) h_pass "the binder makes one book of three volumes" ;;
*) h_fail "the binder makes one book of three volumes" "$out" ;; esac

read_book() {
  local what=$1
  shift
  h_start "$what" 80 25 "$@"
  h_wait_text "$what" '3 sections in 3 volumes' && h_settle "$what"
  h_keys "$what" Enter
  h_capture "$what"
  h_expect_row_matches "$what: the first volume" 1 '^Big 1/3 +'
  h_keys "$what" End
  h_capture "$what"
  h_expect_row_matches "$what: End shows the last volume" 1 '^Big 3/3 +.*Chapter 3'
  h_expect_row_matches "$what: its last line" 24 '^ *zq3 xk0650 v+ *$'
  h_expect_row_matches "$what: of the whole book" 25 '^ L: +[0-9]+ 100% '
  h_keys "$what" Home
  h_capture "$what"
  h_expect_row_matches "$what: Home the first" 1 '^Big 1/3 +'
  th send-keys -t "$what" q
  h_expect_eq "$what: Q ends it" "$(h_wait_exit "$what")" 0
}

read_book named -- "$book"
# The book itself is the program: the session runs it in place of the plain reader.
QUIRE_BIN=$book read_book standalone
read_book inmemory -- "$src"

h_finish
