#!/usr/bin/env bash
# Cross-builds velmira for 64-bit Windows into build-windows/: velmira.exe and velmira-guardian.exe
# in build-windows/bin, and the Windows test suite. Installs what is missing first (mingw-w64,
# wine, NSIS, Qt 6.4.2 for mingw). The icon renderer and the virtual device the tests run beside
# wine are built for this machine into build-windows/host.
# --host-build DIR takes those two from a native build tree of this checkout instead (the test
# command's build/), so they are not compiled twice.
# Usage: bash scripts/windows/build.sh [--no-tests] [--host-build DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
tests=ON
host=build-windows/host
while [ $# -gt 0 ]; do
  case "$1" in
    --no-tests) tests=OFF ;;
    --host-build) host=${2:?--host-build needs a folder}; shift ;;
    *) echo "windows/build: unknown option '$1'" >&2; exit 2 ;;
  esac
  shift
done

qt=$(bash scripts/windows/install-deps.sh | tail -n 1)
jobs=$(nproc)

if [ "$host" = build-windows/host ]; then
  cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DVELMIRA_TESTS=OFF -DVELMIRA_BENCH=OFF \
    -DVELMIRA_TOOLS=OFF -DVELMIRA_CCACHE=ON >/dev/null
fi
cmake --build "$host" -j"$jobs" --target velmira_icon_render velmira-sim
host=$(cd "$host" && pwd)

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DVELMIRA_HOST_ICON_RENDER="$host/ui/velmira_icon_render" \
  -DVELMIRA_HOST_SIM="$host/bin/velmira-sim" \
  -DVELMIRA_TESTS=$tests -DVELMIRA_BENCH=OFF -DVELMIRA_TOOLS=OFF -DVELMIRA_CCACHE=ON >/dev/null
cmake --build build-windows -j"$jobs"
