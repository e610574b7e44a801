#!/usr/bin/env bash
# package_system_install.sh SOURCE_DIR PACKAGE_BUILD_DIR
# Installs the package with apt as a technician's laptop gets it, starts it as an unprivileged user
# and removes it again. It changes the machine, so it runs only with VELMIRA_TEST_SYSTEM_INSTALL=1.
set -u
source=$1
build=$2
skipped=77
if [ "${VELMIRA_TEST_SYSTEM_INSTALL:-}" != 1 ]; then
  echo "skipped: installs the package system-wide with apt; set VELMIRA_TEST_SYSTEM_INSTALL=1 to run it"
  exit $skipped
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "FAIL: needs root or password-less sudo"; exit 1; }
  as_root=(sudo -n)
fi
if dpkg-query -W -f='${Status}' velmira 2>/dev/null | grep -q "ok installed"; then
  echo "FAIL: velmira is installed already; remove it first so this test can remove what it installs"
  exit 1
fi

failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$(mktemp -d)
chmod 755 "$work"
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  dpkg-query -W -f='${Status}' velmira 2>/dev/null | grep -q "ok installed" &&
    "${as_root[@]}" apt-get remove -y -qq -o DPkg::Lock::Timeout=300 velmira >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

bash "$source/scripts/package.sh" --build-dir "$build" >"$work/package.log" 2>&1 ||
  { tail -40 "$work/package.log"; echo "FAIL: scripts/package.sh"; exit 1; }
deb=$(tail -n 1 "$work/package.log")
version=$(sed -n 's/^project(velmira VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" </dev/null >"$work/apt-install.log" 2>&1 ||
  { cat "$work/apt-install.log"; echo "FAIL: apt-get install"; exit 1; }
dpkg -L velmira | sort >"$work/installed"
installed_files=$(while read -r f; do [ -d "$f" ] || echo "$f"; done <"$work/installed")

# The unprivileged user "nobody" with a scratch home, as a technician at the laptop.
mkdir -p "$work/home" "$work/roothome"
chown 65534:65534 "$work/home"
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env
         env -i HOME="$work/home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8)
[ "$("${as_user[@]}" sh -c 'command -v velmira')" = /usr/bin/velmira ] || fail "velmira is not /usr/bin/velmira"
[ "$("${as_user[@]}" velmira --version)" = "velmira $version" ] || fail "velmira --version"
help=$("${as_user[@]}" velmira --help)
printf '%s\n' "$help" | grep -qx "Settings file: *$work/home/.config/velmira/velmira.ini" || fail "user's settings file: $help"
printf '%s\n' "$help" | grep -qx "Data folder: *$work/home/.local/share/velmira/" || fail "user's data folder: $help"
# Root, who may write /usr/bin, gets its own folders too.
help=$(env -i HOME="$work/roothome" PATH=/usr/bin:/bin velmira --help)
printf '%s\n' "$help" | grep -qx "Settings file: *$work/roothome/.config/velmira/velmira.ini" || fail "root's settings file: $help"

# A start under the offscreen platform against the virtual meter; the settings name its port and
# keep it closed, so no serial node of the machine is touched.
"${as_user[@]}" velmira-sim --link "$work/home/port" >"$work/sim.out" 2>&1 </dev/null &
sim_pid=$!
for _ in $(seq 50); do [ -L "$work/home/port" ] && break; sleep 0.1; done
[ -L "$work/home/port" ] || fail "velmira-sim made no port"
ini="$work/home/.config/velmira/velmira.ini"
"${as_user[@]}" mkdir -p "$work/home/.config/velmira"
"${as_user[@]}" sh -c "printf '[init]\r\nport=$work/home/port\r\nAutoOpen=0\r\n' > '$ini'"
cp "$ini" "$work/ini.before"
touch "$work/marker"
sleep 1
"${as_user[@]}" QT_QPA_PLATFORM=offscreen timeout 5 velmira >"$work/start.log" 2>&1
code=$?
[ $code = 124 ] || { cat "$work/start.log"; fail "velmira did not keep running until stopped (exit $code)"; }
[ -f "$work/home/.local/share/velmira/velmira.cur" ] || fail "no measurement log in the user's data folder"
cmp -s "$ini" "$work/ini.before" || fail "the start changed the settings file"
written=$(find /usr -newer "$work/marker" -not -type d 2>/dev/null)
[ -z "$written" ] || fail "the start wrote into /usr: $written"
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null
sim_pid=

"${as_root[@]}" apt-get remove -y -qq -o DPkg::Lock::Timeout=300 velmira </dev/null >"$work/apt-remove.log" 2>&1 ||
  { cat "$work/apt-remove.log"; fail "apt-get remove"; }
status=$(dpkg-query -W -f='${Status}' velmira 2>/dev/null)
[ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] || [ "$status" = "deinstall ok not-installed" ] ||
  fail "after removal dpkg says: $status"
for f in $installed_files; do
  [ -e "$f" ] && fail "left after removal: $f"
done
left=$(find /usr -name '*velmira*' -o -name "io.github.velmira.*" 2>/dev/null)
[ -z "$left" ] || fail "left in /usr: $left"
# The user's own files are theirs: removal leaves them.
[ -f "$work/home/.local/share/velmira/velmira.cur" ] || fail "removal took the user's data"

[ $failed = 0 ] && echo "installed with apt, started as a user, removed without a trace in /usr"
exit $failed
