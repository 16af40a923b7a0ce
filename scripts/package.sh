#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages in build-deb/ (installed under /usr, with
# Debian's hardening flags) and checks them as a distribution would take
# them, then prints a table of what it found:
#   - orbfine (the programs, the terminal, F12's PNG writer) and
#     orbfine-window (the window's module with SDL, the desktop entries,
#     icons and metainfo), each checked with lintian --pedantic
#     --display-info: no error and no warning;
#   - what orbfine depends on (the C and C++ libraries, libpng and zlib alone),
#     and that it recommends the window;
#   - the metainfo (appstreamcli validate --no-net) and the desktop
#     entries (desktop-file-validate); the icons: every size, and the SVG
#     drawn by librsvg the same pixels as the largest PNG;
#   - orbfine alone installed with apt-get --no-install-recommends into a
#     throw-away minimal Debian (debootstrap --variant=minbase, kept as a
#     tar file in build-deb/ for the next run), its programs run there
#     (a transcript, F12 in the terminal, the window refused), then
#     purged; what orbfine-window would add there;
#   - the window from the packages' files on a virtual X server;
#   - the packages built again from scratch in another folder
#     (build-deb-again/), SOURCE_DATE_EPOCH the last commit's: the same
#     bytes, both checksums printed.
#   scripts/package.sh           JOBS=N for at most N compile jobs
source "$(dirname "$0")/common.sh"
PACKAGES+=(dpkg-dev fakeroot lintian file xauth appstream desktop-file-utils librsvg2-bin
           imagemagick debootstrap util-linux)
install_missing

# The minimal Debian is a chroot: made, entered and removed as root.
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"

DEB_BUILD="${ROOT}/build-deb"
AGAIN_BUILD="${ROOT}/build-deb-again"
jobs="${JOBS:-$(nproc)}"

# Every date the build writes is the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH
# Every hardening Debian knows (bindnow too).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

# The table: one row a check.
rows=()
failed=0
row() {  # CHECK RESULT FIGURES
  rows+=("$1"$'\t'"$2"$'\t'"$3")
  [ "$2" = pass ] || [ "$2" = info ] || failed=1
}

# Configures, builds and packs in folder $1. The folders' names are kept
# out of the files (-ffile-prefix-map, and no build tree named for the
# modules), so that another folder gives the same bytes; -fno-ident and the strip of packaging/strip.sh leave out the
# compiler's notes.
build_packages() {
  local dir="$1"
  local cxxflags ldflags
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -fno-ident"
  cxxflags+=" -ffile-prefix-map=${ROOT}=. -ffile-prefix-map=${dir}=build"
  ldflags="$(dpkg-buildflags --get LDFLAGS)"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DORBIT_TESTS=OFF -DORBIT_BENCHMARKS=OFF -DORBIT_BUILD_TREE_MODULES=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_STRIP="${ROOT}/packaging/strip.sh" >/dev/null
  cmake --build "$dir" -j"$jobs"
  rm -f "$dir"/orbfine*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
}

work="$(mktemp -d)"
root=""
cleanup() {
  # The throw-away root's /proc first: nothing is removed across it.
  if [ -n "$root" ] && mountpoint -q "$root/proc"; then $as_root umount "$root/proc"; fi
  [ -z "$root" ] || $as_root rm -rf --one-file-system "$root"
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

echo "== the packages (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
build_packages "$DEB_BUILD"
base="$(ls "$DEB_BUILD"/orbfine_*.deb)"
window="$(ls "$DEB_BUILD"/orbfine-window_*.deb)"
built=""
for deb in "$base" "$window"; do
  echo "-- $(basename "$deb")"
  dpkg-deb --field "$deb"
  dpkg-deb --contents "$deb" | awk '{print $1, $6, $7, $8}'
  built+="${built:+, }$(basename "$deb") $(($(stat -c %s "$deb") / 1024)) KiB"
done
row "packages built" pass "$built"

echo "== lintian --pedantic --display-info (no error, no warning)"
for deb in "$base" "$window"; do
  name="$(dpkg-deb --field "$deb" Package)"
  out="$(lintian --pedantic --display-info --display-experimental --show-overrides \
    --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)"
  [ -z "$out" ] || printf '%s\n' "$out"
  count() { grep -c "^$1: " <<<"$out" || true; }
  e="$(count E)" w="$(count W)" i="$(count I)" p="$(count P)" x="$(count X)" o="$(count O)"
  figures="$e errors, $w warnings, $i info, $p pedantic, $x experimental, $o overridden"
  if [ "$e" -eq 0 ] && [ "$w" -eq 0 ]; then row "lintian $name" pass "$figures"
  else row "lintian $name" FAIL "$figures"; fi
done

echo "== what the packages depend on"
depends="$(dpkg-deb --field "$base" Depends)"
recommends="$(dpkg-deb --field "$base" Recommends)"
echo "orbfine: Depends: $depends; Recommends: $recommends"
others="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' |
  grep -v -x -e libc6 -e libgcc-s1 -e libstdc++6 -e libpng16-16 -e zlib1g || true)"
