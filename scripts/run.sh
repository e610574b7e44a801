#!/usr/bin/env bash
# Installs what is missing, builds, and starts velmira. When the settings file names no
# real port, the virtual device is started and the tool talks to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-display
bash scripts/build.sh

bin="$PWD/build/bin"
ini="$bin/velmira.ini"
sim_link="$bin/velmira-sim.port"
if [ ! -f "$ini" ]; then
  printf '[init]\r\nport=%s\r\n' "$sim_link" >"$ini"
  echo "run: no settings file yet; $ini now points the tool at the virtual device"
fi

sim_pid=""
if grep -qi "^[[:space:]]*port[[:space:]]*=[[:space:]]*$sim_link[[:space:]]*\$" <(tr -d '\r' <"$ini"); then
  "$bin/velmira-sim" --link "$sim_link" &
  sim_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null' EXIT
  for _ in $(seq 50); do [ -e "$sim_link" ] && break; sleep 0.1; done
  echo "run: virtual device on $(readlink -f "$sim_link")"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting under a virtual X server (xvfb-run)"
  xvfb-run -a "$bin/velmira"
else
  "$bin/velmira"
fi
