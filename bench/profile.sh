#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the time of a pass goes: samples the real main loop with no display
# (the wholePassNoDisplay kernel, pinned to one CPU) with perf, and prints
# each stage's share of the samples, then the busiest functions.
#
#   bench/profile.sh             the lazy loop, as the programs run it
#   bench/profile.sh eager       the loop that writes everything every pass
#
# Needs perf (Debian: linux-perf) and a kernel that lets it sample
# (kernel.perf_event_paranoid <= 2, or root).
source "$(dirname "$0")/../scripts/common.sh"
BENCH_BUILD="${ORBIT_BENCH_BUILD:-${ROOT}/build-bench}"

PACKAGES+=(libbenchmark-dev ninja-build linux-perf)
install_missing

kernel=wholePassNoDisplay
[ "${1:-}" = eager ] && kernel=wholePassEager

generator=()
if [ ! -f "${BENCH_BUILD}/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S "$ROOT" -B "$BENCH_BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DORBIT_BENCHMARKS=ON >/dev/null
cmake --build "$BENCH_BUILD" -j"$(nproc)" --target orbit_kernels

data="$(mktemp)"
trap 'rm -f "$data"' EXIT
cpu="$(( $(nproc) - 1 ))"
taskset -c "$cpu" perf record -q -o "$data" "${BENCH_BUILD}/bench/orbit_kernels" \
  --benchmark_filter="^${kernel}\$" --benchmark_min_time=2 2>/dev/null | grep -E "^${kernel} "
perf report -i "$data" --no-children --sort symbol --stdio 2>/dev/null |
  awk -v kernel="$kernel" '
    /^ *[0-9.]+%/ {
      share = $1; sub("%", "", share)
      symbol = $0; sub(/^ *[0-9.]+% +\[[^]]*\] +/, "", symbol); sub(/[ \t]+(-[ \t]+)*$/, "", symbol)
      stage = "other"
      if (symbol ~ /pow|integrateStep|finishStep|adaptTimeStep/) stage = "integrator (integrateStep, finishStep, adaptTimeStep, pow)"
      else if (symbol ~ /clock_gettime|timeOfDay|readClock|vdso/) stage = "clock (readClock and the clock service)"
      else if (symbol ~ /plotPoint|drawStep|Plane::/) stage = "plot (projection, marker, segment)"
      else if (symbol ~ /StatusLine|TextLength|formatSingle|formatDouble|TextGrid|NumberText|layOut|roundTo16/) stage = "status line (divisions, kept values, writing them)"
      else if (symbol ~ /mainLine|checkpointTarget|idle|Program::/) stage = "main line (checkpoint test, stop answer, idle)"
      stages[stage] += share
      if (n < 15) { top[n++] = sprintf("  %6.2f%%  %s", share, symbol) }
    }
    END {
      printf "\nShare of the samples of %s, by stage of the pass:\n", kernel
      for (s in stages) printf "  %6.2f%%  %s\n", stages[s], s | "sort -rn"
      close("sort -rn")
      printf "\nBusiest functions:\n"
      for (i = 0; i < n; ++i) print top[i]
    }'