if [ -z "$others" ] && [ "$recommends" = orbfine-window ]; then
  row "orbfine: C/C++ libraries, libpng and zlib only" pass "$(tr -d ' ' <<<"$depends" | tr ',' ' ')"
else
  row "orbfine: C/C++ libraries, libpng and zlib only" FAIL "also: ${others//$'\n'/ }; recommends: $recommends"
fi
wdepends="$(dpkg-deb --field "$window" Depends)"
echo "orbfine-window: Depends: $wdepends"
version="$(dpkg-deb --field "$base" Version)"
if grep -q "orbfine (= $version)" <<<"$wdepends" && grep -q libsdl2 <<<"$wdepends"; then
  row "orbfine-window: orbfine and SDL" pass "orbfine (= $version), libsdl2"
else
  row "orbfine-window: orbfine and SDL" FAIL "$wdepends"
fi

# Both packages' files in one tree.
tree="$work/tree"
mkdir -p "$tree"
dpkg-deb -x "$base" "$tree"
dpkg-deb -x "$window" "$tree"

echo "== the metainfo and the desktop entries"
metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
if out="$(appstreamcli validate --no-net --pedantic "${metainfo[@]}" 2>&1)"; then
  row "metainfo: appstreamcli validate --no-net" pass "$(basename "${metainfo[0]}"): $(tail -n1 <<<"$out")"
else
  row "metainfo: appstreamcli validate --no-net" FAIL "$(tail -n1 <<<"$out")"
