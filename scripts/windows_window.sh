#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window of the Windows build under wine, on an X server of its own
# (Xvfb, on a free display number, ended by its PID at the end), drawing
# the Earth-like orbit twice: ORBFINE.exe --display=window given the
# launch as redirected input; and ORBFINE.exe started alone in a console
# of its own, as a double-click starts it (wine's start), which opens the
# window by itself and lets the console go, the launch typed into the
# window (xdotool). A screenshot of each is kept (build-windows/window.png,
# window-alone.png), and looked at by a small check: the two half-axes in
# the axes' white along the plot's centre lines, the Sun's yellow ring
# around the centre, and the orbit's white trail in each of the four
# quarters around them. Then the window's passes a second
# (orbit_window_rate) under wine against this machine's own window on the
# same server, for reference. Fails when the window does not open or the
# check does not find what it looks for.
#   scripts/windows_window.sh     (after scripts/windows.sh's Windows build)
source "$(dirname "$0")/common.sh"
PACKAGES=(g++ cmake make wine64 xvfb xdotool imagemagick-6.q16 python3)
install_missing

OUT="${ROOT}/build-windows"
JOBS="${JOBS:-$(nproc)}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || { WINE=wine64; WINESERVER=wineserver; }
export WINEPREFIX="$OUT/wine" WINEDEBUG=-all
# The launch as windows.sh types it, the answers then held open so that
# the orbit goes on while it is looked at.
LAUNCH='y\n1\n0\n1\n1\n'
RATE_SECONDS=3
[ -x "$OUT/windows/ORBFINE.exe" ] ||
  { echo "no $OUT/windows/ORBFINE.exe: run scripts/windows.sh first" >&2; exit 1; }
cmake --build "$OUT/windows" -j"$JOBS" --target orbit_window_rate > "$OUT/window-rate.log" 2>&1 ||
  { tail -20 "$OUT/window-rate.log" >&2; exit 1; }

# An X server of this check's own, on the first display number nobody
# holds; wine's server for the prefix, ended by that prefix at the end.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
  number=$((number + 1))
done
Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp > "$OUT/xvfb.log" 2>&1 &
xvfb=$!
program=""
feeder=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2> /dev/null
  [ -n "$feeder" ] && kill "$feeder" 2> /dev/null
  "$WINESERVER" -k 2> /dev/null || true
  kill "$xvfb" 2> /dev/null
  wait 2> /dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$number"
for _ in $(seq 50); do
  xdotool getdisplaygeometry > /dev/null 2>&1 && break
  sleep 0.1
done
# A session of wine's started before knows no X server: it ends, and the
# one kept running for this check starts on this one.
"$WINESERVER" -k 2> /dev/null || true
"$WINE" wineboot --init > /dev/null 2>&1 || true
"$WINESERVER" -p 2> /dev/null || true
# wine makes the Pictures folder a link to $HOME: a folder of the prefix's
# own instead, so that F12's pictures stay in it.
PICTURES="$WINEPREFIX/drive_c/users/$(id -un)/Pictures"
[ -L "$PICTURES" ] && rm "$PICTURES"
mkdir -p "$PICTURES"

# The check of a screenshot: the frame's pixels (640 x 400, scaled by a
# whole number) read at each frame pixel's centre; the axes from (320,
# 200) rightward and upward, the Sun's ring of radius 3 around it.
cat > "$OUT/window_check.py" <<'EOF'
import sys

