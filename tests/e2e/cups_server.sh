# shellcheck shell=bash
# A CUPS scheduler of the test's own: private configuration, spool and socket
# (nothing under /etc, no TCP port), raw queues whose pass-through filter
# writes to a file. Source it after harness.sh, then: cups_start (false when
# no scheduler can be had), cups_queue NAME (output in $Q/out/NAME.bin),
# cups_jobs_done. The scheduler stops when the test ends.

cups_start() {
  if ! command -v cupsd >/dev/null 2>&1 || ! command -v lpadmin >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then
      export DEBIAN_FRONTEND=noninteractive
      apt-get install -y -qq --no-install-recommends cups-daemon cups-client >/dev/null 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends cups-daemon cups-client >/dev/null; }
    fi
    command -v cupsd >/dev/null 2>&1 || return 1
  fi
  PATH=$PATH:/usr/sbin
  unset PRINTER LPDEST

  # The filter runs as the scheduler's user "lp": its folders must be open to it.
  Q=/tmp/quire-cups.$$
  rm -rf "$Q"
  mkdir -m 755 -p "$Q"
  mkdir -p "$Q"/{etc/ppd,spool/tmp,cache,state,log,bin,out,home}
  chmod 755 "$Q/out"
  cat >"$Q/etc/cups-files.conf" <<CONF
ServerRoot $Q/etc
RequestRoot $Q/spool
TempDir $Q/spool/tmp
CacheDir $Q/cache
StateDir $Q/state
ErrorLog $Q/log/error_log
AccessLog $Q/log/access_log
PageLog $Q/log/page_log
Printcap $Q/state/printcap
SystemGroup root
FileDevice Yes
CONF
  cat >"$Q/etc/cupsd.conf" <<CONF
Listen $Q/cups.sock
LogLevel info
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  printf '#!/bin/sh\nif [ $# -ge 6 ]; then exec cat -- "$6"; else exec cat; fi\n' >"$Q/bin/passthru"
  chmod 755 "$Q/bin" "$Q/bin/passthru"
  # A raw queue with a file device writes nothing: the PPD's one filter passes the bytes through.
  cat >"$Q/raw-file.ppd" <<PPD
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QUIRERAW.PPD"
*Manufacturer: "quire"
*Product: "(quire raw pass-through)"
*ModelName: "quire raw pass-through"
*ShortNickName: "quire raw pass-through"
*NickName: "quire raw pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 $Q/bin/passthru"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD

  export CUPS_SERVER=$Q/cups.sock HOME=$Q/home
  cupsd -f -c "$Q/etc/cupsd.conf" -s "$Q/etc/cups-files.conf" >"$Q/log/stdout" 2>&1 &
  CUPSD_PID=$!
  stop_cupsd() {
    kill -TERM "$CUPSD_PID" 2>/dev/null
    wait "$CUPSD_PID" 2>/dev/null
    rm -rf "$Q"
    h_cleanup
  }
  trap stop_cupsd EXIT
  local start
  start=$(h_now_ms)
  until lpstat -r 2>/dev/null | grep -q 'is running'; do
    if ! kill -0 "$CUPSD_PID" 2>/dev/null || (($(h_now_ms) - start >= 10000)); then
      echo "FAIL: the scheduler did not start"
      cat "$Q"/log/* 2>/dev/null
      exit 1
    fi
    sleep 0.02
  done
}

cups_queue() {  # NAME: an enabled, accepting queue writing to $Q/out/NAME.bin
  : >"$Q/out/$1.bin"
  lpadmin -p "$1" -E -v "file://$Q/out/$1.bin" -P "$Q/raw-file.ppd" 2>/dev/null ||
    { echo "FAIL: lpadmin $1"; exit 1; }
}

cups_jobs_done() {  # until no job of the scheduler is left unfinished
  local start
  start=$(h_now_ms)
  while [ -n "$(lpstat -o 2>/dev/null)" ]; do
    (($(h_now_ms) - start >= 10000)) && return 1
    sleep 0.02
  done
}
