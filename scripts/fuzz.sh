#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with clang's libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz, and runs each for SECONDS (default 60), starting from
# the seeds the library writes itself and the harness's corpus folder. Fails when any harness finds a
# fault; the input that found it is left in build-fuzz/findings/<harness>/ and belongs, once mended,
# in tests/fuzz/corpus/<harness>/, where the normal test build replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/setup.sh" --fuzz
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHCY_FUZZ=ON -DHCY_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
harnesses=()
for source in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  harnesses+=("$name")
done
targets=()
for name in "${harnesses[@]}"; do targets+=("fuzz_$name" "replay_$name"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

failed=()
for name in "${harnesses[@]}"; do
  seeds="$build/fuzz-seeds/$name" work="$build/fuzz-work/$name" findings="$build/findings/$name"
  rm -rf "$seeds"
  mkdir -p "$work" "$findings"
  "$build/tests/fuzz/replay_$name" --seeds "$seeds" >/dev/null 2>&1
  corpora=("$work" "$seeds")
  [ -d "$root/tests/fuzz/corpus/$name" ] && corpora+=("$root/tests/fuzz/corpus/$name")
  echo "== $name: $seconds s"
  if ! "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${corpora[@]}" >"$build/findings/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 40 "$build/findings/$name.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "no findings"
