#!/usr/bin/env bash
# The whole test run: installs what it needs, builds and runs every test, then
# the same with AddressSanitizer + UndefinedBehaviorSanitizer and with
# ThreadSanitizer, then a short, bounded fuzz run of the search functions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== layering and format"
scripts/check-layers.sh
scripts/check-format.sh

jobs=${PENNIK_JOBS:-$(nproc)}
# Build folders: build, build-asan, build-tsan, build-fuzz (another prefix when two
# runs share a worktree).
b=${PENNIK_BUILD_PREFIX:-build}
fuzz_seconds=${PENNIK_FUZZ_SECONDS:-20}

echo "== build and test (with the Wayland tests on sway headless: label wayland)"
cmake -S . -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$b" -j"$jobs"
ctest --test-dir "$b" --output-on-failure -j"$jobs"

echo "== sanitizers (address, undefined)"
cmake -S . -B "$b-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENNIK_SANITIZE=ON -DPENNIK_BENCH=OFF >/dev/null
cmake --build "$b-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
  ctest --test-dir "$b-asan" --output-on-failure -j"$jobs" -LE wayland

echo "== threads (the tap thread, feeding threads, background jobs)"
cmake -S . -B "$b-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENNIK_TSAN=ON -DPENNIK_BENCH=OFF >/dev/null
cmake --build "$b-tsan" -j"$jobs"
# The end-to-end tests stay out: the whole program under ThreadSanitizer is
# too slow for a user's pace at the keyboard, which those tests keep. So do the
# ones on sway, in this pass and the one above.
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-qt.supp" \
  ctest --test-dir "$b-tsan" --output-on-failure -j"$jobs" -LE "e2e|wayland"

echo "== fuzz (${fuzz_seconds}s)"
CC=clang CXX=clang++ cmake -S . -B "$b-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPENNIK_FUZZ=ON -DPENNIK_TESTS=OFF -DPENNIK_BENCH=OFF >/dev/null
cmake --build "$b-fuzz" -j"$jobs" --target fuzz_search fuzz_x11_properties
mkdir -p "$b-fuzz/corpus" "$b-fuzz/corpus-x11"
"$b-fuzz/tests/fuzz/fuzz_search" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
  "$b-fuzz/corpus" tests/fuzz/seeds
"$b-fuzz/tests/fuzz/fuzz_x11_properties" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
  "$b-fuzz/corpus-x11" tests/fuzz/seeds-x11
