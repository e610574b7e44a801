#!/usr/bin/env bash
# Makes a wine prefix for the Windows tests: a fresh one at PREFIX (an old one is removed), with
# COM10..COM29 mapped to the names PREFIX/velmira-ports/com10..com29. The virtual meters and
# sources of the tests place their pseudo-terminals' links there, so a test's COM port reaches
# a virtual device and no COM port reaches this machine's own serial ports.
# Usage: bash scripts/windows/make-prefix.sh PREFIX
#        bash scripts/windows/make-prefix.sh --end PREFIX   (stops the prefix's server, if it runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --end ]; then
  export WINEPREFIX=${2:?usage: make-prefix.sh --end PREFIX}
  bash "$here/wine.sh" wineserver -k 2>/dev/null || true
  exit 0
fi
prefix=${1:?usage: make-prefix.sh PREFIX}
export WINEPREFIX=$prefix
if [ -d "$prefix" ]; then
  bash "$here/wine.sh" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
mkdir -p "$prefix/velmira-ports"
bash "$here/wine.sh" wineboot -i >/dev/null 2>&1
{
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  for n in $(seq 10 29); do printf '"COM%s"="%s"\r\n' "$n" "$prefix/velmira-ports/com$n"; done
} >"$prefix/velmira-ports.reg"
bash "$here/wine.sh" regedit /S "Z:${prefix//\//\\}\\velmira-ports.reg"
# The mapping is read when wine starts: the next program finds the ports in place.
bash "$here/wine.sh" wineserver -w
# One server for every test of the run, kept until `wineserver -k`: a server that a test's program
# started would hold that test's output open, and the test would not end until the last one did.
bash "$here/wine.sh" wineserver -p </dev/null >/dev/null 2>&1
echo "wine prefix $prefix: COM10..COM29 -> $prefix/velmira-ports/"
