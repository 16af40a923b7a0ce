# SPDX-License-Identifier: MIT
# Shared by the project's commands: install what is missing, then build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ROOT}/build"

# Debian packages the build and the tests need (xvfb: an X server of the
# tests' own, for the window and for one taken away under a running window).
PACKAGES=(g++ cmake make pkg-config libgtest-dev libvterm-dev libsdl2-dev libpng-dev unifont xvfb
          libmpfr-dev libx11-dev)
# The terminal's pixels: zlib for the kitty images; libsixel reads the
# sixel images back in their tests.
PACKAGES+=(zlib1g-dev libsixel-dev)
# The hostile conditions' tests: another X client acting on the window
# (xdotool; xkill from x11-utils), and Japanese locales of Shift JIS and
# EUC-JP made with localedef from the locales package's sources.
PACKAGES+=(xdotool x11-utils locales)
# The stop question's test: libfaketime puts the program's real-time clock
# forward, so that the question a minute away comes within seconds.
PACKAGES+=(libfaketime)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Everything this prints goes to standard error, as the build's lines do:
  # standard output is the program's own (./run.sh > transcript.txt).
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    # sudo -v asks for the password if it needs one; it fails for a user
    # who may not use sudo, and where no terminal can give a password.
    if ! command -v sudo > /dev/null 2>&1 || ! sudo -v >&2; then
      local why="sudo is not installed"
      command -v sudo > /dev/null 2>&1 && why="sudo did not let you"
      {
        echo "$(basename "$0"): these Debian packages are missing: ${missing[*]}"
        echo "Installing them needs root, and ${why}. Run as root:"
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
        echo "then $0 again."
      } >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >&2
}

# The browser build (scripts/web.sh): Emscripten, node with npm, and Python
# for the static server (libpng for the pages' icons, drawn by make_icon on
# this machine); Chromium, Firefox ESR and WebKitGTK for its browser
# tests (WebKitWebDriver brings the MiniBrowser it drives, under xvfb).
# Debian's nodejs has npm in a package of its own, other builds of nodejs
# bring it along: npm is installed only when the command is missing.
WEB_BUILD="${ROOT}/build-web"
WEB_PACKAGES=(emscripten nodejs python3 unifont cmake make g++ pkg-config libpng-dev)
WEB_TEST_PACKAGES=(chromium firefox-esr webkit2gtk-driver xvfb)

install_web_missing() {
  local saved=("${PACKAGES[@]}")
  PACKAGES=("${WEB_PACKAGES[@]}" "$@")
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
  install_missing
  PACKAGES=("${saved[@]}")
}

# The npm packages of displays/web/package.json, installed as locked into
# build-web/node/: what building needs (acorn for emcc), and with
# WEB_CHECKS=1 (scripts/web_test.sh) also the checks' drivers, its
# devDependencies (puppeteer-core, lighthouse).
install_node_modules() {
  local dir="${WEB_BUILD}/node"
  local set="build"
  [ -n "${WEB_CHECKS:-}" ] && set="checks"
  mkdir -p "$dir"
  if [ -f "$dir/node_modules/.package-lock.json" ] && cmp -s "$ROOT/displays/web/package-lock.json" "$dir/package-lock.json" &&
     { [ "$(cat "$dir/installed" 2>/dev/null)" = checks ] || [ "$set" = build ]; }; then
    return 0
  fi
  cp "$ROOT/displays/web/package.json" "$ROOT/displays/web/package-lock.json" "$dir/"
  local omit=(--omit=dev)
  [ "$set" = checks ] && omit=()
  (cd "$dir" && npm ci "${omit[@]}" --ignore-scripts --no-audit --no-fund --loglevel=error) >&2
  echo "$set" > "$dir/installed"
}

# The generators for this machine, then the pages and the node tools with
# emcc. The pages land in build-web/ itself; the rest in its subfolders.
# The build's lines go to standard error, as build's do.
build_web() {
  install_node_modules
  export NODE_PATH="${WEB_BUILD}/node/node_modules"
  cmake -S "$ROOT/tools" -B "$WEB_BUILD/generators" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$WEB_BUILD/generators" -j"${JOBS:-$(nproc)}" >&2
  emcmake cmake -S "$ROOT/displays/web" -B "$WEB_BUILD/wasm" -DCMAKE_BUILD_TYPE=Release \
    -DORBIT_GENERATORS_DIR="$WEB_BUILD/generators" -DORBIT_SITE_DIR="$WEB_BUILD" >/dev/null
  cmake --build "$WEB_BUILD/wasm" -j"${JOBS:-$(nproc)}" "$@" >&2
}

# The build's lines go to standard error: standard output is left to the
# program that run.sh starts, a transcript when it is redirected.
build() {
  # The compile commands too: scripts/lint.sh runs clang-tidy with them.
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" "$@" >&2
}
