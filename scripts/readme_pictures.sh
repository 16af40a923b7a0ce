#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures, all but the last on a virtual X server of
# its own:
#   docs/window.png    the window at its default scale (2) while the orbit
#                      runs, as the X server shows it
#   docs/questions.png the dialogue's questions, from F12's pictures (the
#                      program's compositor made them), each with its
#                      meaning in English beside it
#   docs/orbit-forming.png  an animated PNG of the window's frames: an
#                      orbit forming at --pace=3000, made with ffmpeg
#   docs/terminal.png  a screenshot of xterm showing the terminal display
#   docs/terminal-kitty.png  kitty showing the plane as its image
#   docs/terminal-sixel.png  xterm as a VT340 showing it in sixel
#   docs/web-page.png  headless Chromium's screenshot of ORBFINE.html
#                      (scripts/web_picture.js)
#   docs/web-phone.png the same page on a phone, a launch typed from a link
#                      (scripts/web_phone_picture.js)
# The window and the three terminals show the same launch (angle 30,
# speed 0.9, distance 1) about a second into the run; the page an
# Earth-like orbit, a few revolutions in at the pace its address sets.
#   scripts/readme_pictures.sh
#   ONLY=window scripts/readme_pictures.sh    the window's three alone
source "$(dirname "$0")/common.sh"
PACKAGES+=(xvfb xdotool xterm kitty imagemagick fonts-dejavu-core fonts-noto-cjk ffmpeg)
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

# Starts ORBFINE in a window on the answers of the script $1 (further
# arguments go to the program), and sets window_pid and window (its X id).
# The program's pictures (F12) go into $work.
start_window() {
  local answers="$1"
  shift
  sh "$answers" | XDG_PICTURES_DIR="$work" "$BUILD/ORBFINE" --display=window "$@" \
    > /dev/null 2> "$work/window.err" &
  window_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --name '^ORBFINE$' 2>/dev/null | head -n1)" && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$work/window.err" >&2; echo "no window" >&2; exit 1; }
}
stop_window() {
  kill "$window_pid" 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
}
# F12 into the window; the picture it saves is moved to $1.
press_f12() {
  rm -f "$work"/ORBFINE-*.png
  xdotool windowfocus --sync "$window" key F12
  for _ in $(seq 50); do compgen -G "$work/ORBFINE-*.png" > /dev/null && break; sleep 0.1; done
  local picture
  picture="$(compgen -G "$work/ORBFINE-*.png" | head -n1)"
  [ -n "$picture" ] || { echo "F12 saved nothing" >&2; exit 1; }
  mv "$picture" "$1"
}

# The window at its default scale (2), a second after the launch, as the
# X server shows it.
start_window "$work/answers.sh"
sleep 1
import -window "$window" "$DOCS/window.png"
stop_window

# The questions: the program's own screen (F12's pictures at the stop
# question and at the distance, the answers before them typed), each line
# twice enlarged with its meaning in English beside it.
printf 'printf "y\\n"\nsleep 10\n' > "$work/first.sh"
start_window "$work/first.sh"
sleep 1
press_f12 "$work/first.png"
stop_window
printf 'printf "y\\n1\\n30\\n0.9\\n"\nsleep 10\n' > "$work/launch.sh"
start_window "$work/launch.sh"
sleep 1
press_f12 "$work/launch.png"
stop_window
# Noto Sans CJK: Latin and the Japanese names in the last line.
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
lines=()
# PICTURE X Y WIDTH HEIGHT (pixels of the 640 x 400 screen) MEANING
question_line() {
  local n=${#lines[@]}
  convert "$1" -crop "$4x$5+$2+$3" +repage -filter point -resize 200% \
    -background black -gravity northwest -extent 1040x"$((2 * $5))" "$work/jp-$n.png"
  convert -background black -fill '#b8d8ff' -font "$font" -pointsize 21 -size 700x caption:"$6" \
    "$work/en-$n.png"
  convert "$work/jp-$n.png" "$work/en-$n.png" -background black -gravity northwest +append \
    -splice 0x14 "$work/line-$n.png"
  lines+=("$work/line-$n.png")
}
question_line "$work/first.png" 0 0 160 16 "Run? (y/n): n ends the program, anything else goes on."
question_line "$work/first.png" 0 16 232 16 \
  "(as the program writes it) Every how many minutes, 1 to 10, to ask whether to stop."
question_line "$work/launch.png" 0 0 512 16 \
  "The angle of the motion vector: 0 degrees is the planet's direction of revolution (360 degrees a turn)."
question_line "$work/launch.png" 0 16 512 16 "The speed of the motion vector: Earth's speed is 1."
question_line "$work/launch.png" 0 32 512 16 "The distance from the Sun: Earth's orbital radius is 1."
question_line "$work/first.png" 464 96 176 112 \
  "The figure beside the questions: the angle of the motion vector (運動ベクトルの角度), counted from the direction of the vernal equinox (春分点の方向)."
convert "${lines[@]}" -background black -append -bordercolor black -border 16 \
  -colors 32 "$DOCS/questions.png"

# An orbit forming, as the window shows it at --pace=3000 (about a
# revolution in seven seconds), from the last question on: the window's
# frames at ten a second for nine seconds, grabbed from the X server and
# put together as an animated PNG (APNG) of at most 16 colours.
printf 'printf "y\\n1\\n30\\n0.9\\n"\nsleep 1\nprintf "1\\n"\nsleep 20\n' > "$work/forming.sh"
start_window "$work/forming.sh" --scale=1 --pace=3000
eval "$(xdotool getwindowgeometry --shell "$window")"
ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -framerate 10 -video_size "${WIDTH}x${HEIGHT}" \
  -i "${DISPLAY}+${X},${Y}" -t 9 "$work/forming.mkv"
stop_window
ffmpeg -loglevel error -y -i "$work/forming.mkv" \
  -vf "split[a][b];[a]palettegen=max_colors=16:reserve_transparent=0[p];[b][p]paletteuse=dither=none" \
  -plays 0 -f apng "$DOCS/orbit-forming.png"
echo "made docs/window.png, docs/questions.png and docs/orbit-forming.png" \
  "($(stat -c %s "$DOCS/orbit-forming.png") bytes)"
[ "${ONLY:-}" != window ] || exit 0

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
echo "made docs/terminal.png, docs/terminal-kitty.png and docs/terminal-sixel.png"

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
