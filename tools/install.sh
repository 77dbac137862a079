#!/usr/bin/env bash
# tools/install.sh BUILD PREFIX [DESTDIR] (make install): installs BUILD under
# DESTDIR/PREFIX and records in PREFIX/share/quire/installed-folders the
# folders that the install made, so that make uninstall can take them away
# again once they are empty.
set -euo pipefail
build=${1:?usage: tools/install.sh BUILD PREFIX [DESTDIR]}
prefix=${2:?usage: tools/install.sh BUILD PREFIX [DESTDIR]}
destdir=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
case $prefix in /*) ;; *) echo "make install: PREFIX must be an absolute path, not $prefix" >&2; exit 1 ;; esac
prefix=${prefix%/}
# Every folder on the way to each installed file that is not there yet, as a
# path under DESTDIR.
made=()
while IFS= read -r file; do
  folder=$(dirname "$prefix/$file")
  while [ "$folder" != / ] && [ ! -d "$destdir$folder" ]; do
    made+=("$folder")
    folder=$(dirname "$folder")
  done
done <"$here/../cmake/installed-files"
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
record=$destdir$prefix/share/quire/installed-folders
{
  if [ -f "$record" ]; then cat "$record"; fi
  if [ ${#made[@]} -gt 0 ]; then printf '%s\n' "${made[@]}"; fi
} | LC_ALL=C sort -u >"$record.new"
mv -f "$record.new" "$record"
