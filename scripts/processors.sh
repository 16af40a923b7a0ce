#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same digits on other processors. Builds ORBFINE, ORBWIDE and
# orbit_replay alone (ORBIT_PROGRAMS_ONLY) for this machine and, with
# Debian's cross compilers, for aarch64, armhf (32-bit), s390x (big-endian)
# and i386 (32-bit x86, its arithmetic on SSE); replays the whole runs of
# tests/replay/cases.tsv on each under qemu-user, and a short dialogue
# with each program itself, and compares the transcripts byte for byte
# with this machine's. Then checks that a 32-bit x86 build left to the x87
# unit's wider arithmetic is refused. Prints one table and fails on any
# target not built, any transcript that differs, or a refusal missing.
#   scripts/processors.sh        (JOBS=N for at most N compilers at once)
# Meant for an x86-64 Debian machine; the builds go to build-processors/.
source "$(dirname "$0")/common.sh"
PACKAGES=(g++ cmake make g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
          g++-i686-linux-gnu qemu-user)
install_missing

OUT="${ROOT}/build-processors"
JOBS="${JOBS:-$(nproc)}"
# name, compiler prefix, qemu-user emulator
TARGETS=("aarch64 aarch64-linux-gnu qemu-aarch64"
         "armhf arm-linux-gnueabihf qemu-arm"
         "s390x s390x-linux-gnu qemu-s390x"
         "i386 i686-linux-gnu qemu-i386")
# Short dialogues of the programs themselves, ending at a question (a
# later end would depend on the wall clock): declined, and a break at the
# launch.
DIALOGUES=("ORBFINE n\n" "ORBWIDE y\n1\n12\x03\n")

mkdir -p "$OUT"
rm -rf "$OUT/transcripts"

# Configures and builds one target into $OUT/NAME; its output in NAME.log.
build_target() {
  local name="$1"; shift
  {
    cmake -S "$ROOT" -B "$OUT/$name" -DCMAKE_BUILD_TYPE=Release -DORBIT_PROGRAMS_ONLY=ON "$@" &&
      cmake --build "$OUT/$name" -j"$JOBS" --target ORBFINE ORBWIDE orbit_replay
  } > "$OUT/$name.log" 2>&1
}

# Replays the table and the dialogues with one target's build into
# $OUT/transcripts/NAME, each command run through RUNNER... (the emulator).
replay_target() {
  local name="$1"; shift
  local dir="$OUT/transcripts/$name"
  "$ROOT/scripts/replay.sh" "$dir/cases" "$@" "$OUT/$name/orbit_replay"
  mkdir -p "$dir/programs"
  local dialogue program
  for dialogue in "${DIALOGUES[@]}"; do
    program="${dialogue%% *}"
    printf '%b' "${dialogue#* }" | "$@" "$OUT/$name/$program" > "$dir/programs/$program.txt"
  done
}

# "yes", with the number of compiler warnings where there are any.
built_text() {
  local warnings
  warnings=$(grep -c 'warning:' "$OUT/$1.log" || true)
  [ "$warnings" -eq 0 ] && echo yes || echo "yes, $warnings warnings"
}

echo "== this machine ($(uname -m)), with its own generators"
status=0
declare -A built
if build_target native; then built[native]=$(built_text native); else built[native]=no; fi
[ "${built[native]}" != no ] || { tail -20 "$OUT/native.log"; exit 1; }
# The cross builds take the Shift JIS generator built for this machine.
for target in "${TARGETS[@]}"; do
  read -r name prefix emulator <<< "$target"
  echo "== $name ($prefix-g++)"
  if build_target "$name" -DCMAKE_CXX_COMPILER="$prefix-g++" -DORBIT_GENERATORS_DIR="$OUT/native/tools"; then
    built[$name]=$(built_text "$name")
  else
    built[$name]=no
    tail -20 "$OUT/$name.log"
    status=1
  fi
done

echo "== replaying $(grep -c -v -e '^#' -e '^$' "$ROOT/tests/replay/cases.tsv") cases on each"
replay_target native
pids=()
for target in "${TARGETS[@]}"; do
  read -r name prefix emulator <<< "$target"
  [ "${built[$name]}" != no ] || continue
  replay_target "$name" "$emulator" -L "/usr/$prefix" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

# The x87 unit's arithmetic must be refused at compile time, with a word on
# the flags to use.
refusal=$(i686-linux-gnu-g++ -std=c++20 -I"$ROOT" -mfpmath=387 -fsyntax-only \
          "$ROOT/console/number_text.cpp" 2>&1 || true)
if grep -q 'static assertion failed.*-msse2 -mfpmath=sse' <<< "$refusal"; then
  x87="refused: $(grep -o 'static assertion failed.*' <<< "$refusal" | head -1)"
else
  x87="NOT refused"
  status=1
fi

reference="$OUT/transcripts/native"
total=$(ls "$reference/cases" | wc -l)
echo
printf '%-9s %-10s %-16s %s\n' target built "identical cases" "the programs' own transcripts"
printf '%-9s %-10s %-16s %s\n' "$(uname -m)" "${built[native]}" "reference ($total)" reference
for target in "${TARGETS[@]}"; do
  read -r name prefix emulator <<< "$target"
  cases=-
  programs=-
  if [ "${built[$name]}" != no ]; then
    same=0
    for file in "$reference/cases"/*.txt; do
      cmp -s "$file" "$OUT/transcripts/$name/cases/$(basename "$file")" && same=$((same + 1))
    done
    cases="$same of $total"
    [ "$same" -eq "$total" ] || status=1
    if diff -r -q "$reference/programs" "$OUT/transcripts/$name/programs" > /dev/null; then
      programs=identical
    else
      programs=differ
      status=1
    fi
  fi
  printf '%-9s %-10s %-16s %s\n' "$name" "${built[$name]}" "$cases" "$programs"
done
echo
echo "i386 with the x87 unit (-mfpmath=387): $x87"
if [ $status -ne 0 ]; then
  echo "== some processor differs or did not build (transcripts in $OUT/transcripts)" >&2
fi
exit $status
