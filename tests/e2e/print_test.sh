#!/usr/bin/env bash
# "P" in the bundled manual with QUIRE_PRINTER naming a file: the file is made
# only when a print command finds the printer ready, a section's Epson and
# Hewlett Packard streams arrive byte for byte, one printout after the other;
# a printer that is not ready rings and says so.
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/print_stream.sh"

book=$(dirname "$QUIRE_BIN")/quire-manual.qpub
source_file=$QUIRE_SOURCE_DIR/books/manual.qsrc
[ -s "$book" ] || { echo "FAIL: the bound manual $book is missing"; exit 1; }
section="Marking, printing, saving"
ps_section_stream "$source_file" "$section" E >"$H_DIR/epson.prn"
ps_section_stream "$source_file" "$section" H >"$H_DIR/hp.prn"
printer=$H_DIR/lpt.prn

# Past the section menu if there is one, then to the sixth section.
to_section() {
  h_keys "$1" c
  for _ in 1 2 3 4 5; do h_keys "$1" +; done
  h_wait_text "$1" "$section"
}

# print SESSION KIND: "P", the kind, the section, 66, no pause, plain lines.
print_section() {
  h_keys "$1" p
  h_wait_text "$1" '<H>ewlett Packard laser compatible or <E>pson dot matrix compatible \? E' || return
  h_keys "$1" "$2"
  h_keys "$1" s
  h_wait_text "$1" 'Printing page length: 66' || return
  h_keys "$1" Enter
  h_wait_text "$1" 'Pause after each page \? \(Y/N\) N' || return
  h_keys "$1" Enter
  h_wait_text "$1" 'Use alternative line drawing characters \? \(Y/N\) N' || return
  h_keys "$1" Enter
}

same_bytes() {  # WHAT WANT GOT
  if cmp -s "$2" "$3"; then h_pass "$1"; else h_fail "$1" "$(cmp "$2" "$3" 2>&1 | head -1)"; fi
}

h_start p 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER="$printer"
h_wait_text p 'quire Manual' && h_settle p
[ -e "$printer" ] && h_fail "starting the reader makes no printer file" || h_pass "starting the reader makes no printer file"
to_section p
print_section p e
h_capture p
h_expect_row_matches "the status row is back after printing" 25 '^ L: .*<Q>uit $'
same_bytes "the Epson stream of the section" "$H_DIR/epson.prn" "$printer"
print_section p h
cat "$H_DIR/epson.prn" "$H_DIR/hp.prn" >"$H_DIR/both.prn"
same_bytes "then the Hewlett Packard stream after it" "$H_DIR/both.prn" "$printer"
th send-keys -t p q
h_expect_eq "the reader ends normally" "$(h_wait_exit p)" 0

# A FIFO that nobody reads: not ready, without waiting for it.
mkfifo "$H_DIR/nobody.fifo"
h_start n 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER="$H_DIR/nobody.fifo"
h_wait_text n 'quire Manual' && h_settle n
h_keys n c
h_keys n p
if h_wait_text n 'Printer not ready: .*nobody\.fifo: nothing reads from it\.  Press any key\.'; then
  h_pass "a FIFO nobody reads: not ready, and why"
fi
h_keys n x
h_capture n
h_expect_row_matches "one key and the status row is back" 25 '^ L: .*<Q>uit $'
th send-keys -t n q
h_expect_eq "that reader ends normally" "$(h_wait_exit n)" 0
h_expect_screen_matches "the reason on standard error at the end, in full" n \
  "^quire: printer not ready: $H_DIR/nobody\.fifo: nothing reads from it\$"

h_finish
