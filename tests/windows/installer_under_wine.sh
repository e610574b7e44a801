#!/usr/bin/env bash
# Installs, runs and uninstalls the Windows packages of scripts/windows/package.sh under wine, in a
# wine prefix of its own that goes again at the end: the setup run with /S puts the deploy folder
# under Program Files with a Start-menu shortcut and an entry among the installed programs, the
# installed velmira.exe answers --version with only its own folder's Qt, the uninstaller removes
# all of it but keeps a technician's velmira.ini (and the folder with it) and removes the folder
# when nothing else is left, and the portable zip's velmira.exe answers --version too.
# Usage: bash tests/windows/installer_under_wine.sh BUILD_WINDOWS_DIR
set -euo pipefail
build=${1:?usage: installer_under_wine.sh BUILD_WINDOWS_DIR}
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
wine_sh=$source_dir/scripts/windows/wine.sh

fail() {
  echo "installer_under_wine: FAIL: $*" >&2
  exit 1
}
check() { echo "check: $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
setup=$build/velmira-$version-setup.exe
zip=$build/velmira-$version-windows-x64.zip
deploy=$build/deploy/velmira
for made in "$setup" "$zip" "$deploy/velmira.exe"; do
  [ -e "$made" ] || fail "$made is missing: run scripts/windows/package.sh first"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmira-installer.XXXXXX")
export WINEPREFIX=$scratch/prefix
# A shortcut made in the prefix would otherwise become a menu entry on this machine's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The installed and unpacked programs must start with the Qt of their own folder: their runs point
# wine.sh at a Qt folder that does not exist, so neither WINEPATH nor the plugin path reaches Qt.
no_qt=$scratch/no-qt

wine() { bash "$wine_sh" "$@"; }

cleanup() {
  local status=$?
  if [ -d "$WINEPREFIX" ]; then
    wine wineserver -k >/dev/null 2>&1 || true
    timeout 20 bash "$wine_sh" wineserver -w >/dev/null 2>&1 || true
    # Debian's wine keeps its server socket in a folder of TMPDIR named in the prefix.
    local socket_dir
    socket_dir=$(cat "$WINEPREFIX/wineserver" 2>/dev/null || true)
    if [[ $socket_dir =~ ^wine-[A-Za-z0-9]+$ ]]; then
      rm -rf "${TMPDIR:-/tmp}/$socket_dir"
    fi
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to 30 s until PATH no longer exists.
wait_gone() {
  local path=$1 _
  for _ in $(seq 300); do
    [ -e "$path" ] || return 0
    sleep 0.1
  done
  return 1
}

# The uninstall entry's values, one "name type value" a line; empty when the key is missing.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\velmira'
registry_entry() {
  wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | sed -n 's/^    //p' || true
}

# The Start-menu shortcuts named Velmira, of all users or of the user.
shortcuts() {
  local menu
  for menu in "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" \
              "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"; do
    [ -d "$menu" ] && find "$menu" -iname 'Velmira.lnk'
  done
  return 0
}

# "velmira.exe --version" of the program at PATH, its CR LF line end dropped.
version_of() {
  VELMIRA_QT_MINGW=$no_qt wine "$1" --version 2>"$scratch/version.err" |
    tr -d '\r' || true
}

# The deploy folder's files, relative, one a line: what the setup installs and the zip holds.
mapfile -t deployed < <(cd "$deploy" && find . -type f -printf '%P\n' | LC_ALL=C sort)

echo "installer_under_wine: velmira $version, wine prefix $WINEPREFIX"
wine wineboot --init >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; fail "wineboot failed"; }

install_dir=$WINEPREFIX/drive_c/Program\ Files/velmira
install() {
  wine "$setup" /S >"$scratch/setup.log" 2>&1 || { cat "$scratch/setup.log" >&2; fail "setup /S failed"; }
}
uninstall() {
  # The uninstaller starts a copy of itself from the temp folder and ends at once; the copy
  # removes uninstall.exe last.
  [ -f "$install_dir/uninstall.exe" ] || fail "no uninstall.exe to run"
  wine "$install_dir/uninstall.exe" /S >"$scratch/uninstall.log" 2>&1 ||
    { cat "$scratch/uninstall.log" >&2; fail "uninstall.exe /S failed"; }
  wait_gone "$install_dir/uninstall.exe" || fail "uninstall.exe still there 30 s after uninstall.exe /S"
}

check "setup /S installs into C:\\Program Files\\velmira"
install
[ -d "$install_dir" ] || fail "no folder $install_dir after setup /S"
for file in velmira.exe velmira-guardian.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
            libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll uninstall.exe; do
  [ -f "$install_dir/$file" ] || fail "$file is not installed"
done

check "the installed files are the deploy folder's, byte for byte, and uninstall.exe"
mapfile -t installed < <(cd "$install_dir" && find . -type f -printf '%P\n' | LC_ALL=C sort)
expected=$(printf '%s\n' "${deployed[@]}" uninstall.exe | LC_ALL=C sort)
[ "$(printf '%s\n' "${installed[@]}")" = "$expected" ] ||
  fail "installed files differ from the deploy folder:"$'\n'"$(diff <(echo "$expected") <(printf '%s\n' "${installed[@]}") || true)"
for file in "${deployed[@]}"; do
  cmp -s "$deploy/$file" "$install_dir/$file" || fail "installed $file differs from the deploy folder's"
done

check "every DLL the installed programs and plugins import is in the install folder or in Windows"
system32=$WINEPREFIX/drive_c/windows/system32
while IFS= read -r -d '' binary; do
  while read -r dll; do
    # API sets (api-ms-win-...) are names the loader maps to the system's DLLs, no files.
    [[ ${dll,,} =~ ^(api|ext)-ms- ]] && continue
    [ -n "$(find "$install_dir" "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
      fail "${binary#"$install_dir"/} imports $dll, which is neither installed nor part of Windows"
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$install_dir" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)

check "the Start-menu shortcut Velmira points to the installed velmira.exe"
mapfile -t links < <(shortcuts)
[ ${#links[@]} -eq 1 ] || fail "expected one Velmira.lnk in the Start menu, found ${#links[@]}: ${links[*]}"
# A .lnk holds the target's path in the ANSI code page and parts of it in UTF-16.
link_text=$(strings -a "${links[0]}"; strings -a -el "${links[0]}")
grep -qxF 'C:\Program Files\velmira\velmira.exe' <<<"$link_text" ||
  fail "${links[0]} does not point to C:\\Program Files\\velmira\\velmira.exe"

check "the uninstall entry $uninstall_key"
entry=$(registry_entry)
for value in "DisplayName    REG_SZ    Velmira" \
             "DisplayVersion    REG_SZ    $version" \
             'UninstallString    REG_SZ    "C:\Program Files\velmira\uninstall.exe"' \
             'DisplayIcon    REG_SZ    C:\Program Files\velmira\velmira.exe,0' \
             "NoModify    REG_DWORD    0x1" \
             "NoRepair    REG_DWORD    0x1"; do
  grep -qxF "$value" <<<"$entry" || fail "the uninstall entry lacks '$value'; it holds:"$'\n'"$entry"
done
for name in Publisher EstimatedSize; do
  grep -q "^$name " <<<"$entry" || fail "the uninstall entry has no $name; it holds:"$'\n'"$entry"
done

check "the installed velmira.exe --version answers 'velmira $version'"
answer=$(version_of "$install_dir/velmira.exe")
[ "$answer" = "velmira $version" ] ||
  fail "installed velmira.exe --version answered '$answer' ($(cat "$scratch/version.err"))"

check "uninstall.exe /S removes the installed files, the shortcut and the entry, and keeps a technician's velmira.ini"
settings=$'[init]\r\nport=COM3\r\n'
printf '%s' "$settings" >"$install_dir/velmira.ini"
uninstall
[ -d "$install_dir" ] || fail "uninstall.exe /S removed the install folder and the technician's velmira.ini in it"
for file in "${installed[@]}"; do
  [ ! -e "$install_dir/$file" ] || fail "uninstall.exe /S left $file"
done
left=$(cd "$install_dir" && find . -mindepth 1 -printf '%P\n')
[ "$left" = velmira.ini ] || fail "after uninstalling the folder holds '$left', not just velmira.ini"
[ "$(cat "$install_dir/velmira.ini"; echo .)" = "$settings." ] || fail "uninstalling changed velmira.ini"
mapfile -t links < <(shortcuts)
[ ${#links[@]} -eq 0 ] || fail "uninstall.exe /S left the shortcut ${links[*]}"
[ -z "$(registry_entry)" ] || fail "uninstall.exe /S left the entry $uninstall_key"

check "setup /S over the kept velmira.ini leaves it as it was"
install
[ -f "$install_dir/uninstall.exe" ] || fail "the second setup /S installed no uninstall.exe"
[ "$(cat "$install_dir/velmira.ini"; echo .)" = "$settings." ] || fail "setup /S changed the kept velmira.ini"

check "uninstall.exe /S removes the install folder when nothing else is left in it"
rm "$install_dir/velmira.ini"
uninstall
wait_gone "$install_dir" ||
  fail "uninstall.exe /S left the folder, holding '$(cd "$install_dir" && find . -mindepth 1 -printf '%P ')'"

check "the zip holds velmira-$version/ with the deploy folder's files, and its velmira.exe --version answers"
portable=$scratch/portable
mkdir "$portable"
unzip -q "$zip" -d "$portable"
top=$(cd "$portable" && find . -mindepth 1 -maxdepth 1 -printf '%P\n')
[ "$top" = "velmira-$version" ] || fail "the zip's top level is '$top', not velmira-$version/"
unpacked=$(cd "$portable/velmira-$version" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$unpacked" = "$(printf '%s\n' "${deployed[@]}")" ] ||
  fail "the zip's files differ from the deploy folder:"$'\n'"$(diff <(printf '%s\n' "${deployed[@]}") <(echo "$unpacked") || true)"
for file in "${deployed[@]}"; do
  cmp -s "$deploy/$file" "$portable/velmira-$version/$file" || fail "the zip's $file differs from the deploy folder's"
done
answer=$(version_of "$portable/velmira-$version/velmira.exe")
[ "$answer" = "velmira $version" ] ||
  fail "the zip's velmira.exe --version answered '$answer' ($(cat "$scratch/version.err"))"

echo "installer_under_wine: all checks passed"
