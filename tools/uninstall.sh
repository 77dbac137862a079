#!/usr/bin/env bash
# tools/uninstall.sh BUILD PREFIX [DESTDIR]: removes what `cmake --install BUILD
# --prefix PREFIX` puts under DESTDIR, file by file. The list comes from an
# install into a scratch directory, so it is exactly what an install of this
# build would have written, whatever else lives in the same directories.
set -euo pipefail
build=${1:?usage: tools/uninstall.sh BUILD PREFIX [DESTDIR]}
prefix=${2:?usage: tools/uninstall.sh BUILD PREFIX [DESTDIR]}
destdir=${3:-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$stage"
find . \( -type f -o -type l \) -print | sort | while IFS= read -r file; do
  target=$destdir${file#.}
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "removed $target"
  fi
done
# Only the directories that are quire's own (and those inside them) go, and only
# when nothing else is left in them.
find . -depth -type d \( -name quire -o -path '*/quire/*' \) -print | while IFS= read -r dir; do
  target=$destdir${dir#.}
  if [ -d "$target" ] && rmdir -- "$target" 2>/dev/null; then echo "removed $target/"; fi
done
