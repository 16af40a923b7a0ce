#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ORBFINE.exe, ORBWIDE.exe and orbit_replay.exe for Windows (x86-64),
# cross-built with Debian's mingw-w64 (cmake/mingw-w64-x86_64.cmake: the
# programs alone, ORBIT_PROGRAMS_ONLY, the runtime linked in) and run
# under wine: the whole runs of tests/replay/cases.tsv, and dialogues of
# the programs themselves as transcripts with redirected input, compared
# byte for byte with this machine's build of the same sources. Checks that
# the programs need no DLL but Windows' own. Prints one table, the
# programs' sizes and the time to the first question under wine, and
# fails on a build that fails, a DLL of MinGW's, or any transcript that
# differs.
#   scripts/windows.sh        (JOBS=N for at most N compilers at once)
# Meant for an x86-64 Debian machine; the builds go to build-windows/,
# wine's prefix too (WINEPREFIX=build-windows/wine).
source "$(dirname "$0")/common.sh"
PACKAGES=(g++ cmake make g++-mingw-w64-x86-64-posix wine64)
install_missing

OUT="${ROOT}/build-windows"
JOBS="${JOBS:-$(nproc)}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || { WINE=wine64; WINESERVER=wineserver; }
export WINEPREFIX="$OUT/wine" WINEDEBUG=-all
# Dialogues of the programs themselves, each ending at a question (a
# later end would depend on the wall clock, as the orbit's frames do): the
# Earth-like launch typed up to its last answer; declined; a break in the
# launch.
DIALOGUES=("earth ORBFINE y\n1\n0\n1\n" "earth ORBWIDE y\n1\n0\n1\n" "declined ORBFINE n\n"
           "break ORBWIDE y\n1\n12\x03\n")
# The Earth-like launch through to its orbit, which runs until the input
# ends at its stop question: its frames and the figures at its end depend
# on the wall clock, so only its exit status and that it reaches the stop
# question are compared.
LAUNCH='y\n1\n0\n1\n1\n'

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

# The table and the dialogues with one build (programs named PROGRAM plus
# SUFFIX) into $OUT/transcripts/NAME, each command run through RUNNER...
replay_target() {
  local name="$1" suffix="$2"; shift 2
  local dir="$OUT/transcripts/$name"
  "$ROOT/scripts/replay.sh" "$dir/cases" "$@" "$OUT/$name/orbit_replay$suffix"
  mkdir -p "$dir/programs"
  local dialogue label program answers
  for dialogue in "${DIALOGUES[@]}"; do
    read -r label program answers <<< "$dialogue"
    printf '%b' "$answers" | "$@" "$OUT/$name/$program$suffix" > "$dir/programs/$label-$program.txt"
  done
  for program in ORBFINE ORBWIDE; do
    local status=0
    printf '%b' "$LAUNCH" | "$@" "$OUT/$name/$program$suffix" > "$dir/launch-$program.txt" ||
      status=$?
    echo "$status" > "$dir/launch-$program.status"
  done
}

warnings_of() { grep -c 'warning:' "$OUT/$1.log" || true; }

status=0
echo "== this machine ($(uname -m)), with its own generators"
build_target native || { tail -20 "$OUT/native.log"; exit 1; }
echo "== windows-x86_64 (x86_64-w64-mingw32-g++-posix)"
# SDL2 and libpng for the window and the pictures linked into the programs.
"$ROOT/scripts/windows_libraries.sh" "$OUT/libraries" || exit 1
built=yes
if build_target windows -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
     -DORBIT_GENERATORS_DIR="$OUT/generators" -DORBIT_WINDOWS_LIBRARIES="$OUT/libraries"; then
  warnings=$(warnings_of windows)
  [ "$warnings" -eq 0 ] || { built="yes, $warnings warnings"; status=1; }
else
  built=no
  tail -20 "$OUT/windows.log"
  status=1
fi

# Only Windows' own DLLs: no libstdc++, libgcc or winpthread of MinGW's.
dlls=-
if [ "$built" != no ]; then
  dlls=""
  for program in ORBFINE ORBWIDE orbit_replay; do
    dlls+=" $(x86_64-w64-mingw32-objdump -p "$OUT/windows/$program.exe" |
              sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
  done
  dlls=$(tr ' ' '\n' <<< "$dlls" | sed '/^$/d' | sort -u | tr '\n' ' ')
  if grep -qiE 'libstdc|libgcc|winpthread|libwinpthread|mingw' <<< "$dlls"; then
    echo "== a DLL of MinGW's is needed: $dlls" >&2
    status=1
  fi
fi

