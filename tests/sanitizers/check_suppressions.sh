#!/usr/bin/env bash
# Holds a LeakSanitizer suppression file to its rule: every suppression names a system library by its
# file name (leak:libNAME.so), never one of Qt's or ours, and has a comment line right above it.
# Prints each breach and exits 1 when there is one.
set -euo pipefail
file=$1
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
known=$("$ldconfig" -p)
status=0
above=""
number=0
breach() {
  echo "$file:$number: $1: $line" >&2
  status=1
}
while IFS= read -r line || [[ -n $line ]]; do
  number=$((number + 1))
  if [[ -z ${line//[[:space:]]/} || $line == \#* ]]; then
    above=$line
    continue
  fi
  if [[ $line =~ ^leak:(lib[A-Za-z0-9_.+-]+\.so)$ ]]; then
    library=${BASH_REMATCH[1]}
    case $library in
      libQt* | *velmira*) breach "names a library our code calls into" ;;
      *) grep -q "^[[:space:]]*${library//./\\.}" <<<"$known" || breach "names no library the system knows" ;;
    esac
  else
    breach "does not name a library"
  fi
  [[ $above == \#* ]] || breach "has no comment above it"
  above=$line
done <"$file"
exit $status
