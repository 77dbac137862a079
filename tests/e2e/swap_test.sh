#!/usr/bin/env bash
# Swapping the reader out while a program runs, without EMS: a swap file
# readable by its owner only stands in the swap directory during the run and
# is gone after it, however the run ends. With EMS (the default) there is no
# swap file at all. A link in the swap file's place is never followed.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
mkdir -p "$H_DIR/bin" "$H_DIR/swap"
SWAP=$H_DIR/swap
PATH_WITH_TOOLS="$H_DIR/bin:$PATH"
printf '#!/bin/bash\nset -m\n"%s" "$@"\n' "$QUIRE_BIN" >"$H_DIR/job-shell"
chmod +x "$H_DIR/job-shell"

# The tool shows what the swap directory holds while it runs, then waits as told.
printf '#!/bin/sh\ncd "%s" && for f in * .*; do [ -f "$f" ] || [ -L "$f" ] && echo "swap: $(stat -c %%a "$f") $f"; done\necho "listed"\n[ "$1" = wait ] && exec sleep 30\nexit 0\n' \
  "$SWAP" >"$H_DIR/bin/swap-tool"
chmod +x "$H_DIR/bin/swap-tool"

book() {
  printf '@title Swap Book\nLine one of the book.\n%s\nLine three.\n' "$2" >"$H_DIR/$1.qsrc"
  "$QUIRE_BIND_BIN" "$H_DIR/$1.qsrc" -o "$H_DIR/$1.qpub" >/dev/null || exit 1
  echo "$H_DIR/$1.qpub"
}
run_book=$(book run '[X:SWAP-TOOL]List the swap directory')
wait_book=$(book wait '[X:SWAP-TOOL wait]List and wait')

swap_left() { ls -A "$SWAP"; }

# --- A normal run -------------------------------------------------------------
h_start n 80 25 QUIRE_PUBLICATION="$run_book" PATH="$PATH_WITH_TOOLS" QUIRE_EMS_PAGES=0 QUIRE_SWAP_DIR="$SWAP"
h_wait_text n 'Swap Book' && h_settle n
th send-keys -t n x
h_wait_text n 'Press any key to return' && h_settle n
h_expect_screen_matches "during the run the swap file is there, owner-only" n '^swap: 600 qzswap1\.\$\$\$ *$'
h_keys n a
h_expect_eq "after a normal run no swap file is left" "$(swap_left)" ""
h_keys n q
h_expect_eq "the reader ends as usual" "$(h_wait_exit n)" 0

# --- Ctrl-C in the child --------------------------------------------------------
QUIRE_BIN="$H_DIR/job-shell" h_start c 80 25 QUIRE_PUBLICATION="$wait_book" PATH="$PATH_WITH_TOOLS" \
  QUIRE_EMS_PAGES=0 QUIRE_SWAP_DIR="$SWAP"
h_wait_text c 'Swap Book' && h_settle c
th send-keys -t c x
h_wait_text c '^listed' && h_settle c
h_expect_screen_matches "the swap file during a run that is interrupted" c '^swap: 600 qzswap1\.\$\$\$ *$'
th send-keys -t c C-c
h_wait_text c 'Press any key to return' && h_settle c
h_expect_eq "after Ctrl-C in the child no swap file is left" "$(swap_left)" ""
h_keys c a
h_keys c q
h_expect_eq "the reader ends as usual after all" "$(h_wait_exit c)" 0

# --- SIGTERM to the reader during the run ----------------------------------------
h_start t 80 25 QUIRE_PUBLICATION="$wait_book" PATH="$PATH_WITH_TOOLS" QUIRE_EMS_PAGES=0 QUIRE_SWAP_DIR="$SWAP"
h_wait_text t 'Swap Book' && h_settle t
th send-keys -t t x
h_wait_text t '^listed' && h_settle t
kill -TERM "$(h_reader_pid t)"
h_expect_eq "SIGTERM during the run: exit code 255" "$(h_wait_exit t)" 255
h_expect_eq "SIGTERM during the run: no swap file is left" "$(swap_left)" ""
h_expect_eq "SIGTERM during the run: terminal given back" "$(h_modes t)" "0 1 0 0"
if h_line_modes_kept t; then h_pass "SIGTERM during the run: line modes as before"; else
  h_fail "SIGTERM during the run: line modes as before"
fi

# --- A link where the swap file would go ----------------------------------------
echo "not to be touched" >"$H_DIR/target"
ln -s "$H_DIR/target" "$SWAP/qzswap1.\$\$\$"
h_start l 80 25 QUIRE_PUBLICATION="$run_book" PATH="$PATH_WITH_TOOLS" QUIRE_EMS_PAGES=0 QUIRE_SWAP_DIR="$SWAP"
h_wait_text l 'Swap Book' && h_settle l
th send-keys -t l x
h_wait_text l 'Press any key to return' && h_settle l
h_expect_screen_matches "a fresh name taken: the next digit is used" l '^swap: 600 qzswap2\.\$\$\$ *$'
h_keys l a
h_keys l q
h_expect_eq "the reader ends as usual" "$(h_wait_exit l)" 0
h_expect_eq "the link's target is untouched" "$(cat "$H_DIR/target")" "not to be touched"
h_expect_eq "the link itself is left to its owner" "$(swap_left)" 'qzswap1.$$$'
rm -f "$SWAP/qzswap1.\$\$\$"

# --- EMS, the default ---------------------------------------------------------
h_start e 80 25 QUIRE_PUBLICATION="$run_book" PATH="$PATH_WITH_TOOLS" QUIRE_SWAP_DIR="$SWAP"
h_wait_text e 'Swap Book' && h_settle e
th send-keys -t e x
h_wait_text e 'Press any key to return' && h_settle e
h_capture e
h_expect_row "with EMS no swap file is made" 2 "listed"
h_keys e a
h_keys e q
h_expect_eq "the reader ends as usual" "$(h_wait_exit e)" 0

# --- A setting that is not a number of pages --------------------------------------
h_start bad 80 25 QUIRE_PUBLICATION="$run_book" QUIRE_EMS_PAGES=lots
h_expect_eq "a bad QUIRE_EMS_PAGES: exit code 1" "$(h_wait_exit bad)" 1
h_expect_screen_matches "a bad QUIRE_EMS_PAGES: the reason" bad \
  '^quire: QUIRE_EMS_PAGES "lots" is not a number of pages from 0 to 32767$'

h_finish
