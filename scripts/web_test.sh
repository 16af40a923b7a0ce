#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser build's checks (CI runs them after ./test.sh):
#  1. The same numbers: the main line built to WebAssembly and run under
#     node writes the transcripts of every case of tests/replay/cases.tsv
#     byte for byte as the native build does; and, for the cases that end
#     by themselves (no stop question), as the real native programs do
#     with redirected input and output.
#  2. The memory a page shares with its program's worker
#     (tests/web/channel_test.js, under node).
#  3. The pages in headless Chromium (tests/web/browser_test.js): what a
#     user sees and types, and the figures; screenshots go to
#     build-web/screenshots/.
#  4. The pages for everyone (tests/web/page_test.js), below.
#  5. The service worker in Chromium and Firefox ESR
#     (tests/web/service_worker_test.js): the first visit's weight, the
#     tabs, offline, updates, a worker that dies; all but the worker
#     that dies in WebKitGTK too.
#  6. The same pages in Firefox ESR and WebKitGTK beside Chromium
#     (tests/web/engines_test.js), with the transcripts replayed in each
#     engine's WebAssembly; a screenshot of each engine's page.
# Everything it writes lands in build-web/.
source "$(dirname "$0")/common.sh"
# The checks' own npm packages too (the drivers of the browsers).
export WEB_CHECKS=1
install_missing
install_web_missing "${WEB_TEST_PACKAGES[@]}"
build --target orbit_replay orbit_pass_rate ORBFINE ORBWIDE
build_web

out="$WEB_BUILD/replay"
rm -rf "$out"
mkdir -p "$out/programs"
"$ROOT/scripts/replay.sh" "$out/native" "$BUILD/orbit_replay"
"$ROOT/scripts/replay.sh" "$out/wasm" node --no-experimental-fetch "$WEB_BUILD/wasm/orbit_replay.js"
# The core as the pages' workers have it (WebAssembly's own exceptions,
# optimised whole).
"$ROOT/scripts/replay.sh" "$out/wasm_eh" node --no-experimental-fetch "$WEB_BUILD/wasm/orbit_replay_wasm_eh.js"

# The first lines in which two transcripts differ, indented.
show_diff() { diff "$1" "$2" | head -"$3" | sed 's/^/          /' || true; }

status=0
cases=0 same=0 same_eh=0 ended=0
while IFS=$'\t' read -r name program start rate answers; do
  case "$name" in ''|'#'*) continue ;; esac
  cases=$((cases + 1))
  if cmp -s "$out/native/$name.txt" "$out/wasm/$name.txt"; then
    same=$((same + 1))
    echo "same      $name"
  else
    status=1
    echo "DIFFERS   $name"
    show_diff "$out/native/$name.txt" "$out/wasm/$name.txt" 8
  fi
  if cmp -s "$out/native/$name.txt" "$out/wasm_eh/$name.txt"; then
    same_eh=$((same_eh + 1))
  else
    status=1
    echo "          BUT the workers' build DIFFERS"
    show_diff "$out/native/$name.txt" "$out/wasm_eh/$name.txt" 8
  fi
  # No stop question: the wall clock played no part, so the real program
  # must write the same.
  if ! grep -q 'Are you want to stop now' "$out/native/$name.txt"; then
    ended=$((ended + 1))
    printf '%b' "$answers" | "$BUILD/$program" > "$out/programs/$name.txt"
    if cmp -s "$out/programs/$name.txt" "$out/wasm/$name.txt"; then
      echo "          and the same as $program itself"
    else
      status=1
      echo "          BUT NOT the same as $program itself"
      show_diff "$out/programs/$name.txt" "$out/wasm/$name.txt" 8
    fi
  fi
done < "$ROOT/tests/replay/cases.tsv"
echo "transcripts: $cases cases, $same the same in WebAssembly and native ($same_eh also" \
     "as the workers' build makes them); $ended that end by themselves compared with the" \
     "real programs"
[ $status -eq 0 ] || { echo "the WebAssembly main line writes other transcripts" >&2; exit 1; }

# 2. The memory a page shares with its program's worker, under node.
node "$ROOT/tests/web/channel_test.js"

# 3. What a user sees and types, and the figures.
NODE_PATH="$WEB_BUILD/node/node_modules" node "$ROOT/tests/web/browser_test.js" \
  "$WEB_BUILD" "$BUILD/orbit_pass_rate" "$WEB_BUILD/screenshots"

# 4. The pages for everyone (tests/web/page_test.js): phones, tablets and
#    desktops with touch, the keyboard alone, screen readers, the pace and
#    the pause, links that replay a launch, the picture, the failures,
#    rest when idle, use offline and installed, and Lighthouse's scores.
#    The pages' icon must be the native build's (orbit-window makes it).
build --target orbit-window
NODE_PATH="$WEB_BUILD/node/node_modules" node "$ROOT/tests/web/page_test.js" \
  "$WEB_BUILD" "$BUILD/generated/icons/256x256/apps/orbfine.png" "$WEB_BUILD/screenshots"

# 5. The pages under their service worker, in Chromium, Firefox ESR and
#    WebKitGTK.
NODE_PATH="$WEB_BUILD/node/node_modules" node "$ROOT/tests/web/service_worker_test.js" "$WEB_BUILD"

# 6. Each engine: the dialogue and the orbit on either thread with their
#    frames a second, the controls' colours, the guide, and the transcripts
#    against the native build's. About 40 s an engine; the limit is for a
#    browser that hangs.
timeout -k 10 10m env NODE_PATH="$WEB_BUILD/node/node_modules" node "$ROOT/tests/web/engines_test.js" \
  "$WEB_BUILD" "$WEB_BUILD/wasm" "$out/native" "$WEB_BUILD/screenshots"
