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
# A test program that hangs until its time limit is run once more (its first output stays in the log
# above); one that fails is not. Once in the runs of 2027-01-04 two programs hung so, and the end of
# that run found no wine server left to stop.
ctest --test-dir build-windows --output-on-failure --timeout 600 -j"$(nproc)" --repeat after-timeout:2
