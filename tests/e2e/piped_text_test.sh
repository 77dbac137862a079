#!/usr/bin/env bash
# Text piped to the reader: `man` with the reader as its pager (overstrike
# as bold and underline), `git log` with PAGER=quire and through a pipe
# (its colours as formatting), a text or Markdown on standard input with the
# keys read from the terminal, a text past what a book holds cut with a note
# on the status row and its writer let go, and every way out of a piped run
# giving the terminal back as it was found.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_PTY_BIN:?QUIRE_PTY_BIN must name the pseudo-terminal tool}"
export HOME=$H_DIR GIT_CONFIG_NOSYSTEM=1 MANWIDTH=80
unset GIT_PAGER MANPAGER PAGER LESS

# --- man, the reader as its pager ---------------------------------------------
if command -v man >/dev/null && command -v groff >/dev/null; then
  cat >"$H_DIR/piped.1" <<'EOF'
.TH PIPED 1 "January 2027" "quire 1" "Test Commands"
.SH NAME
piped \- a page for the reader
.SH SYNOPSIS
.B piped
.I file
.SH DESCRIPTION
A page that man formats for its pager.
EOF
  H_PROGRAM=man h_start man 80 25 MANPAGER="$QUIRE_BIN" -- -l "$H_DIR/piped.1"
  h_wait_text man 'a page for the reader' && h_settle man
  h_capture man
  h_expect_row_matches "man: the title is the page's name from its header line" 1 '^PIPED\(1\) +'
  h_expect_row_matches "man: its header line" 2 '^PIPED\(1\) +Test Commands +PIPED\(1\)'
  h_expect_row "man: the overstruck heading" 4 "NAME"
  h_expect_attr "man: overstrike is bold (the bold colour)" 4 1 4 0E
  h_expect_row "man: the synopsis" 8 "       piped file"
  h_expect_attr "man: the command name in bold" 8 8 12 0E
  h_expect_attr "man: the underlined argument in the underline colour" 8 14 17 0F
  th send-keys -t man q
  h_expect_given_back man "man: Q" 0
else
  echo "note: man or groff is missing here: the manual page rows are left out"
fi

# --- git log, with the reader as PAGER and through a pipe ------------------------
repo=$H_DIR/repo
git init -q "$repo"
for n in 1 2 3; do
  echo "$n" >"$repo/file"
  git -C "$repo" add file
  GIT_COMMITTER_DATE="2027-01-0${n}T12:00:00Z" git -C "$repo" -c user.name=Tester \
    -c user.email=tester@example.org commit -q --date "2027-01-0${n}T12:00:00Z" -m "Change number $n"
done
H_PROGRAM=git h_start git 80 25 PAGER="$QUIRE_BIN" -- -C "$repo" log
h_wait_text git 'Change number 1' && h_settle git
h_capture git
h_expect_row_matches "PAGER=quire git log: a text with no name of its own" 1 '^standard input +'
h_expect_row_matches "PAGER=quire git log: the newest commit first" 2 '^commit [0-9a-f]{40}'
h_expect_attr "PAGER=quire git log: git's colour for the commit line as bold" 2 1 6 0E
h_expect_screen_matches "PAGER=quire git log: every commit" git 'Change number 3'
th send-keys -t git q
h_expect_given_back git "PAGER=quire git log: Q" 0

H_PROGRAM=sh h_start gitpipe 80 25 -- -c 'git -C "$1" log --color=always -p | exec "$0"' "$QUIRE_BIN" "$repo"
h_wait_text gitpipe 'Change number 3' && h_settle gitpipe
h_capture gitpipe
h_expect_row_matches "git log -p | quire: the log" 2 '^commit [0-9a-f]{40}'
h_keys gitpipe End
h_capture gitpipe
h_expect_screen_matches "git log -p | quire: End shows the oldest change" gitpipe '^\+1 *$'
th send-keys -t gitpipe q
h_expect_given_back gitpipe "git log | quire: Q" 0

# --- standard input, the keys from the terminal -------------------------------------
for ((i = 1; i <= 60; i++)); do echo "Book line $i"; done >"$H_DIR/notes.txt"
H_STDIN=$H_DIR/notes.txt h_start file 80 25
h_wait_text file 'Book line 23' && h_settle file
h_keys file PageDown
h_capture file
h_expect_row "quire < FILE: PgDn from the terminal" 2 "Book line 23"
h_expect_row_matches "quire < FILE: the percentage once the text is bound" 25 '^ L:   45  75% '
th send-keys -t file q
h_expect_given_back file "quire < FILE: Q" 0

