#!/usr/bin/env bash
# The whole program's resident size under a flood of garbage from the meter: velmira with its real
# main window and log view, on the virtual meter's pseudo-terminal, quiet first, then the meter
# sends BYTES_PER_SECOND of noise for FLOOD_SECONDS, then quiet again. Prints VmRSS of the velmira
# process as it goes and the quiet, largest-during and after figures with their ratios.
#   bash bench/ui/flood_rss.sh [FLOOD_SECONDS=180] [LOG_LINES=100] [BYTES_PER_SECOND=11500]
# BUILD (default: build) names the build directory holding bin/velmira and bin/velmira-sim.
set -euo pipefail

flood_seconds=${1:-180}
log_lines=${2:-100}
rate=${3:-11500}
quiet_seconds=${QUIET_SECONDS:-20}
after_seconds=${AFTER_SECONDS:-30}
every=${EVERY_SECONDS:-5}
build=$(cd "${BUILD:-build}" && pwd)

work=$(mktemp -d)
sim_pid=
tool_pid=
cleanup() {
    # A process ended by the signal waits with a non-zero status: under set -e that must not end the
    # clean-up before the virtual meter is stopped too.
    if [ -n "$tool_pid" ]; then kill "$tool_pid" 2>/dev/null && wait "$tool_pid" 2>/dev/null || true; fi
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true; fi
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A copy of the program in a folder of its own, so its settings file is this run's and never the
# build's; the port is the virtual meter's link, never a serial node of this machine.
cp "$build/bin/velmira" "$work/velmira"
printf '[init]\r\nLogLines=%s\r\nAutoOpen=1\r\n' "$log_lines" > "$work/velmira.ini"

mkfifo "$work/sim-input"
"$build/bin/velmira-sim" --link "$work/port" < "$work/sim-input" > "$work/sim.out" 2>&1 &
sim_pid=$!
exec 3> "$work/sim-input"
for _ in $(seq 50); do [ -e "$work/port" ] && break; sleep 0.1; done
[ -e "$work/port" ] || { echo "the virtual meter did not start" >&2; exit 1; }

QT_QPA_PLATFORM=offscreen "$work/velmira" --port "$work/port" > "$work/velmira.out" 2>&1 &
tool_pid=$!

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$tool_pid/status"; }
anon() { awk '/^RssAnon:/ {print $2}' "/proc/$tool_pid/status"; }

printf '%-7s %8s %10s %10s\n' phase seconds rss_kB anon_kB
quiet=0 during=0 after=0
flood_samples=()
sample() { # phase seconds
    local r a
    r=$(rss) a=$(anon)
    printf '%-7s %8s %10s %10s\n' "$1" "$2" "$r" "$a"
    case $1 in
    quiet) quiet=$r ;;
    flood)
        [ "$r" -gt "$during" ] && during=$r
        flood_samples+=("$r")
        ;;
    after) after=$r ;;
    esac
}
run_phase() { # phase seconds
    local t=0
    while [ "$t" -lt "$2" ]; do
        sleep "$every"
        t=$((t + every))
        kill -0 "$tool_pid" 2>/dev/null || { echo "velmira ended during the $1 phase" >&2; exit 1; }
        sample "$1" "$t"
    done
}

run_phase quiet "$quiet_seconds"
echo "garbage $rate" >&3
run_phase flood "$flood_seconds"
echo "garbage 0" >&3
run_phase after "$after_seconds"

# Whether it levels off: the rise over the last third of the flood.
n=${#flood_samples[@]}
from=$((n - n / 3 - 1))
[ "$from" -lt 0 ] && from=0
rise_kb=$((flood_samples[n - 1] - flood_samples[from]))
rise_seconds=$(((n - 1 - from) * every))
awk -v q="$quiet" -v d="$during" -v a="$after" -v lines="$log_lines" -v rate="$rate" -v s="$flood_seconds" \
    -v rise="$rise_kb" -v over="$rise_seconds" 'BEGIN {
    printf "LogLines=%s, %s B/s for %s s: quiet %d kB, largest during %d kB (%.2f x), after %d kB (%.2f x)\n",
        lines, rate, s, q, d, d / q, a, a / q
    printf "rise over the last third of the flood: %+d kB in %d s (%.1f kB/s)\n", rise, over, over ? rise / over : 0
}'
