#!/usr/bin/env bash
# read_only_program_folder.sh BUILD_DIR
# A program folder the technician's account cannot write, with a velmira.ini that whoever installed
# the tool put there: the real program, started as an unprivileged account, reads it (port=,
# AutoOpen) and writes nothing beside itself. As root the script drops to the user "nobody", since
# root ignores the folder's mode bits.
set -u
build=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
sim_pid=
tool_pid=
cleanup() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/program" "$work/home"
cp "$build/bin/velmira" "$build/bin/velmira-guardian" "$build/bin/velmira-sim" "$work/program/"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work/home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
user_env=(env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen)
run_as_user() { "${as_user[@]}" "${user_env[@]}" "$@" </dev/null; }

# The virtual device on a pseudo-terminal the user owns.
link="$work/home/device-port"
"${as_user[@]}" "${user_env[@]}" "$work/program/velmira-sim" --link "$link" </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
[ -L "$link" ] || { cat "$work/sim.out"; fail "no virtual device"; exit 1; }
pty=$(readlink -f "$link")

# The installed settings: the device's port, opened at the first activation.
printf '[init]\r\nport=%s\r\nAutoOpen=1\r\nGridLines=7\r\n' "$link" >"$work/program/velmira.ini"
chmod 555 "$work/program"
chmod 444 "$work/program/velmira.ini"
before=$(ls -A "$work/program")

help=$(run_as_user "$work/program/velmira" --help)
printf '%s\n' "$help" | grep -qx "Settings file: *$work/home/.config/velmira/velmira.ini" ||
  fail "the user's settings file is not named: $help"
printf '%s\n' "$help" | grep -qx "Read first: *$work/program/velmira.ini (the settings file's keys win)" ||
  { fail "the installed settings file is not named: $help"; exit 1; } # without it the tool would open the default port

# Started directly, not through the function, so $! is the program's own pid.
"${as_user[@]}" "${user_env[@]}" "$work/program/velmira" -platform offscreen </dev/null >"$work/tool.out" 2>&1 &
tool_pid=$!
opened=no
for _ in $(seq 100); do
  if ls -l "/proc/$tool_pid/fd" 2>/dev/null | grep -q -- "-> $pty\$"; then opened=yes; break; fi
  sleep 0.1
done
[ $opened = yes ] || { cat "$work/tool.out"; fail "the tool did not open the installed port $link ($pty)"; }
kill "$tool_pid"; wait "$tool_pid" 2>/dev/null; tool_pid=

[ -f "$work/home/.local/share/velmira/velmira.cur" ] || fail "no measurement log in the user's data folder"
[ "$(ls -A "$work/program")" = "$before" ] || fail "files appeared beside a read-only program"

# AutoOpen=0 in the user's own file wins over the installed AutoOpen=1: nothing is opened.
run_as_user sh -c "mkdir -p '$work/home/.config/velmira' && printf '[init]\r\nAutoOpen=0\r\n' > '$work/home/.config/velmira/velmira.ini'"
"${as_user[@]}" "${user_env[@]}" "$work/program/velmira" -platform offscreen </dev/null >"$work/tool.out" 2>&1 &
tool_pid=$!
sleep 3
ls -l "/proc/$tool_pid/fd" 2>/dev/null | grep -q -- "-> $pty\$" && fail "the user's AutoOpen=0 was not read over the installed file"
kill "$tool_pid"; wait "$tool_pid" 2>/dev/null; tool_pid=

chmod 755 "$work/program"
[ $failed = 0 ] && echo "a read-only program folder's settings are honoured"
exit $failed
