#!/usr/bin/env bash
# Runs one Windows test program under wine (through wine.sh) for CTest. Its output goes through a
# file, read back as it grows: the programs wine starts on its own behalf (the desktop's explorer,
# services) inherit the starting program's output, and CTest would wait for them until they end,
# long after the test.
# Usage: WINEPREFIX=DIR [VELMIRA_WINE_XVFB=1] bash scripts/windows/wine-test.sh PROGRAM.exe ARGS...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
output=$(mktemp)
trap 'rm -f "$output"' EXIT
if [ -n "${VELMIRA_WINE_XVFB:-}" ]; then
  # Windows of the system's own (not Qt's offscreen ones) need a display: a virtual X server of its
  # own, and a wine desktop of its own on it (the prefix's default desktop was made, without a
  # display, by the first offscreen test). That desktop's explorer does not hand on the program's
  # exit code: cmd writes it to a file.
  code=$(mktemp)
  trap 'rm -f "$output" "$code"' EXIT
  program="Z:${1//\//\\}"
  shift
  xvfb-run -a bash -c 'VELMIRA_WINE_DISPLAY=$DISPLAY exec bash "$@"' wine-test.sh "$here/wine.sh" \
    explorer "/desktop=velmira-test-$$,1024x768" cmd /v:on /c "$program $* & echo !errorlevel!> Z:${code//\//\\}" \
    >"$output" 2>&1 </dev/null
  status=$(tr -dc '0-9' <"$code")
  status=${status:-1}
  cat "$output"
  exit "$status"
fi
# The output is shown as it comes, so that a test that hangs can be seen where it hangs.
bash "$here/wine.sh" "$@" >"$output" 2>&1 </dev/null &
program=$!
tail -n +1 -f --pid="$program" "$output" &
shown=$!
wait "$program"
status=$?
wait "$shown"
exit "$status"
