#!/usr/bin/env bash
# The printer on every way out: a printer that is a terminal gets back the
# modes it had, however the reader ends; a print server that takes the
# connection and never answers holds the reader up a few seconds at most,
# and not at all once a signal asks it to end.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_SILENT_BIN:?QUIRE_SILENT_BIN must name the silent print server}"
book=$(h_fixture big)

# print SESSION: the screen to the printer, Epson, 66 lines, no pauses.
print() {
  h_keys "$1" p
  h_wait_text "$1" '<E>pson dot matrix compatible \? E' || return
  h_keys "$1" e c
  h_wait_text "$1" 'Printing page length: 66' || return
  h_keys "$1" Enter n
  h_wait_text "$1" 'Use alternative line drawing characters' || return
  h_keys "$1" Enter
}

# --- A printer that is a terminal --------------------------------------------
# The terminal of a pane of its own stands for a serial printer.
th new-session -d -s lp -x 80 -y 25 -- sleep 86400
tty=$(th display-message -p -t lp '#{pane_tty}')
before=$(stty -g <"$tty")
while read -r how code; do
  session=t$how
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER="$tty"
  h_wait_text "$session" 'Big Book' && h_settle "$session"
  print "$session"
  h_wait_text "$session" '^ L: .*<Q>uit'
  h_expect_eq "$how: the printer was in raw mode while the reader ran" \
    "$(stty -a <"$tty" | grep -o -w -e -icanon -e -opost | sort | tr '\n' ' ')" "-icanon -opost "
  case $how in
    q) th send-keys -t "$session" q ;;
    ctrl-c) th send-keys -t "$session" C-c ;;
    *) kill -s "$how" "$(h_reader_pid "$session")" ;;
  esac
  h_expect_eq "$how: exit code $code" "$(h_wait_exit "$session")" "$code"
  h_expect_eq "$how: the printer has the modes it had" "$(stty -g <"$tty")" "$before"
done <<'WAYS'
q 0
ctrl-c 255
TERM 255
HUP 255
INT 255
SEGV 139
WAYS

# --- A print server that never answers ----------------------------------------
"$QUIRE_SILENT_BIN" "$H_DIR/silent.sock" >"$H_DIR/silent.out" 2>&1 &
silent=$!
trap 'kill $silent 2>/dev/null; h_cleanup' EXIT
for _ in $(seq 500); do grep -q listening "$H_DIR/silent.out" && break; sleep 0.01; done
start_silent() {
  h_start "$1" 80 25 QUIRE_PUBLICATION="$book" QUIRE_PRINTER=cups:office \
    CUPS_SERVER="$H_DIR/silent.sock" HOME="$H_DIR"
  h_wait_text "$1" 'Big Book' && h_settle "$1"
}
# Given up after a few seconds: not ready, and why.
start_silent s
h_keys s p
if h_wait_text s 'Printer not ready: .*does not answer\.  Press any key\.' 8000; then
  h_pass "a print server that never answers: not ready within a few seconds, and why"
fi
h_keys s x
th send-keys -t s q
h_expect_eq "then Q ends the reader normally" "$(h_wait_exit s)" 0
h_expect_screen_matches "the reason in full on standard error" s \
  "^quire: printer not ready: cups:office: the print server $H_DIR/silent\\.sock does not answer\$"
# A signal while it waits is acted on at once.
for signal in TERM HUP INT; do
  start_silent "w$signal"
  h_keys "w$signal" p
  kill -s "$signal" "$(h_reader_pid "w$signal")"
  h_expect_eq "SIG$signal while the print server does not answer: the reader ends at once" \
    "$(h_wait_exit "w$signal" 2000)" 255
done

h_finish
