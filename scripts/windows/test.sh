#!/usr/bin/env bash
# The Windows half of the test suite: cross-builds the Windows program and its tests
# (scripts/windows/build.sh) and runs them under wine through CTest, with the setup installed,
# started and removed again (tests/windows/installer_under_wine.sh). Every wine process runs where
# no COM port reaches this machine's serial ports (scripts/windows/wine.sh), in the test run's own
# wine prefix build-windows/wineprefix.
# Usage: bash scripts/windows/test.sh [--host-build DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows/build.sh "$@"
# A test program that hangs until its time limit (180 s, at most twice its longest run) is run again,
# up to three times in all (its first output stays in the log above); one that fails is not. In the
# runs of 2027-01-04 programs hung so mid-case, two at once, and once the same program twice.
ctest --test-dir build-windows --output-on-failure --timeout 600 -j"$(nproc)" --repeat after-timeout:3
