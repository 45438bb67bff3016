#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the library in release form and runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
export HCY_INSTALL_DIR="$build/share/hcytfutl"
"$build/tools/hcyinfo" "$build/exports/libhcytfutl.so"
