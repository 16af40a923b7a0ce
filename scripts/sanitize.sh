#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite a second time, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, every finding fatal. The
# programs the end-to-end tests start are built the same way; every report,
# theirs included, goes to build-asan/sanitizer-reports/, and the script
# fails when there is any (or when a test fails).
#   scripts/sanitize.sh [ctest options]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ROOT}/build-asan"
REPORTS="${BUILD}/sanitizer-reports"
FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBIT_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# Reports to files (the tests read the programs' output, so stderr is no
# place for them); the crash tests' own signals stay theirs: the sanitizers
# leave SIGSEGV, SIGBUS and SIGFPE to the program's handlers, which take
# them over in any case.
export ASAN_OPTIONS="log_path=${REPORTS}/asan:detect_leaks=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1"
# libdbus, which SDL's video starts, keeps one buffer for the life of the
# process; when it is still loaded at the leak check, its module names it.
export LSAN_OPTIONS="suppressions=${ROOT}/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=${REPORTS}/ubsan:print_stacktrace=1:halt_on_error=1"
status=0
# The window's tests load SDL's video back end, whose system libraries are
# unloaded again before the leak check runs: what they keep for the life of
# a process shows as leaks from an unknown module, which no suppression can
# name. Those tests (and the program's run in a window) run without the
# leak check, and so do the hostile conditions whose program starts SDL's
# video (a stale DISPLAY, an X server that goes away); everything else with
# it. (The hostile conditions of a window on an X server of the tests'
# own: 15, 19, 22, 23 and 26.)
WINDOW_TESTS='^(WindowDisplayTest\.|WindowDisplayAvailable\.|WindowModule\.|ModulesEndToEnd\.(TheWindowComesFromItsModule|StartedAsTheDesktopEntryDoesTheWindowWaitsForItsKeys|TheWindowsClassIsItsDesktopEntrysStartupWMClass)$)|HostileConditions\.HandledSoundly/C(01|10|15|19|22|23|26)_'
# So does the program that finds something listening where DISPLAY points
# but no window: it loads SDL and unloads it again (libdbus, which SDL
# started, keeps a buffer for the life of the process).
WINDOW_TESTS+='|^ModulesEndToEnd\.AStaleDisplayLoadsNoWindowAndOneThatWillNotServeIsUnloaded$'
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" -E "$WINDOW_TESTS" "$@") || status=$?
(cd "$BUILD" && ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
  ctest --output-on-failure -j"$(nproc)" -R "$WINDOW_TESTS" "$@") || status=$?

reports=$(find "$REPORTS" -type f | wc -l)
echo "sanitizer reports: ${reports}"
if [ "$reports" -gt 0 ]; then
  for f in "$REPORTS"/*; do
    echo "== $f"
    head -40 "$f"
  done
  status=1
fi
exit $status
