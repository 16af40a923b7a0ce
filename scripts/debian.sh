#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian source package (debian/) built as a distribution builds it,
# from a clean clone of the last commit in build-debian/, nothing
# downloaded by the build, then checked, and a table of what it found:
#   - the source package (dpkg-buildpackage -S: a 3.0 (native) .dsc and
#     tarball) and the binary packages orbfine and orbfine-window with
#     their debug symbols (dpkg-buildpackage -b, the suite run by
#     dh_auto_test on the tests' own Xvfb), each step's time;
#   - lintian --pedantic --display-info on the source and on the binary
#     packages: no error and no warning (the overrides shown);
#   - the same two packages as CPack makes of that very build (cpack in
#     its build folder): the same files and the same relations and
#     descriptions, which both take from debian/control;
#   - the autopkgtest tests of debian/tests/control run on the installed
#     packages in a throw-away minimal Debian (the chroot of
#     scripts/package.sh, kept as a tar file in build-deb/; made once,
#     with the network, if it is not there yet), each test's result.
#   scripts/debian.sh           JOBS=N for at most N compile and test jobs
source "$(dirname "$0")/common.sh"
PACKAGES=(git dpkg-dev debhelper fakeroot lintian autopkgtest debootstrap util-linux)
install_missing

as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
jobs="${JOBS:-$(nproc)}"
out="${ROOT}/build-debian"
rm -rf --one-file-system "$out"
mkdir -p "$out"
src="$out/orbfine"

rows=()
failed=0
row() {  # CHECK RESULT FIGURES
  rows+=("$1"$'\t'"$2"$'\t'"$3")
  [ "$2" = pass ] || [ "$2" = info ] || failed=1
}
seconds() { echo "$(($(date +%s) - $1)) s"; }

