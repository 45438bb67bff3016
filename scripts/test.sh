#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then the tests of threads once more with
# ThreadSanitizer. Fails when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build-test"
# HCY_JOBS caps the parallel jobs on a machine shared with other builds.
jobs="${HCY_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHCY_SANITIZE=ON -DHCY_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
# Tests that load the library as a caller does read "HCYTFR.INI" at attach: keep them off the user's own.
export HCY_WINDOWS_DIR="$build/test-windows"
mkdir -p "$HCY_WINDOWS_DIR"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

# The tests of the worker threads, the stop protocol, the display window, the wait dialog, the
# host's interrupt and the transfers of one process at once, once more, built with ThreadSanitizer: a race fails them.
tsan="$root/build-test-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DHCY_TSAN=ON
cmake --build "$tsan" -j "$jobs" --target test_transfer test_hostdb test_services_host test_services_ui test_load
export HCY_WINDOWS_DIR="$tsan/test-windows"
mkdir -p "$HCY_WINDOWS_DIR"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 \
  -R '^(StopApiTest|ReceiveApiTest|SendApiTest|HtmlApiTest|LibraryApiTest|ReceiveToDiskTest|DisplayWindowTest|WaitDialogTest|SessionTest|Errors|HeadlessUiTest|DialogControlsTest)\.|^TransferLoad\.EightTransfersOnThreadsOfOneProcess$'
