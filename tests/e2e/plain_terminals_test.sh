#!/usr/bin/env bash
# Terminals with less: one without an alternate screen (linux) is left with
# no page in the reader's colours, the cursor at the top of a cleared screen
# for the shell; one that cannot hide its cursor (vt100) has it parked in the
# bottom right cell while the page hides it.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)

h_start linux 80 25 QUIRE_PUBLICATION="$book" TERM=linux
h_wait_text linux 'Sample Book' && h_settle linux
h_expect_eq "TERM=linux: no alternate screen" "$(th display-message -p -t linux '#{alternate_on}')" 0
th send-keys -t linux q
h_expect_eq "TERM=linux: Q ends with exit code 0" "$(h_wait_exit linux)" 0
h_capture linux
h_expect_eq "TERM=linux: the screen is left clear" "$(tr -d ' \n' <"$H_DIR/screen.txt")" ""
h_expect_eq "TERM=linux: the cursor at the top, for the shell's prompt" \
  "$(th display-message -p -t linux '#{cursor_x},#{cursor_y}')" "0,0"

h_start vt100 80 25 QUIRE_PUBLICATION="$book" TERM=vt100
h_wait_text vt100 'Sample Book' && h_settle vt100
h_expect_eq "TERM=vt100: the cursor parked in the bottom right cell" \
  "$(th display-message -p -t vt100 '#{cursor_x},#{cursor_y}')" "79,24"
h_keys vt100 Down Down
h_expect_eq "TERM=vt100: and there again after a scroll" \
  "$(th display-message -p -t vt100 '#{cursor_x},#{cursor_y}')" "79,24"
th send-keys -t vt100 q
h_expect_eq "TERM=vt100: Q ends with exit code 0" "$(h_wait_exit vt100)" 0

h_finish
