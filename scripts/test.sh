#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Fails when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHCY_SANITIZE=ON -DHCY_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
# Tests that load the library as a caller does read "HCYTFR.INI" at attach: keep them off the user's own.
export HCY_WINDOWS_DIR="$build/test-windows"
mkdir -p "$HCY_WINDOWS_DIR"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
