#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same digits everywhere: builds the project with gcc (build/) and with
# clang (build-clang/), runs the whole suite of the gcc build with the C
# library's fused multiply-add path switched off and the whole suite of the
# clang build, then replays the whole runs of tests/replay/cases.tsv with
# the three (gcc, gcc with the fused path off, clang) and compares their
# transcripts byte for byte. Fails on any failing test or any difference.
#   scripts/crosscheck.sh
source "$(dirname "$0")/common.sh"
PACKAGES+=(clang)
install_missing

CLANG_BUILD="${ROOT}/build-clang"
# glibc picks its pow, sin and cos at run time; these switch the fused path off.
UNFUSED=(env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA)

build
cmake -S "$ROOT" -B "$CLANG_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DORBIT_BENCHMARKS=OFF >/dev/null
cmake --build "$CLANG_BUILD" -j"$(nproc)"

echo "== the gcc build's suite with the fused path off"
(cd "$BUILD" && "${UNFUSED[@]}" ctest --output-on-failure -j"$(nproc)")
echo "== the clang build's suite"
(cd "$CLANG_BUILD" && ctest --output-on-failure -j"$(nproc)")

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$ROOT/scripts/replay.sh" "$out/gcc" "$BUILD/orbit_replay"
"$ROOT/scripts/replay.sh" "$out/gcc-unfused" "${UNFUSED[@]}" "$BUILD/orbit_replay"
"$ROOT/scripts/replay.sh" "$out/clang" "$CLANG_BUILD/orbit_replay"
cases=$(ls "$out/gcc" | wc -l)
status=0
diff -r "$out/gcc" "$out/gcc-unfused" || status=1
diff -r "$out/gcc" "$out/clang" || status=1
if [ $status -eq 0 ]; then
  echo "== ${cases} transcripts identical across gcc, gcc with the fused path off, and clang"
else
  echo "== the transcripts differ" >&2
fi
exit $status
