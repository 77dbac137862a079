# shellcheck shell=bash
# ps_section_stream SOURCE SECTION KIND: the bytes the printer must receive for
# one section of a publication source printed on pages of 66 lines, worked out
# from the source text: KIND E (Epson: the form length first, Esc codes) or H
# (Hewlett Packard). The margin is the source's @margin; {page} breaks the page
# unless it stands first on one; "-C-" lines are left out; the last page is
# filled to 66 lines. No box drawing or tabs are expected in the section.
ps_section_stream() {
  local source=$1 section=$2 kind=$3
  # Byte 2 stands for a zero byte, which awk cannot print everywhere.
  LC_ALL=C awk -v want="@section $section" -v kind="$kind" '
    function header(p,   k) { printf "%73d.\r\n", p; for (k = 0; k < 5; k++) printf "\r\n" }
    function newpage() { printf "\f"; page++; header(page); j = 0 }
    BEGIN {
      if (kind == "E") {
        code["b"] = "\033E"; code["/b"] = "\033F"; code["i"] = "\0334"; code["/i"] = "\0335"
        code["u"] = "\033-\001"; code["/u"] = "\033-\002"
        printf "\033C%c", 66
      } else {
        code["b"] = "\033(s5B"; code["/b"] = "\033(s0B"; code["i"] = "\033(s1S"; code["/i"] = "\033(s0S"
        code["u"] = "\033&dD"; code["/u"] = "\033&d@"
      }
      page = 1; j = 0; margin = ""
    }
    /^@margin / { margin = sprintf("%*s", $2, "") }
    $0 == want { inside = 1; header(1); next }
    inside && /^@section / { exit }
    inside && !/^-C-/ {
      if (j == 54) newpage()
      line = margin $0
      while (match(line, /\{\/?(b|i|u|page)\}/)) {
        printf "%s", substr(line, 1, RSTART - 1)
        tag = substr(line, RSTART + 1, RLENGTH - 2)
        if (tag == "page") { if (j > 0) newpage() } else printf "%s", code[tag]
        line = substr(line, RSTART + RLENGTH)
      }
      printf "%s\r\n", line
      j++
    }
    END { for (k = j + 1; k <= 60; k++) printf "\r\n" }
  ' "$source" | tr '\002' '\000'
}
