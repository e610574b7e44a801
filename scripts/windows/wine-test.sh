#!/usr/bin/env bash
# Runs one Windows test program under wine (through wine.sh) for CTest. Its output goes through a
# file: the programs wine starts on its own behalf (the desktop's explorer, services) inherit the
# starting program's output, and CTest would wait for them until they end, long after the test.
# Usage: WINEPREFIX=DIR [VELMIRA_WINE_XVFB=1] bash scripts/windows/wine-test.sh PROGRAM.exe ARGS...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
output=$(mktemp)
trap 'rm -f "$output"' EXIT
if [ -n "${VELMIRA_WINE_XVFB:-}" ]; then
  # Windows of the system's own (not Qt's offscreen ones) need a display: a virtual one of its own.
  xvfb-run -a bash -c 'VELMIRA_WINE_DISPLAY=$DISPLAY exec bash "$0" "$@"' "$here/wine.sh" "$@" >"$output" 2>&1 </dev/null
else
  bash "$here/wine.sh" "$@" >"$output" 2>&1 </dev/null
fi
status=$?
cat "$output"
exit $status
