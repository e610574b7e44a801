#!/usr/bin/env bash
# Builds the Debian package build-package/velmira_<version>-1_<arch>.deb: the program built for a
# system-wide install under /usr (settings and data in each user's own folders), with Debian's
# hardening flags, stripped, its Depends computed by dpkg-shlibdeps.
# Usage: bash scripts/package.sh [--build-dir DIR]   (default build-package/ in the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build="$source_dir/build-package"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "package: --build-dir needs a folder" >&2; exit 2; }; build=$2; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; shift ;;
    -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "package: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

needed=(build-essential cmake pkg-config qt6-base-dev libgl-dev dpkg-dev file)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "package: missing build packages: ${missing[*]}" >&2
  echo "package: install them once as root: su -c 'bash $source_dir/scripts/install-deps.sh'" >&2
  exit 1
fi

# Debian's compiler and linker flags, all hardening on: fortified functions, stack protector,
# position-independent code, relocations read-only and bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DVELMIRA_PACKAGED=ON -DVELMIRA_TESTS=OFF -DVELMIRA_BENCH=OFF -DVELMIRA_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB -B "$build" >/dev/null)

deb="$build/velmira_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package: $deb was not made" >&2; exit 1; }
echo "$deb"