echo "== replaying $(grep -c -v -e '^#' -e '^$' "$ROOT/tests/replay/cases.tsv") cases on each"
replay_target native ""
first_question="-"
if [ "$built" != no ]; then
  # wine's first start makes its prefix (some seconds); a server kept
  # running for the whole check (and ended at its end) serves every run.
  "$WINE" wineboot --init > /dev/null 2>&1 || true
  "$WINESERVER" -p 2> /dev/null || true
  trap '"$WINESERVER" -k 2> /dev/null || true' EXIT
  replay_target windows .exe "$WINE"
  # The time from the start to the first question with nothing to answer
  # it (the end of input ends the run there), wine's server already
  # running: the best of three.
  best=""
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$WINE" "$OUT/windows/ORBFINE.exe" < /dev/null > /dev/null || true
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  first_question="$best ms"

  # The ways out of a transcript: a reader that has gone ends the run
  # quietly with status 0; CTRL+C (wine makes a SIGINT one) at a question
  # whose answer has not come ends it at once, with the status Windows
  # gives a program CTRL+C ends (STATUS_CONTROL_C_EXIT, whose low byte a
  # POSIX status shows: 58).
  ways=""
  closed_status=0
  printf '%b' "$LAUNCH" | "$WINE" "$OUT/windows/ORBFINE.exe" 2> "$OUT/closed.err" |
    head -c 100 > /dev/null || closed_status=${PIPESTATUS[1]}
  if [ "$closed_status" -eq 0 ] && [ ! -s "$OUT/closed.err" ]; then
    ways+="closed reader: status 0, quiet; "
  else
    ways+="closed reader: status $closed_status, $(head -c 200 "$OUT/closed.err"); "
    status=1
  fi
  rm -f "$OUT/answers.fifo"
  mkfifo "$OUT/answers.fifo"
  (printf 'y\n'; sleep 20) > "$OUT/answers.fifo" &
  feeder=$!
  "$WINE" "$OUT/windows/ORBFINE.exe" < "$OUT/answers.fifo" > /dev/null &
  program=$!
  sleep 3
  start=$(date +%s%N)
  kill -INT "$program"
  break_status=0
  wait "$program" || break_status=$?
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  kill "$feeder" 2> /dev/null || true
  wait "$feeder" 2> /dev/null || true
  if [ "$break_status" -eq 58 ] && [ "$took" -lt 1000 ]; then
    ways+="CTRL+C at a question: status 58 after $took ms"
  else
    ways+="CTRL+C at a question: status $break_status after $took ms (58 within 1 s wanted)"
    status=1
  fi
fi

# The window under wine: the Earth-like orbit drawn and looked at.
[ "$built" = no ] || "$ROOT/scripts/windows_window.sh" || status=1

reference="$OUT/transcripts/native"
total=$(ls "$reference/cases" | wc -l)
cases=-
programs=-
if [ "$built" != no ]; then
  same=0
  for file in "$reference/cases"/*.txt; do
    cmp -s "$file" "$OUT/transcripts/windows/cases/$(basename "$file")" && same=$((same + 1))
  done
  cases="$same of $total"
  [ "$same" -eq "$total" ] || status=1
  dialogues=$(ls "$reference/programs" | wc -l)
  same=0
  for file in "$reference/programs"/*.txt; do
    cmp -s "$file" "$OUT/transcripts/windows/programs/$(basename "$file")" && same=$((same + 1))
  done
  programs="$same of $dialogues identical"
  [ "$same" -eq "$dialogues" ] || status=1
  launch="the Earth-like launch to its stop question:"
  for program in ORBFINE ORBWIDE; do
    windows_dir="$OUT/transcripts/windows"
    if cmp -s "$reference/launch-$program.status" "$windows_dir/launch-$program.status" &&
       grep -q 'stop now' "$reference/launch-$program.txt" &&
       grep -q 'stop now' "$windows_dir/launch-$program.txt"; then
      launch+=" $program as here (status $(cat "$windows_dir/launch-$program.status"));"
    else
      launch+=" $program DIFFERS (status $(cat "$windows_dir/launch-$program.status"));"
      status=1
    fi
  done
fi

# The terminal display on wine's console in a tmux pane.
[ "$built" = no ] || ORBIT_WINESERVER=kept "$ROOT/scripts/windows_terminal.sh" "$OUT/windows/ORBFINE.exe" || status=1
# The zip and the installer, and F12's folder and files, under wine.
[ "$built" = no ] || JOBS="$JOBS" "$ROOT/scripts/windows_package.sh" || status=1
echo
printf '%-15s %-10s %-16s %s\n' target built "identical cases" "the programs' own transcripts"
printf '%-15s %-10s %-16s %s\n' "$(uname -m)" yes "reference ($total)" reference
printf '%-15s %-10s %-16s %s\n' windows-x86_64 "$built" "$cases" "$programs"
echo
if [ "$built" != no ]; then
  for program in ORBFINE ORBWIDE orbit_replay; do
    echo "$program.exe: $(stat -c %s "$OUT/windows/$program.exe") bytes"
  done
  echo "DLLs needed: $dlls"
  echo "$launch"
  echo "$ways"
  echo "first question under wine (transcript, wineserver running, best of 3): $first_question"
fi
echo "took $SECONDS s"
if [ $status -ne 0 ]; then
  echo "== the Windows build differs or did not build (transcripts in $OUT/transcripts)" >&2
fi
exit $status
