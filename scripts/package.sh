#!/usr/bin/env bash
# Builds the Debian package in build-deb/ (installed under /usr, with
# Debian's hardening flags), checks it with lintian, then tries it as a
# user would: apt's view of its dependencies, the package extracted with
# dpkg-deb -x, its programs run from there with redirected input and
# output, and in a window on a virtual X server.
#   scripts/package.sh        the path of the .deb is the last line
source "$(dirname "$0")/common.sh"
PACKAGES+=(dpkg-dev fakeroot lintian file xauth)
install_missing

DEB_BUILD="${ROOT}/build-deb"
# Every hardening Debian knows (bindnow too).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# -fno-ident: no compiler notes (.comment) in the files.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -fno-ident"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$ROOT" -B "$DEB_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DORBIT_TESTS=OFF -DORBIT_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$DEB_BUILD" -j"$(nproc)"
rm -f "$DEB_BUILD"/orbfine_*.deb
(cd "$DEB_BUILD" && cpack -G DEB >/dev/null)
deb="$(ls "$DEB_BUILD"/orbfine_*.deb)"

echo "== the package"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb" | awk '{print $1, $6}'

echo "== lintian (fails on any error; the tags it still gives follow)"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" || {
  echo "lintian found errors" >&2
  exit 1
}

echo "== apt can install it with its dependencies"
apt-get install --simulate --no-install-recommends "$deb" >/dev/null

echo "== extracted and run"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
"$tree/usr/bin/ORBFINE" --version
# An escaping body ends with the overflow report, status 0.
out="$(printf 'y\n1\n0\n1.5\n1\n' | "$tree/usr/bin/ORBFINE")"
grep -q 'ERR=6' <<<"$out" || { echo "ORBFINE: no overflow report" >&2; exit 1; }
grep -q 'module=ORBFINE' <<<"$out" || { echo "ORBFINE: no module line" >&2; exit 1; }
out="$(printf 'n\n' | "$tree/usr/bin/ORBWIDE")"
grep -q '(y/n)? n' <<<"$out" || { echo "ORBWIDE: no first question" >&2; exit 1; }
# The window, from the module in the package's own lib/orbfine/modules.
xvfb-run -a sh -c "printf 'n\\n' | '$tree/usr/bin/ORBFINE' --display=window" || {
  echo "ORBFINE: no window from the extracted package" >&2
  exit 1
}
echo "ran: ORBFINE (transcript, window), ORBWIDE (transcript)"
echo "$deb"
