#!/usr/bin/env bash
# Runs the program's command-line answers as a user would, with no display to connect to.
set -u
velmira=$1
failed=0
check() { # name, expected exit code, then the command
    local name=$1 want=$2
    shift 2
    "$@" >out.txt 2>err.txt
    local got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: exit $got, expected $want"; cat out.txt err.txt; failed=1
    fi
}
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
before=$(ls -A "$(dirname "$velmira")")

check help 0 "$velmira" --help
grep -q '^Usage: velmira \[options\]' out.txt || { echo "FAIL help: no usage line"; failed=1; }
check version 0 "$velmira" --version
grep -qx 'velmira [0-9][0-9.]*' out.txt || { echo "FAIL version: $(cat out.txt)"; failed=1; }
check list-ports 0 "$velmira" --list-ports
[ -s out.txt ] && [ ! -s err.txt ] || { echo "FAIL list-ports: nothing on stdout or a complaint"; cat err.txt; failed=1; }
check unknown 2 "$velmira" --no-such-option
[ ! -s out.txt ] && grep -q "Unknown option 'no-such-option'" err.txt && grep -q '^Usage:' err.txt ||
    { echo "FAIL unknown: error or usage missing from stderr"; cat out.txt err.txt; failed=1; }
# None of them may have written a side file beside the executable.
[ "$(ls -A "$(dirname "$velmira")")" = "$before" ] || { echo "FAIL files appeared beside the executable"; failed=1; }
[ $failed = 0 ] && echo "command line answers without a display: ok"
exit $failed
