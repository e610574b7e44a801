#!/usr/bin/env bash
# Builds velmira and its virtual device (no tests, no benchmarks) and installs them for the current
# user: no root, no sudo, no password. Usage: bash scripts/install.sh [--prefix DIR]   (default ~/.local)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

prefix="$HOME/.local"
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) [ $# -ge 2 ] || { echo "install: --prefix needs a folder" >&2; exit 2; }; prefix=$2; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    -h|--help) sed -n '2,3s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "install: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

# What building the program needs; the tests' and benchmarks' packages are not asked for.
needed=(build-essential cmake pkg-config qt6-base-dev libgl-dev)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install: missing build packages: ${missing[*]}" >&2
  echo "install: install them once as root, then run this again:" >&2
  echo "    su -c 'bash $source_dir/scripts/install-deps.sh'" >&2
  exit 1
fi

# The program's folder also holds its side files (settings, calibration data, include files), so it
# gets a folder of its own; PATH reaches it through links.
program_dir="lib/velmira"
build="$source_dir/build-install"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_BINDIR="$program_dir" \
  -DVELMIRA_TESTS=OFF -DVELMIRA_BENCH=OFF -DVELMIRA_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$prefix" >/dev/null

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
case "$data_home" in /*) ;; *) data_home=$HOME/.local/share ;; esac
bin_dir="$HOME/.local/bin"
mkdir -p "$bin_dir" "$data_home/applications"
for p in velmira velmira-sim; do
  [ "$prefix/$program_dir/$p" -ef "$bin_dir/$p" ] || ln -sfn "$prefix/$program_dir/$p" "$bin_dir/$p"
done
entry=io.github.velmira.Velmira.desktop
[ "$prefix/share/applications/$entry" -ef "$data_home/applications/$entry" ] ||
  ln -sfn "$prefix/share/applications/$entry" "$data_home/applications/$entry"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data_home/applications" 2>/dev/null || true

echo
echo "Installed velmira into $prefix/$program_dir"
echo "  programs:      $bin_dir/velmira, $bin_dir/velmira-sim (links)"
echo "  run guardian:  $prefix/$program_dir/velmira-guardian (started by velmira from its folder)"
echo "  menu entry:    $data_home/applications/$entry"
"$prefix/$program_dir/velmira" --help | sed -n 's/^Settings file: */  settings file: /p; s/^Data folder: */  data folder:   /p'
case ":$PATH:" in
  *":$bin_dir:"*) ;;
  *) echo "  note: $bin_dir is not on your PATH yet; log out and in (Debian adds it when it exists), or run $bin_dir/velmira" ;;
esac
