#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A newcomer's first ./run.sh, on a copy of run.sh and scripts/common.sh:
#   no-sudo      a package missing, no root and no sudo: it says what to run
#                as root (the apt-get line with the missing package) and
#                fails, with nothing on standard output
#   sudo-refuses the same where sudo exists but will not let the user
#   transcript   where sudo installs (a stand-in that logs what it was
#                asked) and the build runs (a stand-in cmake that prints as
#                cmake does), standard output is the program's transcript,
#                byte for byte, and the build's lines are on standard error
# Run as root, the cases run as nobody; otherwise as the user running them.
#   tests/first_minutes_test.sh CASE SOURCE_DIR PROGRAM    (CTest runs it)
set -euo pipefail
case_name=$1 src=$2 program=$3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$src/run.sh" "$work/tree/"
cp "$src/scripts/common.sh" "$work/tree/scripts/"
cp "$program" "$work/tree/build/ORBFINE"
# A PATH of only what run.sh needs, so that no sudo is on it unless a case
# puts its own there.
for tool in bash dirname basename grep id nproc cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
# dpkg-query as it answers for a package that is not installed (cmake) and
# for one that is (all the others).
cat > "$work/bin/dpkg-query" << 'END'
#!/bin/sh
for package; do :; done
[ "$package" = cmake ] && { echo "dpkg-query: no packages found matching cmake" >&2; exit 1; }
printf 'install ok installed'
END
cat > "$work/bin/cmake" << 'END'
#!/bin/sh
echo "[100%] Built target ORBFINE"
END
chmod 755 "$work/bin/dpkg-query" "$work/bin/cmake"

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else
    "$@"
  fi
}
run() { as_user env -i PATH="$work/bin" HOME="$work" LANG=C.UTF-8 "$work/tree/run.sh"; }
fail() {
  echo "FAILED: $*"
  for f in out err sudo.log; do [ -f "$work/$f" ] && { echo "--- $f"; cat "$work/$f"; }; done
  exit 1
}
expect_advice() {
  local why=$1 status=0
  run < /dev/null > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "run.sh exited 0 with a package missing"
  [ ! -s "$work/out" ] || fail "run.sh wrote to standard output"
  grep -qF "these Debian packages are missing: cmake" "$work/err" || fail "the missing package not named"
  grep -qF "needs root, and ${why}. Run as root:" "$work/err" || fail "not said why ($why)"
  grep -qxF "  apt-get update && apt-get install -y --no-install-recommends cmake" "$work/err" ||
    fail "no apt-get line to run as root"
  grep -qF "sudo: command not found" "$work/err" && fail "the shell's error instead of advice"
  echo "$case_name: exit $status, said: $(tr '\n' ' ' < "$work/err")"
}

case "$case_name" in
  no-sudo)
    expect_advice "sudo is not installed"
    ;;
  sudo-refuses)
    cat > "$work/bin/sudo" << 'END'
#!/bin/sh
echo "Sorry, user $(id -un 2>/dev/null || id -u) may not run sudo on this machine." >&2
exit 1
END
    chmod 755 "$work/bin/sudo"
    expect_advice "sudo did not let you"
    ;;
  transcript)
    : > "$work/sudo.log"
    chmod 666 "$work/sudo.log"
    cat > "$work/bin/sudo" << END
#!/bin/sh
echo "\$*" >> "$work/sudo.log"
END
    chmod 755 "$work/bin/sudo"
    answers='n\n'
    printf "$answers" | run > "$work/out" 2> "$work/err" || fail "run.sh failed"
    printf "$answers" | as_user env -i LANG=C.UTF-8 "$work/tree/build/ORBFINE" > "$work/expected" 2> /dev/null
    [ -s "$work/expected" ] || fail "the program wrote no transcript"
    cmp "$work/expected" "$work/out" || fail "standard output is not the program's transcript alone"
    grep -qF "Built target ORBFINE" "$work/err" || fail "the build's line is not on standard error"
    grep -qxF "env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends cmake" \
      "$work/sudo.log" || fail "cmake not installed through sudo"
    echo "transcript: $(wc -c < "$work/out") bytes on standard output, the program's own;" \
      "standard error: $(wc -l < "$work/err") lines"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