root=""
cleanup() {
  if [ -n "$root" ]; then
    for mounted in dev/pts proc; do
      if mountpoint -q "$root/$mounted"; then $as_root umount "$root/$mounted"; fi
    done
    $as_root rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

echo "== a clean clone of $(git -C "$ROOT" log -1 --format='%h %s' | cut -c1-72)"
git clone -q "$ROOT" "$src"
# What the build needs, from debian/control's Build-Depends.
if ! (cd "$src" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q "$src" >"$out/build-dep.log" 2>&1 ||
    { cat "$out/build-dep.log" >&2; exit 1; }
fi
export DEB_BUILD_OPTIONS="parallel=$jobs"

echo "== dpkg-buildpackage -us -uc -S"
start=$(date +%s)
if (cd "$src" && dpkg-buildpackage -us -uc -S) >"$out/source.log" 2>&1; then
  row "source package: dpkg-buildpackage -S" pass \
    "$(cd "$out" && ls orbfine_*.dsc orbfine_*.tar.* | tr '\n' ' ')in $(seconds "$start")"
else
  tail -n 30 "$out/source.log" >&2
  row "source package: dpkg-buildpackage -S" FAIL "$(tail -n 1 "$out/source.log")"
fi

echo "== dpkg-buildpackage -us -uc -b (the suite by dh_auto_test)"
start=$(date +%s)
if (cd "$src" && dpkg-buildpackage -us -uc -b) >"$out/binary.log" 2>&1; then
  tests="$(grep -E '^[0-9]+% tests passed' "$out/binary.log" | tail -n 1)"
  row "binary packages: dpkg-buildpackage -b" pass \
    "$(cd "$out" && ls -- *.deb | tr '\n' ' ')in $(seconds "$start"); $tests"
else
  tail -n 60 "$out/binary.log" >&2
  row "binary packages: dpkg-buildpackage -b" FAIL "$(tail -n 1 "$out/binary.log")"
  echo; printf '%s\n' "${rows[@]}" | column -t -s $'\t'
  exit 1
fi
base="$(ls "$out"/orbfine_*.deb)"
window="$(ls "$out"/orbfine-window_*.deb)"

echo "== lintian --pedantic --display-info (no error, no warning)"
for what in source binary; do
  if [ "$what" = source ]; then changes="$(ls "$out"/orbfine_*_source.changes)"
  else changes="$(ls "$out"/orbfine_*_"$(dpkg --print-architecture)".changes)"; fi
  said="$(lintian --pedantic --display-info --display-experimental --show-overrides \
    --tag-display-limit 0 "$changes" 2>&1 | grep -v '^running with root privileges' || true)"
  [ -z "$said" ] || printf '%s\n' "$said"
  count() { grep -c "^$1: " <<<"$said" || true; }
  e="$(count E)" w="$(count W)" i="$(count I)" p="$(count P)" x="$(count X)" o="$(count O)"
  figures="$e errors, $w warnings, $i info, $p pedantic, $x experimental, $o overridden"
  if [ "$e" -eq 0 ] && [ "$w" -eq 0 ]; then row "lintian $what ($(basename "$changes"))" pass "$figures"
  else row "lintian $what ($(basename "$changes"))" FAIL "$figures"; fi
done

echo "== the same packages as CPack makes of that build"
obj="$(ls -d "$src"/obj-*)"
cpack --config "$obj/CPackConfig.cmake" -G DEB -B "$out/cpack" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
for deb in "$base" "$window"; do
  name="$(dpkg-deb --field "$deb" Package)"
  other="$(ls "$out"/cpack/"$name"_*.deb)"
  # The files (CPack lists no entry for the root folder), then the fields
  # both write (dh_gencontrol leaves out Source where it is the package).
  files() { dpkg-deb --contents "$1" | awk '$6 != "./" {print $1, $6, $7, $8}' | sort -k2; }
  fields() { dpkg-deb --field "$1" Package Version Section Priority Maintainer Homepage Depends \
               Recommends Description; }
  differ="$(diff <(files "$deb") <(files "$other"); diff <(fields "$deb") <(fields "$other"))" || true
  count="$(files "$deb" | wc -l)"
  if [ -z "$differ" ]; then
    row "$name: the same as CPack's" pass "$count entries, the same fields"
  else
    printf '%s\n' "$differ"
    row "$name: the same as CPack's" FAIL "$(grep -c '^[<>]' <<<"$differ") lines differ"
  fi
done

echo "== autopkgtest in a throw-away minimal Debian"
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
minbase="$ROOT/build-deb/minbase-$codename.tar"
if [ ! -f "$minbase" ]; then
  echo "making $minbase (debootstrap --variant=minbase $codename, once)"
  mkdir -p "$ROOT/build-deb"
  $as_root debootstrap --variant=minbase "$codename" "$out/minbase" http://deb.debian.org/debian \
    >"$out/debootstrap.log" 2>&1 || { tail -n 20 "$out/debootstrap.log" >&2; exit 1; }
  $as_root tar -C "$out/minbase" -cf "$minbase.part" . && $as_root mv "$minbase.part" "$minbase"
  $as_root rm -rf --one-file-system "$out/minbase"
fi
root="$out/root"
mkdir -p "$root"
$as_root tar -C "$root" -xf "$minbase"
$as_root cp /etc/resolv.conf "$root/etc/resolv.conf"
$as_root mount -t proc proc "$root/proc"
# Pseudo-terminals of the root's own (F12's test).
$as_root mkdir -p "$root/dev/pts"
$as_root mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
$as_root ln -sf pts/ptmx "$root/dev/ptmx"
start=$(date +%s)
(cd "$out" && timeout -k 10 900 $as_root autopkgtest --output-dir "$out/autopkgtest" \
  "$(ls "$out"/orbfine_*.dsc)" "$base" "$window" -- chroot "$root") >"$out/autopkgtest.log" 2>&1 &&
  status=0 || status=$?
took="$(seconds "$start")"
summary="$out/autopkgtest/summary"
[ -f "$summary" ] && cat "$summary"
# Exit status 0: all passed; 2: some skipped, none failed; others: a failure.
tests="$(grep -cE ' (PASS|FAIL|SKIP|FLAKY)' "$summary" 2>/dev/null || true)"
passed="$(grep -cE ' PASS' "$summary" 2>/dev/null || true)"
if [ "$status" -eq 0 ] && [ "$passed" -gt 0 ]; then
  row "autopkgtest (chroot)" pass "$passed of $tests tests passed: $(awk '{printf "%s%s", s, $1; s=", "}' "$summary"), in $took"
else
  tail -n 40 "$out/autopkgtest.log" >&2
  row "autopkgtest (chroot)" FAIL "status $status; $passed of $tests passed, in $took"
fi
for test in transcript f12-picture; do
  log="$out/autopkgtest/$test-stdout"
  [ -f "$log" ] && sed "s/^/  $test: /" "$log"
done

echo
echo "== the Debian source package"
{
  printf 'CHECK\tRESULT\tFIGURES\n'
  printf '%s\n' "${rows[@]}"
} | column -t -s $'\t'
exit "$failed"
