#!/usr/bin/env bash
# Installs what building, running and testing velmira need on Debian 12, skipping what is
# already there. Runs as root, or through sudo when it is available.
# Usage: bash scripts/install-deps.sh [--with-display] [--windows]
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  ccache  # the build trees and a second checkout share compiled objects
  libasan8 libubsan1  # gcc's sanitizer runtimes (build-essential brings them too)
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation fontconfig
  gputils
  poppler-utils  # pdftotext reads the calibration record's text back in the tests
  desktop-file-utils appstream
  locales
  libqt6svg6  # renders the SVG icon into the PNGs the build puts into the program
  dpkg-dev file lintian man-db  # scripts/package.sh (dpkg-shlibdeps) and the package's checks
)
for option in "$@"; do
  case "$option" in
    --with-display) packages+=(xvfb xauth) ;;
    # The Windows build: the cross-compiler, wine to run its tests, NSIS for the setup, the host Qt
    # tools (moc, rcc, uic), googletest's source and the fonts the offscreen platform draws with;
    # unzip for the test that unpacks the portable zip (tests/windows/installer_under_wine.sh).
    --windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 nsis zstd zip unzip
                          qt6-base-dev-tools googletest fonts-liberation
                          xvfb xauth) ;; # the session's end reaches a window of the system's, made on a display
    *) echo "install-deps: unknown option '$option'" >&2; exit 2 ;;
  esac
done

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The tests check that a comma-decimal locale does not change how amperes are read.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
