#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS: builds the fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzzer, and fuzzes the analysis for SECONDS seconds from the
# generated seeds, the kept regressions and the bitmap corpus (QBS_CORPUS_DIR, where present). Exits
# non-zero on any finding; the input that caused it is left in build/fuzzer/findings/.
set -euo pipefail
if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS" >&2
  exit 2
fi
seconds=$1
cd "$(dirname "$0")/.."
source scripts/lib/apt.sh
source scripts/lib/corpus.sh
ensure_packages clang-14 libclang-rt-14-dev cmake ninja-build libxxhash-dev

# Not build/fuzz: that is where the default build keeps its fuzz/ folder.
build=build/fuzzer
inputs=("$build/corpus" "$build/seeds" fuzz/regressions)
if corpus_present "fuzzing from the generated seeds only"; then
  inputs+=("$QBS_CORPUS_DIR")
fi
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DQBS_BUILD_TESTS=OFF -DQBS_BUILD_TOOLS=OFF -DQBS_BUILD_FUZZER=ON >/dev/null
cmake --build "$build" -j4 --target bitmap_fuzzer bitmap_seeds

rm -rf "$build/seeds" "$build/findings"
mkdir -p "$build/seeds" "$build/corpus" "$build/findings"
"$build/fuzz/bitmap_seeds" "$build/seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
"$build/fuzz/bitmap_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=16 -max_len=65536 -print_final_stats=1 -dict=fuzz/bitmap.dict \
  -artifact_prefix="$build/findings/" "${inputs[@]}" 2>&1 | tee "$build/fuzz.log" || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$build/findings")" ]; then
  echo "fuzz: FINDING (status $status); inputs in $build/findings/" >&2
  exit 1
fi
echo "fuzz: no finding in $seconds seconds, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz.log" | grep -o '[0-9]*$') executions"
