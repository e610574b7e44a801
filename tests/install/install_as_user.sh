#!/usr/bin/env bash
# install_as_user.sh SOURCE_DIR
# Follows the README as a technician's own account would: no root, no sudo, a fresh home. As root the
# script drops to the unprivileged user "nobody"; otherwise it runs as the current user.
set -u
source=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/src" "$work/home" "$work/fakebin"
# A copy of the sources the user owns, without the developer's build folders.
tar -C "$source" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . | tar -C "$work/src" -xf -

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work/src" "$work/home" "$work/fakebin"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env)
fi
user_env=(env -i HOME="$work/home" PATH="$work/home/.local/bin:/usr/local/bin:/usr/bin:/bin" LANG=C.UTF-8)
run_as_user() { "${as_user[@]}" "${user_env[@]}" "$@" </dev/null; }

# Missing build packages are named with the one root command, and nothing asks for a password.
cat >"$work/fakebin/dpkg-query" <<'EOS'
#!/bin/sh
case "$*" in *qt6-base-dev*) exit 1 ;; esac
exec /usr/bin/dpkg-query "$@"
EOS
printf '#!/bin/sh\necho "sudo was called" >&2\nexit 99\n' >"$work/fakebin/sudo"
chmod 755 "$work/fakebin/dpkg-query" "$work/fakebin/sudo"
"${as_user[@]}" env -i HOME="$work/home" PATH="$work/fakebin:/usr/bin:/bin" \
  bash "$work/src/scripts/install.sh" --prefix "$work/home/missing" </dev/null >"$work/missing.out" 2>&1
code=$?
[ $code -ne 0 ] || fail "install went on without qt6-base-dev"
grep -q "missing build packages: qt6-base-dev" "$work/missing.out" || fail "the missing package is not named"
grep -q "scripts/install-deps.sh" "$work/missing.out" || fail "the root command is not given"
grep -q "sudo was called" "$work/missing.out" && fail "install called sudo"
[ -e "$work/home/missing/lib" ] && fail "install built or installed something without its packages"

# The real install into a scratch prefix.
prefix="$work/home/opt/velmira"
run_as_user bash "$work/src/scripts/install.sh" --prefix "$prefix" >"$work/install.out" 2>&1 ||
  { cat "$work/install.out"; fail "install.sh failed"; }
grep -q "settings file: $prefix/lib/velmira/velmira.ini" "$work/install.out" ||
  { cat "$work/install.out"; fail "the settings file is not named at the end"; }
[ -e "$work/src/build-install/tests" ] && fail "the tests were configured"
[ -e "$work/src/build-install/bench" ] && fail "the benchmarks were configured"

# Started by name from the linked PATH entry, as a new login shell would find it.
version=$(run_as_user velmira --version 2>&1) || fail "velmira from PATH: $version"
[ "$(run_as_user sh -c 'command -v velmira')" = "$work/home/.local/bin/velmira" ] || fail "velmira is not found on PATH"
printf '%s\n' "$version" | grep -qx 'velmira [0-9.]*' || fail "velmira --version said: $version"
[ "$(run_as_user sh -c 'command -v velmira-sim')" = "$work/home/.local/bin/velmira-sim" ] ||
  fail "velmira-sim is not found on PATH"
entry="$work/home/.local/share/applications/io.github.velmira.Velmira.desktop"
[ -f "$entry" ] || fail "no menu entry where the desktop looks"
grep -q "^Exec=\"$prefix/lib/velmira/velmira\"" "$entry" || fail "the menu entry does not start the installed program"

# A program folder the user cannot write (as after a system-wide install): the settings and data
# go to the user's own folders, and nothing is written beside the program.
chmod a-w "$prefix/lib/velmira"
before=$(ls -A "$prefix/lib/velmira")
help=$(run_as_user velmira --help)
printf '%s\n' "$help" | grep -qx "Settings file: *$work/home/.config/velmira/velmira.ini" ||
  fail "settings file of a read-only install: $help"
printf '%s\n' "$help" | grep -qx "Data folder: *$work/home/.local/share/velmira/" || fail "data folder of a read-only install"
run_as_user mkdir -p "$work/home/.config/velmira"
run_as_user sh -c "printf '[init]\r\nAutoOpen=0\r\nport=$work/no-port\r\n' > '$work/home/.config/velmira/velmira.ini'"
run_as_user timeout 5 velmira -platform offscreen >/dev/null 2>&1
[ -f "$work/home/.local/share/velmira/velmira.cur" ] || fail "no measurement log in the user's data folder"
[ "$(ls -A "$prefix/lib/velmira")" = "$before" ] || fail "files appeared beside a read-only program"
chmod u+w "$prefix/lib/velmira"

[ $failed = 0 ] && echo "installed and started as an unprivileged user"
exit $failed
