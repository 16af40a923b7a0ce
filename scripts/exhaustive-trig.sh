#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The single sine and cosine of every single argument below 2^27 in
# magnitude (the range the integrator accepts), both signs, against GNU
# MPFR's correctly rounded values: about 2.6 billion arguments. Not part of
# the test suite: it takes a few minutes on 15 cores.
#   scripts/exhaustive-trig.sh [THREADS [LIMIT]]
# THREADS defaults to every core; LIMIT (a single, up to 134217728) checks
# only the arguments below it. Prints the number checked, the mismatches,
# how often the slow path decided, and the time; fails on any mismatch.
source "$(dirname "$0")/common.sh"
install_missing
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target exhaustive_trig
exec "$BUILD/exhaustive_trig" "$@"
