#!/usr/bin/env bash
# Runs a Windows program under wine where it can reach no serial port of this machine: wine maps
# COM1 (or the first free COMn) to /dev/ttyS0, which is the system console on these machines. So
# wine runs in a mount namespace of its own in which every /dev/ttyS* node is /dev/null, and its
# wineserver is started inside such a namespace too (the first wine process of a prefix starts it).
# Qt and the mingw runtime are found through WINEPATH; wine drops variables beginning with QT_, so
# WINEQT_... stand in for them.
# Usage: WINEPREFIX=DIR [VELMIRA_QT_MINGW=DIR] bash scripts/windows/wine.sh PROGRAM.exe ARGS...
#        WINEPREFIX=DIR bash scripts/windows/wine.sh wineserver -k|-w
set -euo pipefail
: "${WINEPREFIX:?wine.sh needs a WINEPREFIX of its own}"
qt=${VELMIRA_QT_MINGW:-$HOME/.cache/velmira/qt-6.4.2-mingw}
runtime=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
threads=/usr/x86_64-w64-mingw32/lib
export WINEPATH="Z:${qt//\//\\}\\bin;Z:${runtime//\//\\};Z:${threads//\//\\}${WINEPATH:+;$WINEPATH}"
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEQT_PLUGIN_PATH=${WINEQT_PLUGIN_PATH:-Z:${qt//\//\\}\\plugins}
# A test that needs windows of the system (not offscreen Qt) names its X display in VELMIRA_WINE_DISPLAY.
unset DISPLAY WAYLAND_DISPLAY
[ -n "${VELMIRA_WINE_DISPLAY:-}" ] && export DISPLAY=$VELMIRA_WINE_DISPLAY
# "wineserver ARGS" (-k, -w) goes to the prefix's server itself.
if [ "${1:-}" = wineserver ]; then
  shift
  set -- /usr/lib/wine/wineserver "$@"
else
  set -- /usr/lib/wine/wine64 "$@"
fi
hide='for f in /dev/ttyS*; do [ -e "$f" ] && mount --bind /dev/null "$f"; done; exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -m --propagation private bash -c "$hide" wine.sh "$@"
fi
# Without root a user namespace of its own gives the mount namespace.
exec unshare -r -m --propagation private bash -c "$hide" wine.sh "$@"
