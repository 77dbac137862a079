#!/usr/bin/env bash
# tools/uninstall.sh PREFIX [DESTDIR] (make uninstall): removes what make
# install put under DESTDIR/PREFIX, file by file, as cmake/installed-files
# lists it (the install tests hold the list to what an install writes), then
# the folders the install made (as it recorded them) and quire's own, each
# only when nothing else is left in it. Nothing is built for it.
set -euo pipefail
prefix=${1:?usage: tools/uninstall.sh PREFIX [DESTDIR]}
destdir=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
prefix=${prefix%/}
root=$destdir$prefix
record=$root/share/quire/installed-folders
folders=("$prefix/share/quire" "$prefix/share/quire/web" "$prefix/share/doc/quire")
if [ -f "$record" ]; then
  while IFS= read -r folder; do [ -n "$folder" ] && folders+=("$folder"); done <"$record"
fi
removed=0
while IFS= read -r file; do
  target=$root/$file
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "removed $target"
    removed=$((removed + 1))
  fi
done <"$here/../cmake/installed-files"
if [ "$removed" -eq 0 ] && [ ! -f "$record" ]; then
  echo "make uninstall: nothing of quire is installed under PREFIX=$prefix${destdir:+ in DESTDIR=$destdir}"
  exit 0
fi
rm -f -- "$record"
# The deepest first, so that a folder emptied by the one inside it goes too.
printf '%s\n' "${folders[@]}" | awk '{ print gsub("/", "/"), $0 }' | sort -rn -k1,1 | cut -d' ' -f2- |
  while IFS= read -r folder; do
    if [ -d "$destdir$folder" ] && rmdir -- "$destdir$folder" 2>/dev/null; then
      echo "removed $destdir$folder/"
    fi
  done
