#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release, in build-bench/) and runs them all: the
# kernels under Google Benchmark, the real main loop on every display, the
# whole programs' start-up and memory. Prints one table of figures against
# their targets. About half a minute once built.
#
#   bench/run.sh                 the whole table
#   bench/run.sh --reps=9        more repetitions of the loop
#   ORBIT_BENCH_TRACE=1 bench/run.sh   every repetition as it comes
#
# Any argument goes to orbit_bench (see bench/loop_bench.cpp).
source "$(dirname "$0")/../scripts/common.sh"
BENCH_BUILD="${ORBIT_BENCH_BUILD:-${ROOT}/build-bench}"

PACKAGES+=(libbenchmark-dev ninja-build)
install_missing

generator=()
if [ ! -f "${BENCH_BUILD}/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S "$ROOT" -B "$BENCH_BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DORBIT_BENCHMARKS=ON >/dev/null
cmake --build "$BENCH_BUILD" -j"${JOBS:-$(nproc)}" --target orbit_bench
cmake --build "$BENCH_BUILD" --target orbit_exact_math_bench >/dev/null && "${BENCH_BUILD}/bench/orbit_exact_math_bench"
# Whether a paced loop keeps its pace (three seconds a pace, wall time).
cmake --build "$BENCH_BUILD" --target pace_check >/dev/null && "${BENCH_BUILD}/bench/pace_check" || true
# The page's figure needs the browser build and Chromium: made where
# Emscripten, node and Chromium are installed (scripts/web_test.sh installs
# them); elsewhere the table says n/a.
page=()
if command -v emcc >/dev/null 2>&1 && command -v node >/dev/null 2>&1 &&
   { [ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null 2>&1; }; then
  if build_web >/dev/null; then
    page=(--page="$WEB_BUILD")
  else
    echo "bench/run.sh: the browser build failed: the page's figure is n/a" >&2
  fi
fi
exec "${BENCH_BUILD}/bench/orbit_bench" "${page[@]}" "$@"
