#!/usr/bin/env bash
# Keys from the real terminal reach the reader as the PC's keystrokes: each row
# sends keys and names the position indicator or the row they must lead to,
# under each TERM a user meets inside tmux.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)

# keys (tmux send-keys words; "hex:" + bytes for exact sequences) | row | regex
read -r -d '' KEYS <<'EOF'
End                 | 25 | ^ L:  120 100%
Home                | 25 | ^ L:   23  19%
Down                | 25 | ^ L:   24  20%
Up                  | 25 | ^ L:   23  19%
M-F9                | 25 | ^ L:   24  20%
M-F1                | 25 | ^ L:   23  19%
Space               | 25 | ^ L:   24  20%
Home                | 25 | ^ L:   23  19%
M-F10               | 25 | ^ L:   45  38%
M-F2                | 25 | ^ L:   23  19%
NPage               | 25 | ^ L:   45  38%
PPage               | 25 | ^ L:   23  19%
M-F8                | 25 | ^ L:  120 100%
C-F10               | 25 | ^ L:   23  19%
C-NPage             | 25 | ^ L:  120 100%
C-PPage             | 25 | ^ L:   23  19%
S-F3                | 25 | ^ L:  120 100%
Home                | 25 | ^ L:   23  19%
hex:1b 4f 46        | 25 | ^ L:  120 100%
hex:1b 4f 48        | 25 | ^ L:   23  19%
hex:1b 5b 46        | 25 | ^ L:  120 100%
hex:1b 5b 48        | 25 | ^ L:   23  19%
hex:1b 5b 38 7e     | 25 | ^ L:  120 100%
hex:1b 5b 37 7e     | 25 | ^ L:   23  19%
hex:f8 20 20 20     | 25 | ^ L:   26 +[0-9]+%
Home                | 25 | ^ L:   23  19%
hex:e9 20 20 20 20  | 25 | ^ L:   27 +[0-9]+%
Home                | 25 | ^ L:   23  19%
C-Right             | 2  | ^«ne *$
C-Left              | 2  | ^Chapter One
S-F1                | 2  | ^«ne *$
DC                  | 2  | ^Chapter One
Tab                 | 2  | ^«ne *$
BTab                | 2  | ^Chapter One
M-F6                | 2  | ^«apter One
M-F4                | 2  | ^Chapter One
Right               | 2  | ^«apter One
Left                | 2  | ^Chapter One
NPage NPage         | 25 | ^ L:   67  56%
s                   | 25 | ^ L:   67  56%
Home                | 25 | ^ L:   23  19%
C-s                 | 25 | ^ L:   67  56%
Escape              | 25 | ^  Quit\? \(Y/N\) Y  
n                   | 25 | ^ L:   67  56%
EOF

run_keys() {
  local term=$1 session=k${1%%-*} line keys row pattern
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book" TERM="$term"
  h_wait_text "$session" 'Sample Book' && h_settle "$session"
  while IFS='|' read -r keys row pattern; do
    keys=$(echo "$keys" | sed 's/ *$//')
    row=$(echo "$row" | tr -d ' ')
    pattern=$(echo "$pattern" | sed 's/^ //')
    if [[ $keys == hex:* ]]; then
      # shellcheck disable=SC2086
      th send-keys -t "$session" -H ${keys#hex:}
      h_settle "$session"
    else
      # shellcheck disable=SC2086
      h_keys "$session" $keys
    fi
    h_capture "$session"
    h_expect_row_matches "TERM=$term: $keys" "$row" "$pattern"
  done <<<"$KEYS"
  th send-keys -t "$session" q
  h_expect_eq "TERM=$term: q ends the reader" "$(h_wait_exit "$session")" 0
}

for term in tmux-256color screen-256color xterm-256color; do run_keys "$term"; done

# A lone Esc is an Esc at once, not after a second's wait for a sequence.
h_start esc 80 25 QUIRE_PUBLICATION="$book"
h_wait_text esc 'Sample Book' && h_settle esc
start=$(h_now_ms)
th send-keys -t esc Escape
h_wait_text esc 'Quit\? \(Y/N\) Y' 2000
took=$(($(h_now_ms) - start))
if ((took < 500)); then h_pass "Esc answered in ${took} ms"; else h_fail "Esc answered in ${took} ms" "want under 500 ms"; fi

# A terminal that sends 8-bit meta: Alt-C comes as the one byte E3h and steps
# the colour scheme (the bar colour 70h of scheme 0 becomes 4Fh). In a UTF-8
# locale it comes as U+00E3 (C3h A3h), as from screen or tmux inside a stock
# xterm; away from the prompts that is Alt-C too, and the next step is 40h.
h_start meta 80 25 QUIRE_PUBLICATION="$book"
h_wait_text meta 'Sample Book' && h_settle meta
th send-keys -t meta -H e3
h_settle meta
h_capture meta
h_expect_attr "8-bit meta Alt-C: the next colour scheme" 1 1 80 4F
th send-keys -t meta -H c3 a3
h_settle meta
h_capture meta
h_expect_attr "Alt-C as the character a tilde: the scheme after it" 1 1 80 40
h_expect_eq "Alt-C as a tilde rings no bell" "$(th display-message -p -t meta '#{window_bell_flag}')" 0

# In a Latin-1 locale the terminal's bytes are Latin-1: E9h is an e acute and
# E3h an a tilde, which away from the prompts are also Alt-I (nothing) and
# Alt-C; the blanks after them scroll.
mkdir -p "$H_DIR/locales"
if localedef -i en_US -f ISO-8859-1 "$H_DIR/locales/en_US.ISO-8859-1" >/dev/null 2>&1; then
  h_start latin1 80 25 QUIRE_PUBLICATION="$book" LOCPATH="$H_DIR/locales" LANG=en_US.ISO-8859-1 \
    LC_ALL=en_US.ISO-8859-1
  h_wait_text latin1 'Sample Book' && h_settle latin1
  th send-keys -t latin1 -H e3 e9 20 20 20 20
  h_settle latin1
  h_capture latin1
  h_expect_row_matches "Latin-1: e acute and blanks" 25 '^ L:   27 +[0-9]+%'
  h_expect_attr "Latin-1: a tilde is Alt-C where no text is typed" 1 1 80 4F
else
  echo "SKIP: localedef cannot build a Latin-1 locale here"
fi

h_finish