printf '# A Heading\n\nA paragraph of *Markdown* from standard input.\n' >"$H_DIR/notes.md"
H_STDIN=$H_DIR/notes.md h_start md 80 25 -- --from markdown -
h_wait_text md 'A paragraph of' && h_settle md
h_capture md
h_expect_row_matches "quire --from markdown -: titled by its heading" 1 '^A Heading +'
h_expect_row "quire --from markdown -: the paragraph" 5 "  A paragraph of Markdown from standard input."
th send-keys -t md q
h_expect_given_back md "quire --from markdown -: Q" 0

# A standard input that is a terminal, or that brings nothing.
h_expect_eq "quire - on a terminal: refused" "$(script -qec "$QUIRE_BIN -" /dev/null | tr -d '\r')" \
  "quire: standard input is a terminal: pipe a text to quire, or name a file"
H_STDIN=/dev/null h_start empty 80 25
h_expect_given_back empty "an empty standard input: nothing to show" 0 clean

# --- past what a book holds --------------------------------------------------------
H_PROGRAM=sh h_start cut 80 25 -- -c '(seq 1 5000000; echo $? >"$1") | exec "$0"' "$QUIRE_BIN" \
  "$H_DIR/seq.rc"
h_wait_text cut 'The text is cut: only its first 64 volumes are shown, the most a book holds\.' 20000
start=$(h_now_ms)
until [ -s "$H_DIR/seq.rc" ] || (($(h_now_ms) - start >= 10000)); do sleep 0.02; done
h_expect_eq "the cut text's writer is let go while the reader reads on" "$(cat "$H_DIR/seq.rc")" 141
h_keys cut Down
h_capture cut
h_expect_row_matches "the next key gives the status row back" 25 '^ L:   24   0% '
h_expect_row_matches "the book names its volumes" 1 '^standard input 1/64 '
h_keys cut End
h_capture cut
h_expect_row_matches "End: the note again" 25 'The text is cut'
last=$(h_row 24 | tr -d ' ')
if [[ $last =~ ^[0-9]+$ ]] && [ "$last" -gt 100000 ] && [ "$last" -lt 5000000 ]; then
  h_pass "End: the last line the book holds ($last)"
else h_fail "End: the last line the book holds" "row 24: $(h_row 24)"; fi
th send-keys -t cut q
h_expect_given_back cut "a cut text: Q" 0

# --- every way out of a piped run ----------------------------------------------------
# The text comes from a writer that keeps the pipe open, so that the reader
# still waits for more of it as it ends.
way_out() {
  local what=$1 code=$2 how=$3 session=way$4 writer pid
  rm -f "$H_DIR/fifo"
  mkfifo "$H_DIR/fifo"
  { cat "$H_DIR/notes.txt"; sleep 30; } >"$H_DIR/fifo" &
  writer=$!
  H_STDIN=$H_DIR/fifo h_start "$session" 80 25
  h_wait_text "$session" 'Book line 23' && h_settle "$session"
  pid=$(h_reader_pid "$session")
  case $how in
    quit-question)
      h_keys "$session" Escape
      th send-keys -t "$session" y
      ;;
    key:*) th send-keys -t "$session" "${how#key:}" ;;
    signal:*) kill -s "${how#signal:}" "$pid" ;;
  esac
  h_expect_given_back "$session" "$what" "$code"
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
}
way_out "piped, Q" 0 key:q 1
way_out "piped, Esc and Y" 0 quit-question 2
way_out "piped, Ctrl-C" 255 key:C-c 3
way_out "piped, SIGHUP" 255 signal:HUP 4
way_out "piped, SIGTERM" 255 signal:TERM 5
way_out "piped, SIGINT" 255 signal:INT 6

# The terminal goes away with no SIGHUP (the reader in a session of its own,
# its keys from the terminal by name), or with SIGHUP blocked: the end of the
# terminal's input ends the reader as SIGHUP does, without spinning.
for how in hangup blocked; do
  report=$(env TERM=tmux-256color QUIRE_PTY_STDIN="$H_DIR/notes.txt" "$QUIRE_PTY_BIN" "$how" |
    tr '\n' ' ')
  h_expect_eq "piped, the terminal gone ($how): exit code 255" "${report%% cpu*}" "exit 255"
  cpu=${report##*cpu }
  cpu=${cpu%% *}
  if [[ $cpu =~ ^[0-9]+$ ]] && [ "$cpu" -lt 2000 ]; then h_pass "piped, the terminal gone ($how): no spinning"; else
    h_fail "piped, the terminal gone ($how): no spinning" "report: $report"
  fi
done

h_finish
