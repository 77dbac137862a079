# Turns `tmux capture-pane -p -e -N` output back into one plane per screen row:
#   mode=colour: two characters per cell, the cell's colours as a PC attribute
#                byte: CGA background digit, then foreground digit ("." for the
#                foreground of a blank cell, which a terminal may leave out);
#   mode=flags:  one hex digit per cell: 1 bold, 2 underline, 4 blink, 8 reverse.
# Colours arrive as SGR differences carried across lines, so the state is kept
# for the whole capture. Run with LC_ALL=C: the input is read byte by byte.
BEGIN {
  split("0 4 2 6 1 5 3 7", ansi, " ")   # ANSI index i (1-based i+1) -> CGA colour
  for (i = 0; i < 8; i++) cga[i] = ansi[i + 1] + 0
  split("000000 0000aa 00aa00 00aaaa aa0000 aa00aa aa5500 aaaaaa 555555 5555ff 55ff55 55ffff ff5555 ff55ff ffff55 ffffff", rgb, " ")
  for (i = 1; i <= 16; i++) rgbIndex[rgb[i]] = i - 1
  hex = "0123456789ABCDEF"
  reset()
}
function reset() { fg = 7; bg = 0; bold = 0; ul = 0; blink = 0; rev = 0 }
function hexOf(n) { return substr(hex, n + 1, 1) }
function rgbColour(r, g, b,   key) {
  key = sprintf("%02x%02x%02x", r, g, b)
  return (key in rgbIndex) ? rgbIndex[key] : -1
}
function sgr(params,   n, p, i, v) {
  n = split(params, p, ";")
  if (n == 0) { reset(); return }
  for (i = 1; i <= n; i++) {
    v = p[i] + 0
    if (p[i] == "" || v == 0) reset()
    else if (v == 1) bold = 1
    else if (v == 4) ul = 1
    else if (v == 5) blink = 1
    else if (v == 7) rev = 1
    else if (v == 22) bold = 0
    else if (v == 24) ul = 0
    else if (v == 25) blink = 0
    else if (v == 27) rev = 0
    else if (v >= 30 && v <= 37) fg = cga[v - 30]
    else if (v == 39) fg = 7
    else if (v >= 40 && v <= 47) bg = cga[v - 40]
    else if (v == 49) bg = 0
    else if (v >= 90 && v <= 97) fg = cga[v - 90] + 8
    else if (v >= 100 && v <= 107) bg = cga[v - 100] + 8
    else if ((v == 38 || v == 48) && p[i + 1] == "5") {
      c = p[i + 2] + 0
      c = c < 16 ? cga[c % 8] + (c >= 8 ? 8 : 0) : -1
      if (v == 38) fg = c; else bg = c
      i += 2
    } else if ((v == 38 || v == 48) && p[i + 1] == "2") {
      c = rgbColour(p[i + 2] + 0, p[i + 3] + 0, p[i + 4] + 0)
      if (v == 38) fg = c; else bg = c
      i += 4
    }
  }
}
function cell(blank,   f) {
  if (mode == "flags") {
    out = out hexOf(bold + 2 * ul + 4 * blink + 8 * rev)
  } else {
    f = blank ? "." : (fg < 0 ? "?" : hexOf(fg))
    out = out (bg < 0 ? "?" : hexOf(bg)) f
  }
}
{
  line = $0; out = ""; len = length(line); i = 1
  while (i <= len) {
    ch = substr(line, i, 1)
    if (ch == "\033") {
      # ESC [ params final
      j = i + 2
      while (j <= len && substr(line, j, 1) !~ /[@-~]/) j++
      if (substr(line, j, 1) == "m") sgr(substr(line, i + 2, j - i - 2))
      i = j + 1
      continue
    }
    if (ch >= "\200" && ch <= "\277") { i++; continue }  # inside a UTF-8 character
    cell(ch == " " || (ch == "\302" && substr(line, i + 1, 1) == "\240"))
    i++
  }
  print out
}
