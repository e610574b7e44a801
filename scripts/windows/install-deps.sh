#!/usr/bin/env bash
# Installs what building and testing the Windows build needs on Debian 12: mingw-w64 with posix
# threads, wine64, nsis, and Qt 6.4.2 built for mingw. The Qt goes to $VELMIRA_QT_MINGW (default
# ~/.cache/velmira/qt-6.4.2-mingw): unpacked from ../shared/windows/qt-6.4.2-mingw.tar.zst when that
# is beside the source tree, otherwise built from Debian's source package by build-qt.sh.
# Prints the Qt folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

bash "$source_dir/scripts/install-deps.sh" --windows >&2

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
