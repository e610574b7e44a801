#!/usr/bin/env bash
# Installs what building and testing the Windows build needs on Debian 12: mingw-w64 with posix
# threads, wine64, nsis, and Qt 6.4.2 built for mingw. The Qt goes to $VELMIRA_QT_MINGW (default
# ~/.cache/velmira/qt-6.4.2-mingw): unpacked from ../shared/windows/qt-6.4.2-mingw.tar.zst when that
# is beside the source tree, otherwise built from Debian's source package by build-qt.sh.
# Prints the Qt folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine64 nsis zstd zip
  qt6-base-dev-tools  # moc, rcc and uic run on this machine for the Windows build
  googletest          # its source is built for Windows with the tests
  fonts-dejavu-core   # the offscreen platform under wine draws with these
)
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "windows/install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows/install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2
fi

qt=${VELMIRA_QT_MINGW:-$HOME/.cache/velmira/qt-6.4.2-mingw}
archive="$source_dir/../shared/windows/qt-6.4.2-mingw.tar.zst"
if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  if [ -f "$archive" ]; then
    echo "windows/install-deps: unpacking $(basename "$archive") into $qt" >&2
    parent=$(dirname "$qt")
    mkdir -p "$parent"
    unpacked=$(mktemp -d "$parent/.unpack.XXXX")
    tar --zstd -xf "$archive" -C "$unpacked"
    rm -rf "$qt"
    mv "$unpacked/qt-6.4.2-mingw" "$qt"
    rmdir "$unpacked"
  else
    bash "$source_dir/scripts/windows/build-qt.sh" "$qt" >&2
  fi
fi
echo "$qt"
