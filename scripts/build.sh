#!/usr/bin/env bash
# Configures and builds velmira, its tests, the virtual device and the benchmarks into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIRA_CCACHE=ON >/dev/null
cmake --build build -j"$(nproc)"