data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
width, height = int(fields[1]), int(fields[2])
pixels = data[at + 1:]
scale = min(width // 640, height // 400)
left = (width - 640 * scale) // 2
top = (height - 400 * scale) // 2
WHITE, YELLOW = (255, 255, 255), (255, 255, 0)

def frame(x, y):
    px, py = left + x * scale + scale // 2, top + y * scale + scale // 2
    i = 3 * (py * width + px)
    return tuple(pixels[i:i + 3])

# "first-row": only the white pixels of the first text row (the first
# question and what is typed after it), counted.
if sys.argv[2:] == ["first-row"]:
    print(sum(frame(x, y) == WHITE for x in range(640) for y in range(16)))
    sys.exit(0)

def share(points, colour):
    points = list(points)
    return sum(frame(x, y) == colour for x, y in points) / len(points)

# Away from the text rows at the top (questions) and bottom (the status).
horizontal = share(((x, 200) for x in range(325, 640)), WHITE)
vertical = share(((320, y) for y in range(64, 196)), WHITE)
ring = [(x, y) for x in range(316, 325) for y in range(196, 205)
        if 2.5 <= ((x - 320) ** 2 + (y - 200) ** 2) ** 0.5 <= 3.5]
sun = share(ring, YELLOW)
quarters = []
for xs, ys in ((range(0, 312), range(64, 192)), (range(328, 640), range(64, 192)),
               (range(0, 312), range(208, 384)), (range(328, 640), range(208, 384))):
    quarters.append(sum(frame(x, y) == WHITE for x in xs for y in ys))
ok = scale >= 1 and horizontal >= 0.95 and vertical >= 0.95 and sun >= 0.6 and min(quarters) >= 20
print(f"{width} x {height} (scale {scale}); axes white along the "
      f"centre lines {horizontal:.0%} and {vertical:.0%}; the Sun's ring yellow {sun:.0%}; the "
      f"orbit's trail in the four quarters {'/'.join(map(str, quarters))} pixels")
sys.exit(0 if ok else 1)
EOF

# Waits for ORBFINE's window: its X window's id on standard output, or
# nothing after 20 s.
find_window() {
  local window=""
  for _ in $(seq 200); do
    window=$(xdotool search --name '^ORBFINE' 2> /dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

# Keeps a screenshot of `window` as $OUT/NAME.png once the orbit has had
# time to be drawn (a year of it takes some thousands of passes), and
# checks it: the check's line in `found`, false when it fails.
# With a third argument of 0, $OUT/NAME.png is there already (F12's
# picture), and only checked.
shoot() {
  local window="$1" name="$2" wait="${3:-3}"
  if [ "$wait" != 0 ]; then
    sleep "$wait"
    import -window "$window" "$OUT/$name.png"
  fi
  convert "$OUT/$name.png" -depth 8 "ppm:$OUT/$name.ppm"
  local result=0
  found=$(python3 "$OUT/window_check.py" "$OUT/$name.ppm") || result=1
  rm -f "$OUT/$name.ppm"
  return $result
}

# Gives `window` the keys (a click: there is no window manager) and types
# `key`, until the first text row shows more than before (the key typed
# after the first question): wine may take a moment before its window
# takes keys. The first question is waited for first (at most 10 s), so
# that its own drawing is not taken for the key. False after ten tries;
# the tries taken in `tries`.
type_first() {
  local window="$1" key="$2" before=0 after
  for _ in $(seq 100); do
    import -window "$window" -depth 8 "ppm:$OUT/typed.ppm"
    before=$(python3 "$OUT/window_check.py" "$OUT/typed.ppm" first-row)
    [ "$before" -gt 0 ] && break
    sleep 0.1
  done
  [ "$before" -gt 0 ] || return 1
  sleep 0.5
  for tries in $(seq 10); do
    import -window "$window" -depth 8 "ppm:$OUT/typed.ppm"
    before=$(python3 "$OUT/window_check.py" "$OUT/typed.ppm" first-row)
    xdotool mousemove --window "$window" 320 200 click 1
    sleep 0.3
    xdotool key "$key"
    sleep 0.5
    import -window "$window" -depth 8 "ppm:$OUT/typed.ppm"
    after=$(python3 "$OUT/window_check.py" "$OUT/typed.ppm" first-row)
    rm -f "$OUT/typed.ppm"
    [ "$after" -gt "$before" ] && return 0
  done
  return 1
}

status=0
start=$SECONDS
rm -f "$OUT/window.fifo" "$OUT/window.png" "$OUT/window-alone.png"
# 1. Asked for the window, the answers from redirected input.
mkfifo "$OUT/window.fifo"
(printf '%b' "$LAUNCH"; sleep 60) > "$OUT/window.fifo" &
feeder=$!
# In a folder of its own: a picture goes there where no Pictures folder
# is known.
rm -rf "$OUT/window-run"
mkdir -p "$OUT/window-run"
touch "$OUT/window-run/.start"
(cd "$OUT/window-run" &&
   exec "$WINE" "$OUT/windows/ORBFINE.exe" --display=window < "$OUT/window.fifo" > /dev/null \
     2> "$OUT/window.err") &
program=$!
window=$(find_window)
if [ -z "$window" ]; then
  echo "== the window did not open under wine: $(head -c 300 "$OUT/window.err")" >&2
  exit 1
fi
redirected="found"
shoot "$window" window || { redirected="NOT FOUND"; status=1; }
redirected_found=$found
# F12 in the window: the picture the linked-in PNG writer saves (in the
# user's Pictures folder, or the folder it runs in) shows the same.
picture=""
for _ in 1 2 3; do
  xdotool mousemove --window "$window" 320 200 click 1
  sleep 0.3
  xdotool key F12
  for _ in $(seq 20); do
    picture=$({ find -L "$OUT/window-run" "$WINEPREFIX/drive_c/users" -maxdepth 4 \
                  -name 'ORBFINE-*.png' -newer "$OUT/window-run/.start" 2> /dev/null || true; } |
              head -1)
    [ -n "$picture" ] && break 2
    sleep 0.1
  done
done
f12="no picture"
f12_found=""
if [ -n "$picture" ]; then
  cp "$picture" "$OUT/window-f12.png"
  rm -f "$picture"
  f12="NOT FOUND in $(basename "$picture")"
  shoot "$window" window-f12 0 && f12="found in $(basename "$picture")"
  f12_found=$found
fi
[ "${f12%% *}" = found ] || status=1
rm -rf "$OUT/window-run"
kill -INT "$program" 2> /dev/null || true
wait "$program" 2> /dev/null || true
program=""
kill "$feeder" 2> /dev/null || true
feeder=""
rm -f "$OUT/window.fifo"

# 2. Started alone in a console of its own, as a double-click starts it
# (wine's start): no option, the window chosen by itself and the console
# let go; the answers typed into the window (a click gives it the keys:
# there is no window manager).
"$WINE" start /unix "$OUT/windows/ORBFINE.exe"
window=$(find_window)
alone="did not open"
alone_found=""
if [ -n "$window" ]; then
  alone="took no keys"
  if type_first "$window" y; then
    for key in Return 1 Return 0 Return 1 Return 1 Return; do
      xdotool key "$key"
      sleep 0.1
    done
    alone="found (the first key taken at try $tries)"
    shoot "$window" window-alone || alone="NOT FOUND"
    alone_found=$found
  fi
fi
[ "${alone%% *}" = found ] || status=1
# The program started by wine's start is no child of this script: wine's
# server for the prefix ends it, and starts again for the rates.
"$WINESERVER" -k 2> /dev/null || true
"$WINESERVER" -p 2> /dev/null || true
"$WINE" wineboot --init > /dev/null 2>&1 || true

# Passes a second in the window: under wine, and this machine's window
# (the full build's orbit_window_rate, built in build/ when it is there).
# Into a file: wine's own processes, started by the first program of a
# session, would hold a pipe open.
"$WINE" "$OUT/windows/orbit_window_rate.exe" "$RATE_SECONDS" < /dev/null > "$OUT/window-rate.txt" \
  2>&1 || true
wine_rate=$(tail -1 "$OUT/window-rate.txt")
native_build="$ROOT/build"
[ -f "$native_build/CMakeCache.txt" ] || native_build="$OUT/linux-window"
native_rate="-"
if cmake -S "$ROOT" -B "$native_build" >> "$OUT/window-rate.log" 2>&1 &&
   cmake --build "$native_build" -j"$JOBS" --target orbit_window_rate >> "$OUT/window-rate.log" 2>&1
then
  native_rate=$("$native_build/orbit_window_rate" "$RATE_SECONDS" < /dev/null 2>&1 | tail -1 || true)
fi

echo "the window under wine, asked for, answers redirected: $redirected: $redirected_found"
echo "  screenshot: $OUT/window.png"
echo "F12 in the window: $f12${f12_found:+: $f12_found}"
echo "  picture: $OUT/window-f12.png"
echo "started alone in a console of its own, answers typed into the window: $alone${alone_found:+: $alone_found}"
echo "  screenshot: $OUT/window-alone.png"
echo "passes a second in the window (${RATE_SECONDS} s each, same X server): under wine $wine_rate;" \
  "this machine's window $native_rate"
echo "window check took $((SECONDS - start)) s"
exit $status
