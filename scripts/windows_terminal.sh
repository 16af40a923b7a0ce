#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The terminal display of ORBFINE.exe on wine's console, in a tmux pane
# (wine gives a program started on a terminal a console drawn on that
# terminal): the dialogue typed key by key through to the Earth-like orbit
# (y, 1, 0, 1, 1), the orbit and the status line looked for on the pane;
# F12 pressed at a question and while the orbit runs, a picture required
# in the user's Pictures folder; CTRL+C at a question giving "*Break*",
# the run ending at the next key and handing the terminal back with its
# modes as they were, the shell's next line where it belongs. Prints what
# it found, and the time from the start to the first question on the pane
# (the best of three). Fails when any of it is not so.
#   scripts/windows_terminal.sh [ORBFINE.exe]    (default: build-windows/windows/ORBFINE.exe)
# Called by scripts/windows.sh with wine's server kept running
# (ORBIT_WINESERVER=kept); alone, it starts one and ends it.
source "$(dirname "$0")/common.sh"
PACKAGES=(tmux wine64)
install_missing

EXE="${1:-$ROOT/build-windows/windows/ORBFINE.exe}"
[ -f "$EXE" ] || { echo "no $EXE (scripts/windows.sh builds it)" >&2; exit 1; }
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || { WINE=wine64; WINESERVER=wineserver; }
export WINEPREFIX="${WINEPREFIX:-$ROOT/build-windows/wine}" WINEDEBUG=-all
PICTURES="$WINEPREFIX/drive_c/users/$(id -un)/Pictures"
WORK="$(mktemp -d)"
# A tmux server of its own, ended with the check.
SOCKET="orbit-windows-terminal-$$"
tmux_() { tmux -L "$SOCKET" "$@"; }

