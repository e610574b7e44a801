#!/usr/bin/env bash
# Packs the Windows build for the technician: the deploy folder build-windows/deploy/velmira/ (the
# two programs, Qt with the plugins the program loads, the mingw runtime and a README.txt), and from
# it the setup build-windows/velmira-<version>-setup.exe (NSIS, package/windows/velmira.nsi) and the
# portable build-windows/velmira-<version>-windows-x64.zip. Builds build-windows/ first when
# velmira.exe is missing. Prints the two files' paths on its last two lines.
# Usage: bash scripts/windows/package.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$source_dir/build-windows

[ $# -eq 0 ] || { echo "windows/package: no arguments expected" >&2; exit 2; }

if [ ! -f "$build/bin/velmira.exe" ]; then
  bash scripts/windows/build.sh --no-tests
fi

tools=(makensis zip x86_64-w64-mingw32-strip x86_64-w64-mingw32-objdump)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { bash scripts/install-deps.sh --windows >&2; break; }
done

# The Qt the build was configured with, not whatever the default folder holds now.
toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
qt=${toolchain%/lib/cmake/Qt6/qt.toolchain.cmake}
if [ -z "$toolchain" ] || [ ! -f "$qt/bin/Qt6Core.dll" ]; then
  echo "windows/package: no Qt for mingw found from $build/CMakeCache.txt" >&2; exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows/package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
runtime=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
threads=/usr/x86_64-w64-mingw32/lib

deploy=$build/deploy/velmira
rm -rf "$build/deploy"
mkdir -p "$deploy"

# Copies FILE into the deploy folder as RELATIVE_PATH. The build's programs and Debian's mingw
# runtime carry their debug information (the runtime is 24 MB so, 2 MB without); Qt's DLLs are
# stripped already and are copied as they are.
place() {
  local file=$1 target=$deploy/$2
  [ -f "$file" ] || { echo "windows/package: $file is missing" >&2; exit 1; }
  mkdir -p "$(dirname "$target")"
  if x86_64-w64-mingw32-objdump -h "$file" | grep -q ' \.debug_'; then
    x86_64-w64-mingw32-strip --strip-unneeded -o "$target" "$file"
  else
    cp "$file" "$target"
  fi
}

place "$build/bin/velmira.exe" velmira.exe
place "$build/bin/velmira-guardian.exe" velmira-guardian.exe
for module in Core Gui Widgets; do
  place "$qt/bin/Qt6$module.dll" "Qt6$module.dll"
done
# Only the platform the program shows its windows on; offscreen and minimal serve the tests.
place "$qt/plugins/platforms/qwindows.dll" platforms/qwindows.dll
place "$qt/plugins/styles/qwindowsvistastyle.dll" styles/qwindowsvistastyle.dll
shopt -s nullglob
for plugin in "$qt"/plugins/imageformats/*.dll; do
  place "$plugin" "imageformats/$(basename "$plugin")"
done
shopt -u nullglob
place "$runtime/libstdc++-6.dll" libstdc++-6.dll
place "$runtime/libgcc_s_seh-1.dll" libgcc_s_seh-1.dll
place "$threads/libwinpthread-1.dll" libwinpthread-1.dll
# Notepad of older Windows shows a file with bare LF line ends as one line.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' package/windows/README.txt >"$deploy/README.txt"
# The terms of what is shipped beside the program: Qt (built from Debian's qt6-base, whose terms
# Debian's copyright file states), the GCC runtime and the mingw-w64 threads library.
mkdir -p "$deploy/licenses"
for terms in "Qt:/usr/share/doc/libqt6core6/copyright" \
             "GCC-runtime:/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright" \
             "mingw-w64:/usr/share/doc/mingw-w64-common/copyright"; do
  [ -f "${terms#*:}" ] || { echo "windows/package: ${terms#*:} is missing" >&2; exit 1; }
  sed -e 's/$/\r/' "${terms#*:}" >"$deploy/licenses/${terms%%:*}.txt"
done

# The setup's list of files, one by one, for the installer and the uninstaller alike: the
# uninstaller removes exactly these and then only folders left empty.
files_nsh=$build/deploy/velmira-files.nsh
mapfile -t files < <(cd "$deploy" && find . -type f -printf '%P\n' | LC_ALL=C sort)
mapfile -t folders < <(cd "$deploy" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
{
  echo "; Written by scripts/windows/package.sh from $deploy."
  echo "!define VELMIRA_SIZE_KB $(du -s --apparent-size --block-size=1K "$deploy" | cut -f1)"
  echo '!macro VelmiraInstallFiles'
  current=/  # no folder's name
  for file in "${files[@]}"; do
    folder=$(dirname "$file")
    [ "$folder" = . ] && folder=
    if [ "$folder" != "$current" ]; then
      echo "  SetOutPath \"\$INSTDIR${folder:+\\${folder//\//\\}}\""
      current=$folder
    fi
    echo "  File \"\${DEPLOY}/$file\""
  done
  echo '!macroend'
  echo '!macro VelmiraUninstallFiles'
  for file in "${files[@]}"; do
    echo "  Delete \"\$INSTDIR\\${file//\//\\}\""
  done
  for folder in "${folders[@]}"; do
    echo "  RMDir \"\$INSTDIR\\${folder//\//\\}\""
  done
  echo '!macroend'
} >"$files_nsh"

setup=$build/velmira-$version-setup.exe
nsis_defines=(-DVERSION="$version" -DDEPLOY="$deploy" -DFILES="$files_nsh" -DOUTFILE="$setup")
icon=$build/desktop/windows/velmira.ico
[ -f "$icon" ] && nsis_defines+=(-DICON="$icon")
rm -f "$setup"
# A 32-bit setup does not start under Debian's wine64; the program is 64-bit anyway.
makensis -V2 -WX "-XTarget amd64-unicode" "${nsis_defines[@]}" package/windows/velmira.nsi
[ -f "$setup" ] || { echo "windows/package: makensis made no $setup" >&2; exit 1; }

# The zip holds the deploy folder under a name with the version, so that two versions unpack
# side by side.
zip=$build/velmira-$version-windows-x64.zip
stage=$(mktemp -d "$build/deploy/.zip.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp -al "$deploy" "$stage/velmira-$version"
rm -f "$zip"
(cd "$stage" && zip -q -r -X -9 "$zip" "velmira-$version")

echo "$setup"
echo "$zip"
