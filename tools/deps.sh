#!/usr/bin/env bash
# Checks the Debian packages that building and testing quire need; installs the
# missing ones when run as root, otherwise prints the one line to run.
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev
          ncurses-term tmux groff-base dpkg-dev file libcups2-dev cups-daemon cups-client
          libcmark-gfm-dev libcmark-gfm-extensions-dev lld libicu-dev zlib1g-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "quire needs these Debian packages; please run:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
