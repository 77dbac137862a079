#!/usr/bin/env bash
# The reader in a real xterm under Xvfb, tried as a person tries it: keys
# typed into the window with xdotool, and what the reader did read back from
# a screenshot's pixels and from the place it remembers. A stock xterm on a
# white background, under Debian's TERM=xterm and under xterm-256color:
#  - the page is the PC's picture, light grey on black, not the window's own
#    black on white;
#  - Alt-C (sent by xterm as a character with the eighth bit unless Meta
#    sends Esc) steps to the next colour scheme;
#  - the mouse wheel scrolls the text (xterm's alternate scroll);
#  - afterwards xterm's own setting is back: Alt-C in the shell is the
#    character with the eighth bit again.
# Skipped with a note where Xvfb, xterm or xdotool is missing or no X server starts.
. "$(dirname "$0")/harness.sh"

for tool in Xvfb xterm xdotool xwd; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (tools/deps.sh installs it)"
    exit 0
  fi
done

X_DIR=$H_DIR
XVFB_PID=
XTERM_PID=
x_cleanup() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null
  h_cleanup
}
trap x_cleanup EXIT

# A private X server on the first free display it finds.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$X_DIR/display" 2>"$X_DIR/xvfb.log" &
XVFB_PID=$!
start=$(h_now_ms)
until [ -s "$X_DIR/display" ]; do
  if ! kill -0 "$XVFB_PID" 2>/dev/null || (($(h_now_ms) - start >= 10000)); then
    echo "SKIP: no X server could start here:"
    sed 's/^/  | /' "$X_DIR/xvfb.log"
    exit 0
  fi
  sleep 0.02
done
export DISPLAY=:$(head -n1 "$X_DIR/display")
unset XTERM_VERSION COLORTERM QUIRE_COLOURS
book=$(h_fixture small)

# What the window runs: the reader, its exit code, then two bytes typed into
# the shell's terminal afterwards, raw.
cat >"$X_DIR/run.sh" <<'EOF'
"$QUIRE_BIN"
echo $? >"$X_DIR/$NAME.rc"
stty raw -echo
dd bs=1 count=2 of="$X_DIR/$NAME.after" 2>/dev/null
EOF

# pixel FILE X Y: "R G B" of the window's pixel X, Y (inside its border) in an xwd screenshot.
pixel() {
  local file=$1 x=$2 y=$3 header offset bytes
  # header size, ..., bits per pixel (11), bytes per line (12), colours (19), border (24)
  read -r -a header <<<"$(od -An -tu4 --endian=big -N 100 "$file" | tr -s ' \n' '  ')"
  offset=$((header[0] + header[19] * 12 + (y + header[24]) * header[12] + (x + header[24]) * header[11] / 8))
  read -r -a bytes <<<"$(od -An -tu1 -j "$offset" -N 3 "$file")"
  echo "${bytes[2]} ${bytes[1]} ${bytes[0]}"  # stored blue, green, red
}

# until_pixel WHAT TEST [timeout-ms]: screenshots of the window until the
# colour of the sample cell passes TEST (a function of R G B).
until_pixel() {
  local what=$1 test=$2 timeout=${3:-10000} start colour
  start=$(h_now_ms)
  while :; do
    if xwd -id "$window" -silent >"$X_DIR/shot.xwd" 2>/dev/null; then
      colour=$(pixel "$X_DIR/shot.xwd" "$sampleX" "$sampleY")
      # shellcheck disable=SC2086
      if $test $colour; then
        h_pass "$what ($colour)"
        return 0
      fi
    fi
    if (($(h_now_ms) - start >= timeout)); then
      h_fail "$what" "the cell shows $colour"
      return 1
    fi
    sleep 0.05
  done
}
dark() { (($1 < 60 && $2 < 60 && $3 < 60)); }
blue() { (($1 < 80 && $2 < 80 && $3 > 150)); }

# until_file FILE [timeout-ms]
until_file() {
  local start
  start=$(h_now_ms)
  until [ -s "$1" ]; do
    (($(h_now_ms) - start >= ${2:-10000})) && return 1
    sleep 0.02
  done
}

for term in xterm xterm-256color; do
  name=${term//-/_}
  state=$X_DIR/state-$name
  env QUIRE_BIN="$QUIRE_BIN" X_DIR="$X_DIR" NAME="$name" QUIRE_PUBLICATION="$book" \
    QUIRE_REMEMBER=1 XDG_STATE_HOME="$state" \
    xterm -tn "$term" -geometry 80x25+0+0 -bg white -fg black -e sh "$X_DIR/run.sh" &
  XTERM_PID=$!
  window=
  start=$(h_now_ms)
  while [ -z "$window" ]; do
    window=$(xdotool search --pid "$XTERM_PID" 2>/dev/null | head -n1)
    if [ -z "$window" ] && (($(h_now_ms) - start >= 10000)); then
      h_fail "TERM=$term: the xterm window appears"
      break
    fi
    [ -z "$window" ] && sleep 0.05
  done
  [ -z "$window" ] && continue
  # Keys go to the window with the input focus, the wheel to the one under the pointer.
  start=$(h_now_ms)
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; do
    xdotool windowfocus "$window" 2>/dev/null
    (($(h_now_ms) - start >= 5000)) && break
    sleep 0.05
  done
  read -r width height <<<"$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
  cellWidth=$(((width - 4) / 80))
  cellHeight=$(((height - 4) / 25))
  # A blank cell in the text window: row 5, column 71 ("Line 4 of the sample book." and blanks).
  sampleX=$((2 + 70 * cellWidth + cellWidth / 2))
  sampleY=$((2 + 4 * cellHeight + cellHeight / 2))
  xdotool mousemove --window "$window" "$sampleX" "$sampleY"

  until_pixel "TERM=$term on a white window: the page is black behind its text" dark
  xdotool key alt+c
  until_pixel "TERM=$term: Alt-C steps to the next scheme (the book's own: on blue)" blue 5000
  xdotool click --repeat 3 --delay 50 5
  # Where the wheel took the text, the place the reader remembers at its end tells.
  xdotool key q
  if until_file "$X_DIR/$name.rc"; then
    if [ "$(cat "$X_DIR/$name.rc")" = 0 ]; then h_pass "TERM=$term: Q ends the reader"; else
      h_fail "TERM=$term: Q ends the reader" "exit code $(cat "$X_DIR/$name.rc")"
    fi
  else
    h_fail "TERM=$term: Q ends the reader" "it is still running"
  fi
  top=$(sed -n 's/^top \([0-9]*\).*/\1/p' "$state"/quire/*.place 2>/dev/null)
  if [ -n "$top" ] && [ "$top" -gt 1 ]; then h_pass "TERM=$term: the wheel scrolled the text (top line $top)"; else
    h_fail "TERM=$term: the wheel scrolled the text" "remembered: $(cat "$state"/quire/*.place 2>/dev/null)"
  fi
  # The shell's terminal again: Alt-C is what a stock xterm sends for it.
  xdotool key alt+c
  if until_file "$X_DIR/$name.after" 5000 && [ "$(od -An -tx1 "$X_DIR/$name.after" | tr -d ' ')" = c3a3 ]; then
    h_pass "TERM=$term: afterwards xterm sends Alt-C as its own setting says"
  else
    h_fail "TERM=$term: afterwards xterm sends Alt-C as its own setting says" \
      "got: $(od -An -tx1 "$X_DIR/$name.after" 2>/dev/null)"
  fi
  kill "$XTERM_PID" 2>/dev/null
  wait "$XTERM_PID" 2>/dev/null
  XTERM_PID=
done

h_finish
