#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless; then builds it again
# with the address and undefined-behaviour sanitizers and runs it once more; then cross-builds the
# Windows program and runs its tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 300 -j"$(nproc)"
bash scripts/test-sanitizers.sh
# The Windows half takes the icon renderer and the virtual device from the build above.
bash scripts/windows/test.sh --host-build build
