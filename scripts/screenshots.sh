#!/usr/bin/env bash
# Renders docs/main-window.png and docs/calibration-window.png from the real windows, offscreen,
# and docs/calibration-record.png from the page of a record saved through the real dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velmira-shots
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/bin/velmira-shots docs
pdftoppm -png -r 60 -singlefile docs/calibration-record.pdf docs/calibration-record
rm docs/calibration-record.pdf
echo "screenshots: docs/main-window.png docs/calibration-window.png docs/calibration-record.png"
