#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures, all but the last on a virtual X server of
# its own:
#   docs/window.png    the window's own picture, saved by F12 while the
#                      orbit runs (the program's compositor made it)
#   docs/terminal.png  a screenshot of xterm showing the terminal display
#   docs/terminal-kitty.png  kitty showing the plane as its image
#   docs/terminal-sixel.png  xterm as a VT340 showing it in sixel
#   docs/web-page.png  headless Chromium's screenshot of ORBFINE.html
#                      (scripts/web_picture.js)
#   docs/web-phone.png the same page on a phone, a launch typed from a link
#                      (scripts/web_phone_picture.js)
# The first four show the same launch (angle 30, speed 0.9, distance 1)
# about a second into the run; the page an Earth-like orbit, a few
# revolutions in at the pace its address sets.
#   scripts/readme_pictures.sh
source "$(dirname "$0")/common.sh"
PACKAGES+=(xvfb xdotool xterm kitty imagemagick fonts-dejavu-core fonts-noto-cjk)
install_missing
build --target ORBFINE orbit-pixels

DOCS="${ROOT}/docs"
mkdir -p "$DOCS"
work="$(mktemp -d)"
pids=()
cleanup() {
  # The programs first, the X server last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; sleep 0.2; done
  rm -rf "$work"
}
trap cleanup EXIT

# The X server; it writes its display number once it takes clients.
Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp > "$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# The answers, then an input that stays open a while: the end of input
# would end the run at its first question.
cat > "$work/answers.sh" <<'END'
printf 'y\n1\n30\n0.9\n1\n'
sleep 10
END

# The window: F12 into it a second after the launch.
sh "$work/answers.sh" | XDG_PICTURES_DIR="$work" "$BUILD/ORBFINE" --display=window --scale=1 \
  > /dev/null 2> "$work/window.err" &
pids+=($!)
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^ORBFINE$' 2>/dev/null | head -n1)" && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/window.err" >&2; echo "no window" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$window" key F12
for _ in $(seq 50); do compgen -G "$work/ORBFINE-*.png" > /dev/null && break; sleep 0.1; done
picture="$(compgen -G "$work/ORBFINE-*.png" | head -n1)"
[ -n "$picture" ] || { echo "F12 saved nothing" >&2; exit 1; }
mv "$picture" "$DOCS/window.png"

# The terminal: xterm of 80 x 25 cells, DejaVu Sans Mono with Noto's
# Japanese for the double-width characters.
xterm -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 11 -fd 'Noto Sans Mono CJK JP' \
  -bg black -fg white -title orbit-terminal \
  -e sh -c "sh '$work/answers.sh' | '$BUILD/ORBFINE' --display=terminal" &
pids+=($!)
terminal=""
for _ in $(seq 100); do
  terminal="$(xdotool search --name '^orbit-terminal$' 2>/dev/null | head -n1)" && [ -n "$terminal" ] && break
  sleep 0.1
done
[ -n "$terminal" ] || { echo "no xterm" >&2; exit 1; }
sleep 2
import -window "$terminal" "$DOCS/terminal.png"

# The plane in pixels: asked for by name, since the answers come from the
# pipe and not from the terminal, which is then not asked.
xterm -ti vt340 -geometry 80x26 -fa 'DejaVu Sans Mono' -fs 11 -fd 'Noto Sans Mono CJK JP' \
  -bg black -fg white -title orbit-sixel \
  -e sh -c "sh '$work/answers.sh' | '$BUILD/ORBFINE' --display=terminal --graphics=sixel" &
pids+=($!)
sixel=""
for _ in $(seq 100); do
  sixel="$(xdotool search --name '^orbit-sixel$' 2>/dev/null | head -n1)" && [ -n "$sixel" ] && break
  sleep 0.1
done
[ -n "$sixel" ] || { echo "no xterm for sixel" >&2; exit 1; }
sleep 2
import -window "$sixel" "$DOCS/terminal-sixel.png"

LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_family='DejaVu Sans Mono' -o font_size=11 \
  -o remember_window_size=no -o initial_window_width=80c -o initial_window_height=25c \
  -T orbit-kitty \
  sh -c "sh '$work/answers.sh' | '$BUILD/ORBFINE' --display=terminal --graphics=kitty" &
pids+=($!)
kitty=""
for _ in $(seq 100); do
  kitty="$(xdotool search --name '^orbit-kitty$' 2>/dev/null | head -n1)" && [ -n "$kitty" ] && break
  sleep 0.1
done
[ -n "$kitty" ] || { echo "no kitty" >&2; exit 1; }
sleep 3
import -window "$kitty" "$DOCS/terminal-kitty.png"
echo "made docs/window.png, docs/terminal.png, docs/terminal-kitty.png and docs/terminal-sixel.png"

# The page: the browser build, and Chromium driven by puppeteer-core (both
# as scripts/web_test.sh installs them).
install_web_missing "${WEB_TEST_PACKAGES[@]}"
build_web
NODE_PATH="$WEB_BUILD/node/node_modules" node "$ROOT/scripts/web_picture.js" "$WEB_BUILD" \
  "$DOCS/web-page.png"
echo "made docs/web-page.png"

# The page on a phone: docs/web-phone.png, Chromium's screenshot of the
# browser build at a phone's size, the first four pictures' launch typed
# from a link.
NODE_PATH="$WEB_BUILD/node/node_modules" node "$ROOT/scripts/web_phone_picture.js" "$WEB_BUILD" \
  "$DOCS/web-phone.png"