fi
printf '%s\n' "$out"
entries=("$tree"/usr/share/applications/*.desktop)
out="$(desktop-file-validate "${entries[@]}" 2>&1)" && status=0 || status=$?
[ -z "$out" ] || printf '%s\n' "$out"
if [ "$status" -eq 0 ] && [ -z "$out" ]; then
  row "desktop entries: desktop-file-validate" pass "${#entries[@]} entries, nothing said"
else
  row "desktop entries: desktop-file-validate" FAIL "$(wc -l <<<"$out") lines said"
fi

echo "== the icons"
icons="$tree/usr/share/icons/hicolor"
sizes=""
wrong=""
for size in 16 22 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/orbfine.png"
  if file "$png" | grep -q "PNG image data, $size x $size,"; then sizes+="${sizes:+ }$size"
  else wrong+=" $size"; fi
done
rsvg-convert "$icons/scalable/apps/orbfine.svg" -o "$work/svg.png"
differing="$(compare -metric AE "$work/svg.png" "$icons/256x256/apps/orbfine.png" null: 2>&1 || true)"
echo "PNG sizes: $sizes; the SVG drawn by librsvg against the 256 PNG: $differing pixels differ"
if [ -z "$wrong" ] && [ "$differing" = 0 ]; then
  row "icons: PNG sizes and the SVG" pass "PNG $sizes; SVG = 256 PNG, $differing pixels differ"
else
  row "icons: PNG sizes and the SVG" FAIL "missing or wrong:${wrong:- none}; SVG: $differing pixels differ"
fi

echo "== orbfine alone in a throw-away minimal Debian"
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
minbase="$DEB_BUILD/minbase-$codename.tar"
if [ ! -f "$minbase" ]; then
  echo "making $minbase (debootstrap --variant=minbase $codename, once)"
  $as_root debootstrap --variant=minbase "$codename" "$work/minbase" http://deb.debian.org/debian \
    > "$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
  $as_root tar -C "$work/minbase" -cf "$minbase.part" . && $as_root mv "$minbase.part" "$minbase"
  $as_root rm -rf --one-file-system "$work/minbase"
fi
root="$work/root"
mkdir -p "$root"
$as_root tar -C "$root" -xf "$minbase"
$as_root cp /etc/resolv.conf "$root/etc/resolv.conf"
$as_root mount -t proc proc "$root/proc"
$as_root mkdir -p "$root/tmp/debs" "$root/tmp/pictures"
$as_root cp "$base" "$window" "$root/tmp/debs/"
in_root() { $as_root chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=xterm "$@"; }
# A program run there, with a time limit: one that does not end is a
# failed row, not a check that waits for ever.
run_in_root() { timeout -k 5 60 $as_root chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root TERM=xterm "$@"; }
before="$(in_root dpkg-query -W -f '${Package}\n' | wc -l)"
in_root apt-get update -q > "$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "/tmp/debs/$(basename "$base")" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
grep -E "newly installed|additional disk space|^Get:" "$work/install.log"
after="$(in_root dpkg-query -W -f '${Package}\n' | wc -l)"
new_packages="$((after - before))"
disk="$(grep -o 'After this operation, .* of additional' "$work/install.log" | sed 's/After this operation, //; s/ of additional//')"
pulled="$(grep '^Get:' "$work/install.log" | grep -v '/tmp/debs/' | awk '{print $5}' | tr '\n' ' ')"
row "minimal root: apt-get install orbfine --no-install-recommends" pass \
  "$new_packages packages (orbfine${pulled:+ and }${pulled% }), $disk"

# The programs there: a transcript, the help, F12 in the terminal (the PNG
# writer with libpng), and the window asked for, which is not there.
ran=()
out="$(printf 'y\n1\n0\n1.5\n1\n' | run_in_root ORBFINE)" || true
grep -q 'ERR=6' <<<"$out" && grep -q 'module=ORBFINE' <<<"$out" && ran+=("ORBFINE transcript")
out="$(printf 'n\n' | run_in_root ORBWIDE)" || true
grep -q '(y/n)? n' <<<"$out" && ran+=("ORBWIDE transcript")
out="$(run_in_root ORBFINE --version </dev/null)" || true
grep -q "^ORBFINE $version" <<<"$out" && ran+=("--version")
# The terminal on a pseudo-terminal of 80 x 25 (util-linux's script): the
# launch, F12 a moment later, and the end by SIGTERM. The program runs in
# the terminal's foreground, as from a shell's prompt (timeout's
# --foreground; without it the program would be a background job, stopped
# by the terminal the moment it takes it over).
(printf 'y\r1\r0\r1\r1\r'; sleep 1.5; printf '\033[24~'; sleep 2) |
  timeout -k 5 60 script -qfec "stty cols 80 rows 25; timeout --foreground -k 5 3 $as_root chroot '$root' \
    env -i PATH=/usr/bin:/bin TERM=xterm XDG_PICTURES_DIR=/tmp/pictures ORBFINE --display=terminal" \
    /dev/null >/dev/null 2>&1 || true
picture="$(ls "$root"/tmp/pictures/ORBFINE-*.png 2>/dev/null | head -n1 || true)"
[ -n "$picture" ] && file "$picture" | grep -q "PNG image data, 640 x 400" && ran+=("F12 in the terminal")
out="$(run_in_root env DISPLAY=:99 ORBFINE --display=window </dev/null 2>&1)" && status=0 || status=$?
[ "$status" -eq 1 ] && grep -q 'cannot load the window: orbit-window.so not found' <<<"$out" &&
  ran+=("the window refused (status 1)")
echo "ran: ${ran[*]}"
if [ "${#ran[@]}" -eq 5 ]; then
  row "minimal root: the programs run" pass "$(IFS=,; echo "${ran[*]}" | sed 's/,/, /g')"
else
  row "minimal root: the programs run" FAIL "only: ${ran[*]}"
fi

# Purged, nothing of it is left.
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orbfine > "$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; exit 1; }
left="$(cd "$root" && ls -d usr/bin/ORBFINE usr/bin/ORBWIDE usr/lib/orbfine usr/share/doc/orbfine \
  usr/share/man/man1/ORBFINE.1.gz usr/share/bash-completion/completions/ORBFINE 2>/dev/null || true)"
state="$(in_root dpkg-query -W -f '${db:Status-Abbrev}' orbfine 2>/dev/null || true)"
if [ -z "$left" ] && { [ -z "$state" ] || [ "${state:0:2}" = "pn" ] || [ "${state:0:2}" = "un" ]; }; then
  row "minimal root: apt-get purge orbfine" pass "nothing left"
else
  row "minimal root: apt-get purge orbfine" FAIL "left: $left (${state})"
fi

# What the window would add there (apt's answer, nothing downloaded).
out="$(in_root apt-get install --assume-no --no-install-recommends "/tmp/debs/$(basename "$base")" \
  "/tmp/debs/$(basename "$window")" 2>&1 || true)"
wnew="$(grep -o '[0-9]* newly installed' <<<"$out" | cut -d' ' -f1)"
wdisk="$(grep -o 'After this operation, .* of additional' <<<"$out" | sed 's/After this operation, //; s/ of additional//')"
echo "orbfine with orbfine-window: $wnew packages, $wdisk"
row "minimal root: with orbfine-window (not installed)" info \
  "$wnew packages (orbfine, orbfine-window and $((wnew - 2)) more), $wdisk"
out="$(in_root apt-get install --assume-no "/tmp/debs/$(basename "$base")" \
  "/tmp/debs/$(basename "$window")" 2>&1 || true)"
rnew="$(grep -o '[0-9]* newly installed' <<<"$out" | cut -d' ' -f1)"
rdisk="$(grep -o 'After this operation, .* of additional' <<<"$out" | sed 's/After this operation, //; s/ of additional//')"
echo "orbfine with orbfine-window and what they recommend: $rnew packages, $rdisk"
row "minimal root: with orbfine-window and recommends (not installed)" info "$rnew packages, $rdisk"
$as_root umount "$root/proc"
$as_root rm -rf --one-file-system "$root"
root=""

echo "== the window, from the packages' files, on a virtual X server"
if xvfb-run -a sh -c "printf 'n\\n' | '$tree/usr/bin/ORBFINE' --display=window"; then
  row "the window from the packages' files" pass "ORBFINE --display=window on Xvfb"
else
  row "the window from the packages' files" FAIL "no window"
fi

echo "== reproducible: built again from scratch in $AGAIN_BUILD"
rm -rf "$AGAIN_BUILD"
build_packages "$AGAIN_BUILD" > "$work/again.log" 2>&1 || { tail -n 30 "$work/again.log" >&2; exit 1; }
for deb in "$base" "$window"; do
  name="$(basename "$deb")"
  first="$(sha256sum "$deb" | cut -d' ' -f1)"
  second="$(sha256sum "$AGAIN_BUILD/$name" | cut -d' ' -f1)"
  echo "$first  build-deb/$name"
  echo "$second  build-deb-again/$name"
  if [ "$first" = "$second" ]; then
    row "reproducible: $name" pass "sha256 $first in both"
  else
    row "reproducible: $name" FAIL "sha256 $first and $second"
    mkdir -p "$work/a" "$work/b"
    dpkg-deb -R "$deb" "$work/a/$name"
    dpkg-deb -R "$AGAIN_BUILD/$name" "$work/b/$name"
    diff -rq "$work/a/$name" "$work/b/$name" || true
  fi
done

echo
echo "== the packages as a distribution takes them"
{
  printf 'CHECK\tRESULT\tFIGURES\n'
  printf '%s\n' "${rows[@]}"
} | column -t -s $'\t'
exit "$failed"
