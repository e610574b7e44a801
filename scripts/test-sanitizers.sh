#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer
# into build-asan/ and runs it headless. Any report aborts the test process, so the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debug: the sanitized objects compile a third faster without optimisation, and the suite's time
# is mostly process start-up either way.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMIRA_BENCH=OFF -DVELMIRA_TOOLS=OFF -DVELMIRA_INSTALL_TEST=OFF -DVELMIRA_CCACHE=ON \
  -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build build-asan -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Only leaks allocated inside system libraries may be listed there; see the file for the rule.
export LSAN_OPTIONS=suppressions="$PWD/tests/sanitizers/lsan.supp"
ctest --test-dir build-asan --output-on-failure --timeout 900 -j"$(nproc)"
