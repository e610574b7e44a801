#!/usr/bin/env bash
# package_contents.sh SOURCE_DIR PACKAGE_BUILD_DIR
# Builds the Debian package with scripts/package.sh and checks it as apt, the desktop, man and
# lintian read it, and that the packaged program keeps its files in the user's folders.
set -u
source=$1
build=$2
id=io.github.velmira.Velmira
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$source/scripts/package.sh" --build-dir "$build" >"$work/package.log" 2>&1 ||
  { tail -40 "$work/package.log"; echo "FAIL: scripts/package.sh"; exit 1; }
deb=$(tail -n 1 "$work/package.log")
version=$(sed -n 's/^project(velmira VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ "$deb" = "$build/velmira_${version}-1_${arch}.deb" ] || fail "package file is '$deb'"
[ -f "$deb" ] || { echo "FAIL: no package"; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmira ] || fail "Package: $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
field Description | sed -n 1p | grep -q '^service and calibration tool' || fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
[ -z "$(field Recommends)" ] || fail "Recommends: $(field Recommends)"
[ -z "$(field Suggests)" ] || fail "Suggests: $(field Suggests)"
depends=$(field Depends)

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
# Every library the programs load comes from a package named in Depends, with a version bound.
for program in velmira velmira-guardian velmira-sim; do
  for library in $(objdump -p "$work/root/usr/bin/$program" | awk '/NEEDED/ {print $2}'); do
    path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64|AArch64|ARM|i386|ppc|s390/ {print $NF; exit}')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v l="$library" '$1 == l {print $NF; exit}')
    # dpkg knows a library by the path its package ships, which may be the /lib link of /usr/lib.
    owner=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | sed -n '1s/:.*//p')
    [ -n "$owner" ] || { fail "$program: no package owns $library"; continue; }
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$owner (>= [^)]*)$" ||
      fail "$program loads $library of $owner, which Depends ($depends) does not name with a version"
  done
done

# The file list: the programs, the desktop files, the manual pages and Debian's documents, nothing else.
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ {print $6}' "$work/contents" | sort >"$work/files"
sort >"$work/expected" <<EOS
./usr/bin/velmira
./usr/bin/velmira-guardian
./usr/bin/velmira-sim
./usr/share/applications/$id.desktop
./usr/share/doc/velmira/changelog.Debian.gz
./usr/share/doc/velmira/copyright
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/velmira-sim.1.gz
./usr/share/man/man1/velmira.1.gz
./usr/share/metainfo/$id.metainfo.xml
EOS
diff -u "$work/expected" "$work/files" >"$work/files.diff" || { cat "$work/files.diff"; fail "file list"; }
awk '$2 != "root/root" {print "FAIL: owner " $2 " of " $6; bad=1} END {exit bad}' "$work/contents" || failed=1
awk '($6 ~ /\/usr\/bin\/./ && $1 != "-rwxr-xr-x") || ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
     ($6 !~ /\/usr\/bin\// && $1 ~ /^-/ && $1 != "-rw-r--r--") {print "FAIL: mode " $1 " of " $6; bad=1}
     END {exit bad}' "$work/contents" || failed=1

# The menu entry starts the program on PATH and names the icon of the hicolor theme.
entry="$work/root/usr/share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
[ "$(sed -n 's/^Exec=//p' "$entry")" = velmira ] || fail "Exec=$(sed -n 's/^Exec=//p' "$entry")"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "$id" ] || fail "Icon=$icon"
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon in hicolor"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }

# The manual pages render without a warning.
for page in velmira velmira-sim; do
  file="$work/root/usr/share/man/man1/$page.1.gz"
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -Eq "^ *$page +- " || fail "man $page has no NAME line"
done
MANWIDTH=80 man -l "$work/root/usr/share/man/man1/velmira.1.gz" 2>/dev/null | grep -q dialout ||
  fail "velmira(1) does not name the dialout group"

# Debian's changelog names the version being packaged.
zcat "$work/root/usr/share/doc/velmira/changelog.Debian.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "${version}-1" ] ||
  fail "changelog.Debian is not at ${version}-1"

# The packaged program in a folder the test's account may write (as root, every folder is): it
# still names the user's folders, and creates nothing beside itself.
mkdir -p "$work/home"
before=$(ls -A "$work/root/usr/bin")
help=$(env -i HOME="$work/home" PATH=/usr/bin:/bin "$work/root/usr/bin/velmira" --help)
printf '%s\n' "$help" | grep -qx "Settings file: *$work/home/.config/velmira/velmira.ini" ||
  fail "packaged settings file: $help"
printf '%s\n' "$help" | grep -qx "Data folder: *$work/home/.local/share/velmira/" || fail "packaged data folder: $help"
# The package manager owns the program's folder: no settings file is looked for there.
printf '%s\n' "$help" | grep -q "usr/bin/velmira.ini" && fail "packaged help names a settings file beside the program: $help"
[ "$("$work/root/usr/bin/velmira" --version)" = "velmira $version" ] || fail "velmira --version"
"$work/root/usr/bin/velmira-sim" --help | grep -q '^usage: velmira-sim' || fail "velmira-sim --help"
[ "$(ls -A "$work/root/usr/bin")" = "$before" ] || fail "files appeared beside the packaged program"

# lintian: no error; its warnings and notes are shown for the record.
lintian --info --display-info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
grep -v '^N:' "$work/lintian.log" | sed 's/^/lintian: /'

[ $failed = 0 ] && echo "package $(basename "$deb") checks out"
exit $failed