cleanup() {
  tmux_ kill-server 2> /dev/null || true
  if [ "${ORBIT_WINESERVER:-}" != kept ]; then "$WINESERVER" -k 2> /dev/null || true; fi
  [ -n "${ORBIT_KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
if [ "${ORBIT_WINESERVER:-}" != kept ]; then
  "$WINE" wineboot --init > /dev/null 2>&1 || true
  "$WINESERVER" -p 2> /dev/null || true
fi
# wine makes the Pictures folder a link to $HOME: a folder of the prefix's
# own instead, so that the check's pictures stay in it.
[ -L "$PICTURES" ] && rm "$PICTURES"
mkdir -p "$PICTURES"
rm -f "$PICTURES"/ORBFINE-*.png

# Starts the program in a new session NAME (a 100 x 30 pane, in the work
# folder: a picture saved elsewhere than in Pictures goes with it), in a shell
# that notes the terminal's modes before and after it and its exit status,
# then says so on the pane. No desktop for wine to open a window on: the
# program alone in wine's console would look for one first.
start() {
  local name="$1"
  tmux_ new-session -d -s "$name" -x 100 -y 30 -c "$WORK" \
    "stty -g > '$WORK/$name.before'; LANG=C.UTF-8 env -u DISPLAY -u WAYLAND_DISPLAY '$WINE' '$EXE'; echo \$? > '$WORK/$name.status';
     stty -g > '$WORK/$name.after'; echo 'the shell again'; sleep 600"
}
screen_of() { tmux_ capture-pane -p -t "$1"; }
# Waits up to SECONDS for TEXT on the pane of NAME.
wait_for() {
  local name="$1" text="$2" deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do
    screen_of "$name" | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  return 1
}
wait_for_file() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
# The braille cells on a screen (U+2801 to U+28FF: the blank pattern
# U+2800 not counted).
braille_cells() { perl -CS -ne '$n += () = /[\x{2801}-\x{28FF}]/g; END { print $n + 0, "\n" }'; }

status=0
failed() { echo "== $*" >&2; status=1; }

# The Earth-like launch through to its orbit, each answer typed when its
# question is on the pane; F12 while the orbit runs. The run is then
# ended by closing its console (the session goes).
orbit="-"
edited="-"
start orbit
questions=("(y/n)?" "Stop by How minites" "運動ベクトルの角度" "運動ベクトルの速さ" "太陽からの距離")
answers=(y 1 0 1 1)
axes=0
for i in "${!answers[@]}"; do
  if ! wait_for orbit "${questions[$i]}" 30; then
    failed "the orbit's run: no question \"${questions[$i]}\" on the pane"
    screen_of orbit >&2
    break
  fi
  # The plane before the launch: the axes alone.
  [ "$i" -eq 0 ] && axes=$(screen_of orbit | braille_cells)
  if [ "$i" -eq 2 ]; then
    # The angle's 0 typed with the editing keys (as their virtual-key
    # codes reach the program): 7 Backspace 5 0 Left Left Delete gives 0,
    # Home 9 gives 90, Home Delete 0 again, End and Right change nothing.
    # Home and End as an xterm sends them (tmux's own are no keys to
    # wine's console).
    tmux_ send-keys -t orbit 7 BSpace 5 0 Left Left DC
    tmux_ send-keys -t orbit -l $'\e[H'
    tmux_ send-keys -t orbit 9
    tmux_ send-keys -t orbit -l $'\e[H'
    tmux_ send-keys -t orbit DC
    tmux_ send-keys -t orbit -l $'\e[F'
    tmux_ send-keys -t orbit Right
    if wait_for orbit "${questions[$i]}" 5 && sleep 0.5 &&
       screen_of orbit | grep -q "${questions[$i]}.*? 0 *\$"; then
      edited="the editing keys (Backspace, Left, Right, Home, End, Delete) as typed"
    else
      edited="the editing keys wrong: $(screen_of orbit | grep "${questions[$i]}")"
      failed "the angle's entry is not 0 after the editing keys"
    fi
    tmux_ send-keys -t orbit Enter
    continue
  fi
  tmux_ send-keys -t orbit "${answers[$i]}" Enter
done
if [ "$status" -eq 0 ]; then
  if wait_for orbit "days accel" 30; then
    sleep 2  # some of the orbit
    tmux_ send-keys -t orbit F12
    sleep 1
    screen_of orbit > "$WORK/orbit.txt"
    cells=$(braille_cells < "$WORK/orbit.txt")
    # The orbit's trail adds its own cells to the axes'.
    if [ "$cells" -gt $((axes + 20)) ]; then
      orbit="drawn ($cells braille cells, $axes of them the axes; the status line \"$(grep -o 'days accel.*' "$WORK/orbit.txt" |
                                                              tr -s ' ' | cut -c1-40)...\")"
    else
      orbit="not drawn ($cells braille cells)"
      failed "the orbit is not on the pane"
      cat "$WORK/orbit.txt" >&2
    fi
  else
    failed "no status line on the pane"
    screen_of orbit >&2
  fi
fi
tmux_ kill-session -t orbit 2> /dev/null || true

# CTRL+C at the first question (F12 before it), then a key: the run ends.
break_result="-"
start break
if wait_for break "(y/n)?" 30; then
  tmux_ send-keys -t break F12
  sleep 0.5
  tmux_ send-keys -t break C-c
  if wait_for break "*Break*" 10; then
    sleep 1
    tmux_ send-keys -t break x
    if wait_for_file "$WORK/break.status" 10 && wait_for break "the shell again" 10; then
      screen_of break > "$WORK/break.txt"
      break_status=$(cat "$WORK/break.status")
      if cmp -s "$WORK/break.before" "$WORK/break.after"; then
        modes="the terminal's modes as before"
      else
        modes="the terminal's modes CHANGED"
        failed "the terminal's modes differ after the run"
      fi
      # The run began on the first row: what it says at the end (F12's
      # failure) and then the shell's line come from there, at the start
      # of their lines: the screen is handed back as found.
      if grep -q '^the shell again' "$WORK/break.txt" &&
         { ! grep -q 'ORBFINE:' "$WORK/break.txt" || head -1 "$WORK/break.txt" | grep -q '^ORBFINE:'; }; then
        modes+=", the shell's next line where it began"
      else
        modes+=", the shell's next line misplaced"
        failed "the shell's line is not where the run began"
        cat "$WORK/break.txt" >&2
      fi
      break_result="*Break*, status $break_status, $modes"
      [ "$break_status" -eq 0 ] || failed "CTRL+C at a question: status $break_status"
    else
      failed "the run did not end at the key after *Break*"
      screen_of break >&2
    fi
  else
    failed "no *Break* after CTRL+C"
    screen_of break >&2
  fi
else
  failed "the first question did not come"
  screen_of break >&2
fi
tmux_ kill-session -t break 2> /dev/null || true

# A crash at the first question (a thread of crash_check.exe's started in
# the program at an address that holds no code): the unhandled-exception
# filter hands the screen back (the pane off its alternate screen) and the
# console's modes.
crash_result="-"
CRASH_CHECK="$(dirname "$EXE")/crash_check.exe"
cmake --build "$(dirname "$EXE")" --target crash_check > "$WORK/crash_check.log" 2>&1 ||
  failed "crash_check.exe did not build: $(tail -5 "$WORK/crash_check.log")"
# No debugger in the prefix for it: wine's own (winedbg --auto) would take
# the console over and leave the terminal in its modes, which no Windows
# crash does.
AEDEBUG='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
debugger=$("$WINE" reg query "$AEDEBUG" /v Debugger 2> /dev/null | tr -d '\r' |
           sed -n 's/^ *Debugger *REG_SZ *//p')
"$WINE" reg add "$AEDEBUG" /v Debugger /t REG_SZ /d '' /f > /dev/null 2>&1
tmux_ new-session -d -s crash -x 100 -y 30 -c "$WORK" \
  "stty -g > '$WORK/crash.before'; LANG=C.UTF-8 env -u DISPLAY -u WAYLAND_DISPLAY '$WINE' '$CRASH_CHECK' 3 crash.out '$EXE';
   echo \$? > '$WORK/crash.status'; stty -g > '$WORK/crash.after'; sleep 600"
if wait_for crash "(y/n)?" 30 && wait_for_file "$WORK/crash.status" 30; then
  crash_status=$(cat "$WORK/crash.status")
  alternate=$(tmux_ display -p -t crash '#{alternate_on}')
  crash_result="$(tr -d '\r' < "$WORK/crash.out" | sed 's/^crash_check: //'), status $crash_status"
  [ "$crash_status" -eq 0 ] || failed "the crash did not end the program as an access violation"
  if [ "$alternate" = 0 ]; then
    crash_result+=", the screen handed back"
  else
    crash_result+=", the screen NOT handed back (still the alternate screen)"
    failed "a crash left the pane on the alternate screen"
  fi
  if cmp -s "$WORK/crash.before" "$WORK/crash.after"; then
    crash_result+=", the terminal's modes as before"
  else
    crash_result+=", the terminal's modes CHANGED"
    failed "the terminal's modes differ after the crash"
  fi
else
  failed "the crash's run: no first question, or no end"
  screen_of crash >&2
fi
tmux_ kill-session -t crash 2> /dev/null || true
"$WINE" reg add "$AEDEBUG" /v Debugger /t REG_SZ /d "$debugger" /f > /dev/null 2>&1

# F12's pictures: at least one in the user's Pictures folder.
pictures=$(find "$PICTURES" -maxdepth 1 -name 'ORBFINE-*.png' | wc -l)
if [ "$pictures" -gt 0 ]; then
  f12="$pictures pictures in $PICTURES"
else
  # What the run said of it at its end (the line may wrap on the pane).
  reason=$(tr -d '\n' < "$WORK/break.txt" 2> /dev/null |
           sed -n 's/.*\(ORBFINE: cannot save.*\)the shell again.*/\1/p' | tr -s ' ')
  f12="no picture in $PICTURES (${reason:-no reason said})"
  failed "F12 wrote no picture"
fi

# The time from the start to the first question on the pane, wine's
# server running: the best of three; each run then ended by CTRL+C and a
# key.
best=""
for i in 1 2 3; do
  begin=$(date +%s%N)
  start "first$i"
  if ! wait_for "first$i" "(y/n)?" 30; then
    failed "no first question"
    break
  fi
  took=$(( ($(date +%s%N) - begin) / 1000000 ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  tmux_ send-keys -t "first$i" C-c
  wait_for "first$i" "*Break*" 10 && sleep 0.7 && tmux_ send-keys -t "first$i" x
  wait_for_file "$WORK/first$i.status" 10 || true
  tmux_ kill-session -t "first$i" 2> /dev/null || true
done

echo "the terminal display under wine in tmux: the Earth-like launch to its orbit: $orbit"
echo "the terminal display under wine in tmux: $edited"
echo "the terminal display under wine in tmux: CTRL+C at a question: $break_result"
echo "the terminal display under wine in tmux: a crash at a question: $crash_result"
echo "the terminal display under wine in tmux: F12: $f12"
echo "first question under wine (terminal, wineserver running, best of 3): ${best:--} ms"
exit $status
