#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Replays every case of tests/replay/cases.tsv and writes one transcript per
# case into OUTDIR:
#   scripts/replay.sh OUTDIR RUNNER...
# RUNNER is the command that runs orbit_replay (for example
# build/orbit_replay); the same cases replayed by two builds must give the
# same files, byte for byte (compare them with diff -r).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 OUTDIR RUNNER..." >&2; exit 2; }
out="$1"; shift
mkdir -p "$out"
while IFS=$'\t' read -r name program start rate answers; do
  case "$name" in ''|'#'*) continue ;; esac
  printf '%b' "$answers" | "$@" "$program" "$start" "$rate" > "$out/$name.txt"
done < "$ROOT/tests/replay/cases.tsv"
