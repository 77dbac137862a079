#!/usr/bin/env bash
# A terminal that goes away or stops reading never keeps the reader alive:
# the end of its input or a hangup ends the reader as SIGHUP does (exit code
# 255, through the exit procedures) even where no SIGHUP comes, without
# spinning; and INT, TERM and HUP end it at once while the terminal reads
# none of its output.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_PTY_BIN:?QUIRE_PTY_BIN must name the pseudo-terminal tool}"
book=$(h_fixture big)
swap=$H_DIR/swap
mkdir -p "$swap"

# run HOW SIGNAL...: the tool's report, one line.
run() {
  env TERM=tmux-256color QUIRE_PUBLICATION="$book" QUIRE_SWAP_DIR="$swap" "$QUIRE_PTY_BIN" "$@" |
    tr '\n' ' '
}

# The reader's processor time in a run that ends: well under a second, not
# the seconds a reader spinning on a dead terminal would use.
expect_ended() {
  local what=$1 report=$2 cpu
  h_expect_eq "$what: ends with exit code 255" "${report%% cpu*}" "exit 255"
  cpu=${report##*cpu }
  cpu=${cpu%% *}
  if [[ $cpu =~ ^[0-9]+$ ]] && [ "$cpu" -lt 2000 ]; then h_pass "$what: no spinning (${cpu} ms)"; else
    h_fail "$what: no spinning" "report: $report"
  fi
}

expect_ended "terminal gone, no SIGHUP (own session)" "$(run hangup)"
expect_ended "terminal gone, SIGHUP blocked" "$(run blocked)"
h_expect_eq "nothing is left in the swap directory" "$(ls -A "$swap")" ""

# A terminal that reads none of the output: one signal of each kind is enough.
for signal in TERM INT HUP; do
  expect_ended "SIG$signal while the terminal reads nothing" "$(run stuck "$(kill -l "$signal")")"
done

# In the C locale a terminal that does not show that it is UTF-8 (it answers
# no question) gets ASCII and its line-drawing set only; one that does (tmux:
# display_test.sh) gets UTF-8.
h_expect_eq "C locale, a terminal that answers nothing: ASCII only" \
  "$(LC_ALL=C LANG= run mute | cut -d' ' -f1-2)" "eight-bit 0"
report=$(LC_ALL=C.UTF-8 run mute)
if [[ $report =~ ^eight-bit\ [1-9] ]]; then h_pass "a UTF-8 locale: UTF-8 glyphs"; else
  h_fail "a UTF-8 locale: UTF-8 glyphs" "report: $report"
fi

h_finish
