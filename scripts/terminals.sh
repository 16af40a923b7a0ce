#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs build/ORBFINE in real terminal emulators on a private X server (Xvfb)
# and takes three screenshots in each: the first question, the orbit of
# 0, 1, 1 after two seconds, and the terminal after a SIGTERM ended the run
# (the shell's prompt, the exit status). The terminals: xterm with a dark
# and with a light background, kitty (drawn by OpenGL), and GNU screen with
# its default altscreen off, inside xterm; these show braille, except
# kitty. The plane in pixels: kitty (the kitty graphics protocol), xterm
# as a VT340 (sixel), mlterm (sixel) when it runs, and tmux inside the
# VT340 xterm, which keeps to braille. The program finds out by itself
# which way each terminal takes.
#   scripts/terminals.sh        screenshots in build/terminals/, to look at
# Needs xvfb, xdotool, imagemagick, xterm, kitty, mlterm, screen, tmux and
# the fonts DejaVu Sans Mono and Noto Sans Mono CJK JP (fonts-noto-cjk).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${ROOT}/build/terminals"
PROGRAM="${ROOT}/build/ORBFINE"
[ -x "$PROGRAM" ] || { echo "build/ORBFINE first (./run.sh or ./test.sh)" >&2; exit 1; }
mkdir -p "$OUT"

display=$((500 + $$ % 400))
while [ -e "/tmp/.X11-unix/X${display}" ] || [ -e "/tmp/.X${display}-lock" ]; do
  display=$((display + 1))
done
Xvfb ":${display}" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
session="orbit-terminals-$$"
cleanup() {
  screen -S "$session" -X quit >/dev/null 2>&1 || true
  tmux -L "$session" kill-server >/dev/null 2>&1 || true
  kill "$server" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":${display}"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.05; done

# shoot NAME COMMAND...: the terminal runs a shell; the program is started
# from it as a user would, without DISPLAY so that it uses the terminal.
shoot() {
  local name=$1
  shift
  local pidfile="${OUT}/${name}.pid"
  rm -f "$pidfile"
  "$@" >/dev/null 2>&1 &
  local terminal=$!
  sleep 3
  local window
  window=$(xdotool search --pid "$terminal" 2>/dev/null | tail -1)
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --name . | tail -1)
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 20 "env -u DISPLAY -u WAYLAND_DISPLAY sh -c 'echo \$\$ > ${pidfile}; exec ${PROGRAM}'"
  xdotool key Return
  sleep 1.5
  import -window root "${OUT}/${name}-1-question.png"
  for answer in y 1 0 1 1; do
    xdotool type "$answer"
    xdotool key Return
    sleep 0.3
  done
  sleep 2
  import -window root "${OUT}/${name}-2-orbit.png"
  kill -TERM "$(cat "$pidfile")"
  sleep 1
  xdotool type --delay 20 'echo status $?'
  xdotool key Return
  sleep 0.8
  import -window root "${OUT}/${name}-3-after.png"
  kill "$terminal" 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  rm -f "$pidfile"
  echo "${name}: ${OUT}/${name}-{1-question,2-orbit,3-after}.png"
}

XTERM=(xterm -geometry 100x30 -fa 'DejaVu Sans Mono' -fd 'Noto Sans Mono CJK JP' -fs 11)
shoot xterm-dark "${XTERM[@]}" -bg black -fg white -e bash --norc
shoot xterm-light "${XTERM[@]}" -bg white -fg black -e bash --norc
# kitty in its own dark colours: on Xvfb's software OpenGL, kitty 0.26 paints
# its default background cyan wherever an image lies below the text, with
# any program's image (a light background shows it around the console).
LIBGL_ALWAYS_SOFTWARE=1 shoot kitty kitty --config NONE -o font_family='DejaVu Sans Mono' \
  -o font_size=11 -o remember_window_size=no -o initial_window_width=100c \
  -o initial_window_height=30c bash --norc
shoot screen "${XTERM[@]}" -bg black -fg white -e screen -q -c /dev/null -S "$session" bash --norc

# The plane in pixels.
shoot xterm-sixel "${XTERM[@]}" -ti vt340 -bg black -fg white -e bash --norc
if command -v mlterm >/dev/null 2>&1; then
  shoot mlterm mlterm -g 100x30 --fontsize=14 -e bash --norc
fi
shoot tmux "${XTERM[@]}" -ti vt340 -bg black -fg white -e tmux -L "$session" -f /dev/null new-session bash --norc
