#!/usr/bin/env bash
# install_validates.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
id=io.github.velmira.Velmira
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A space and a dollar sign in the prefix: the entry's Exec must quote and escape them.
prefix="$work/home of \$USER/velmira"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

for f in bin/velmira bin/velmira-guardian bin/velmira-sim; do
    [ -x "$prefix/$f" ] || fail "$f not installed"
done
entry="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
icon="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
[ -f "$icon" ] && grep -q '<svg' "$icon" || fail "no SVG icon"

desktop-file-validate "$entry" || fail "desktop-file-validate"
# Every installed file is in the manifest that removes the install again.
for f in "$entry" "$metainfo" "$icon" "$prefix/bin/velmira"; do
    grep -qxF "$f" "$build/install_manifest.txt" || fail "install_manifest.txt lacks $f"
done
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

# Undo the desktop file's string escapes, then the quoting of the command line.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=$(printf '%s' "$exec_line" | sed -e 's/^"\(.*\)"$/\1/' -e 's/\\\\/\\/g' -e 's/\\\([\\"`$]\)/\1/g')
[ "$program" = "$prefix/bin/velmira" ] || fail "Exec names '$program', not the installed program"
[ "$(sed -n 's/^Icon=//p' "$entry")" = "$icon" ] || fail "Icon does not name the installed icon"
# X11 names a Qt window's instance after the program file; the desktop matches the entry by it.
[ "$(sed -n 's/^StartupWMClass=//p' "$entry")" = "$(basename "$program")" ] || fail "StartupWMClass is not the program's name"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metadata does not launch $id.desktop"

# The screenshots are the committed pictures of docs/.
for png in $(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -s "$source/docs/$png" ] || fail "screenshot $png is not in docs/"
done
[ "$(grep -c '<image' "$metainfo")" = 2 ] || fail "expected both windows among the screenshots"

# The installed program answers from its new place, still without a display.
"$prefix/bin/velmira" --version | grep -qx 'velmira [0-9.]*' || fail "installed velmira --version"

[ $failed = 0 ] && echo "installed tree validates"
exit $failed
