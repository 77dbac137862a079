#!/usr/bin/env bash
# "T" with QUIRE_EXPORT=utf8 in the bundled manual: the section with the
# screen's drawing and the "»" and "«" marks sent to a file comes out as the
# source's own UTF-8 text, LF line ends, style runs as "<" and ">"; without
# the setting the same section is code page 437 with CR LF.
. "$(dirname "$0")/harness.sh"

book=$(dirname "$QUIRE_BIN")/quire-manual.qpub
source_file=$QUIRE_SOURCE_DIR/books/manual.qsrc
[ -s "$book" ] || { echo "FAIL: the bound manual $book is missing"; exit 1; }
work=$H_DIR/work
mkdir -p "$work"
cd "$work" || exit 1

# The section as the source has it: directives left out, a drawing's lines
# without their "|", the margin of 2, runs as "<" and ">", the page-break mark gone.
section="The screen"
awk -v want="@section $section" '
  $0 == want { inside = 1; next }
  inside && /^@section / { exit }
  inside && /^@/ { next }
  inside && !/^-C-/ {
    sub(/^\|/, "")
    gsub(/\{(b|i|u)\}/, "<"); gsub(/\{\/(b|i|u)\}/, ">"); gsub(/\{page\}/, "")
    printf "  %s\n", $0
  }' "$source_file" >"$H_DIR/section.txt"
{ printf '\n\n'; cat "$H_DIR/section.txt"; } >"$H_DIR/expected-utf8.txt"

send() {  # SESSION NAME [VAR=value]: the second section sent to NAME
  local session=$1 name=$2
  shift 2
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book" "$@"
  h_wait_text "$session" 'quire Manual' && h_settle "$session"
  h_keys "$session" c
  h_keys "$session" +
  h_wait_text "$session" "$section"
  h_keys "$session" t
  h_keys "$session" s
  th send-keys -t "$session" -l "$name"
  h_keys "$session" Enter
  h_wait_text "$session" '^ L: .*<Q>uit'
  th send-keys -t "$session" q
  h_wait_exit "$session" >/dev/null
}

send u section-utf8.txt QUIRE_EXPORT=utf8
if cmp -s "$H_DIR/expected-utf8.txt" "$work/section-utf8.txt"; then
  h_pass "utf8: the section's text as the source's UTF-8, LF line ends"
else
  h_fail "utf8: the section's text" "$(diff "$H_DIR/expected-utf8.txt" "$work/section-utf8.txt" | head -8)"
fi
for mark in '┌' '»' '«'; do
  if grep -q "$mark" "$work/section-utf8.txt"; then h_pass "utf8: $mark is there"; else h_fail "utf8: $mark is there"; fi
done

send c section-cp437.txt
if iconv -f CP437 -t UTF-8 "$work/section-cp437.txt" 2>/dev/null | tr -d '\r' | cmp -s - "$H_DIR/expected-utf8.txt" &&
  [ "$(grep -c $'\r$' "$work/section-cp437.txt")" = "$(wc -l <"$work/section-cp437.txt")" ]; then
  h_pass "unset: the same text in code page 437, every line ending CR LF"
else
  h_fail "unset: the same text in code page 437"
fi
h_finish
