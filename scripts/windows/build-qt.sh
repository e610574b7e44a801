#!/usr/bin/env bash
# Builds Qt 6.4.2's qtbase for x86_64-w64-mingw32 (posix threads) from Debian 12's own source
# package into the folder given (Core, Gui, Widgets, Test; the windows, offscreen and minimal
# platforms), with Debian's Qt 6.4.2 tools as the host Qt. About 80 CPU-minutes: the scripts use the
# prebuilt archive instead when it is there.
# Usage: bash scripts/windows/build-qt.sh PREFIX
set -euo pipefail
prefix=${1:?usage: build-qt.sh PREFIX}
here=$(cd "$(dirname "$0")" && pwd)

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev ninja-build cmake </dev/null
# The source package needs a deb-src line for bookworm main.
if ! grep -rqs '^deb-src .*bookworm main\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo 'deb-src http://deb.debian.org/debian bookworm main' | "${as_root[@]}" tee /etc/apt/sources.list.d/velmira-deb-src.list >/dev/null
  "${as_root[@]}" apt-get update -qq
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq qt6-base=6.4.2+dfsg-10 >/dev/null 2>&1 || apt-get source -qq qt6-base >/dev/null)
src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-6.4.2*' | head -n 1)
[ -n "$src" ] || { echo "build-qt: no qt6-base 6.4.2 source" >&2; exit 1; }

mkdir -p "$prefix"
cp "$here/mingw-posix.cmake" "$prefix/mingw-posix.cmake"
# Pitfalls of 6.4.2: OpenGL must be off at the input too, direct2d must stay on (qwindows.dll does
# not link without it), and the +dfsg source has no wintab.
cmake -G Ninja -S "$src" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-posix.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_zstd=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON \
  -DINPUT_openssl=no >/dev/null
cmake --build "$work/build" -j"$(nproc)"
cmake --install "$work/build" >/dev/null
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# The toolchain file Qt wrote chains to ours by its absolute path; it stays beside the prefix.
echo "Qt 6.4.2 (Debian qt6-base source), qtbase only, cross-built for x86_64-w64-mingw32 (posix threads)." >"$prefix/VERSION.txt"
