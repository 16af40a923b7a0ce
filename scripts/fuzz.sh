#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one.
#   scripts/fuzz.sh                 a short run of each (20000 inputs), as in CI
#   scripts/fuzz.sh -runs=10000000  any libFuzzer options, e.g. -max_total_time=600
#   FUZZ_TARGETS="key_decoder" scripts/fuzz.sh ...   only some targets
# Each target keeps its corpus in build-fuzz/corpus/<target>; a crash is
# written to build-fuzz/crashes/ and makes the script fail.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ROOT}/build-fuzz"
TARGETS=(${FUZZ_TARGETS:-number_entry text_entry line_editor key_decoder})
OPTIONS=("$@")
[ ${#OPTIONS[@]} -eq 0 ] && OPTIONS=(-runs=20000)

# The whole project instrumented, so that the fuzzer sees coverage in the
# console's code and the sanitizers watch it; no tests or benchmarks.
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBIT_FUZZ=ON -DORBIT_TESTS=OFF -DORBIT_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

mkdir -p "$BUILD/crashes"
status=0
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t"
  echo "== fuzz_$t ${OPTIONS[*]}"
  # Entries hold at most 255 bytes; longer inputs still matter for the
  # decoder and the editor (keys beyond a full entry).
  if ! "$BUILD/fuzz/fuzz_$t" -max_len=600 -print_final_stats=1 -artifact_prefix="$BUILD/crashes/$t-" \
      "${OPTIONS[@]}" "$BUILD/corpus/$t" 2>"$BUILD/fuzz_$t.log"; then
    status=1
    tail -30 "$BUILD/fuzz_$t.log"
  fi
  grep -E "^stat::number_of_executed_units|^Done|SUMMARY|ERROR" "$BUILD/fuzz_$t.log" || true
done
exit $status
