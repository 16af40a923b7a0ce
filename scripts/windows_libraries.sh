#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SDL2 and libpng for Windows (x86-64) as static libraries, cross-built
# with Debian's mingw-w64 from Debian's own source packages (libsdl2,
# libpng1.6 of bookworm's main), for the window and the PNG writer that
# the Windows programs link in; zlib is Debian's libz-mingw-w64-dev.
# The sources come through apt with a configuration of this script's own
# (the machine's sources are left as they are): apt checks them against
# Debian's signed indexes. Installed into build-windows/libraries/ (or
# the folder given), each library built again only when its version
# changes. Also the generators that build runs on this machine (the Shift
# JIS tables, the glyphs, the icon: tools/ as a project of its own) into
# build-windows/generators/. Prints the time each build took.
#   scripts/windows_libraries.sh [PREFIX]     (JOBS=N for N compilers at once)
source "$(dirname "$0")/common.sh"
PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake make dpkg-dev g++ pkg-config
          libpng-dev unifont)
install_missing

OUT="${ROOT}/build-windows"
PREFIX="${1:-$OUT/libraries}"
WORK="$OUT/library-sources"
JOBS="${JOBS:-$(nproc)}"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
# Debian's source packages of the libraries, and their suite.
SUITE=bookworm
SDL_SOURCE=libsdl2
PNG_SOURCE=libpng1.6

# The prefix is this script's own (it is emptied before a build): a new
# folder, or one it made before.
MARK="$PREFIX/.orbit-windows-libraries"
if [ -d "$PREFIX" ] && [ ! -e "$MARK" ] && [ -n "$(ls -A "$PREFIX")" ]; then
  echo "$PREFIX holds files of others: name a new folder for the libraries" >&2
  exit 1
fi
mkdir -p "$PREFIX" "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial" "$WORK/apt/etc"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
  "http://deb.debian.org/debian $SUITE main" > "$WORK/apt/etc/sources.list"
OPTIONS=(-o Dir::Etc::SourceList="$WORK/apt/etc/sources.list" -o Dir::Etc::SourceParts=-
         -o Dir::State::Lists="$WORK/apt/lists" -o Dir::Cache="$WORK/apt/cache")
APT=(apt-get -q "${OPTIONS[@]}")

# The version of Debian's source package $1 in the indexes fetched, or "".
source_version() {
  { apt-cache "${OPTIONS[@]}" showsrc "$1" 2> /dev/null || true; } | sed -n 's/^Version: //p' |
    head -1
}

# The sources of package $1 at version $2, unpacked: their folder on
# standard output. apt-get checks the files against the signed index.
unpacked_sources() {
  local package="$1" version="$2"
  local upstream="${version#*:}"
  upstream="${upstream%-*}"
  local folder
  folder="$WORK/$package-$version"
  if [ ! -d "$folder" ]; then
    mkdir -p "$WORK/download-$package"
    (cd "$WORK/download-$package" &&
       "${APT[@]}" source --download-only "$package=$version" >&2 &&
       dpkg-source -x ./*.dsc "$folder" >&2)
  fi
  echo "$folder"
}

# What a library's build is known by: its version and this script's own
# bytes (its options), so that a change of either builds it again.
RECIPE=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
# Whether library $1 is installed in the prefix at version $2, by this
# script as it is.
built_at() { [ "$(cat "$PREFIX/.$1-version" 2> /dev/null)" = "$2 $RECIPE" ]; }

needed=()
if [ -z "$(source_version "$SDL_SOURCE")" ] || [ -z "$(source_version "$PNG_SOURCE")" ]; then
  "${APT[@]}" update >&2
fi
sdl_version=$(source_version "$SDL_SOURCE")
png_version=$(source_version "$PNG_SOURCE")
[ -n "$sdl_version" ] && [ -n "$png_version" ] ||
  { echo "no $SDL_SOURCE or $PNG_SOURCE among $SUITE's sources" >&2; exit 1; }
built_at sdl2 "$sdl_version" || needed+=(sdl2)
built_at png "$png_version" || needed+=(png)
# Either built again: both, into a prefix made afresh, so that nothing of
# an earlier build is left in it.
if [ ${#needed[@]} -gt 0 ]; then
  needed=(sdl2 png)
  rm -rf "$PREFIX"
  mkdir -p "$PREFIX"
  touch "$MARK"
fi

# Configures, builds and installs the CMake project in $1 into the prefix,
# with the options that follow; its output in $2.log.
cmake_install() {
  local source="$1" name="$2"; shift 2
  local build="$WORK/build-$name"
  rm -rf "$build"
  {
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@" &&
      cmake --build "$build" -j"$JOBS" && cmake --install "$build"
  } > "$WORK/$name.log" 2>&1 || { tail -30 "$WORK/$name.log" >&2; return 1; }
}

for library in "${needed[@]}"; do
  start=$SECONDS
  case "$library" in
    sdl2)
      source=$(unpacked_sources "$SDL_SOURCE" "$sdl_version")
      # The static library alone: no DLL, no tests, no SDL2main (the
      # programs keep their own main()).
      cmake_install "$source" sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL2_DISABLE_SDL2MAIN=ON
      version=$sdl_version
      ;;
    png)
      source=$(unpacked_sources "$PNG_SOURCE" "$png_version")
      # zlib from Debian's mingw package (in the toolchain's own root).
      cmake_install "$source" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DSKIP_INSTALL_PROGRAMS=ON
      version=$png_version
      ;;
  esac
  # Its licence, as its Debian source package states it, for the
  # Windows packages (cmake/package_windows.cmake).
  mkdir -p "$PREFIX/share/licences"
  cp "$source/debian/copyright" "$PREFIX/share/licences/$library.txt"
  echo "$version $RECIPE" > "$PREFIX/.$library-version"
  echo "$library $version: built in $((SECONDS - start)) s"
done
for library in sdl2 png; do
  [[ " ${needed[*]} " == *" $library "* ]] ||
    echo "$library $(cut -d' ' -f1 "$PREFIX/.$library-version"): already built in $PREFIX"
done

# The generators, for this machine (their build is incremental).
start=$SECONDS
{
  cmake -S "$ROOT/tools" -B "$OUT/generators" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$OUT/generators" -j"$JOBS" --target make_sjis make_font make_icon
} > "$WORK/generators.log" 2>&1 || { tail -30 "$WORK/generators.log" >&2; exit 1; }
echo "generators for this machine: $OUT/generators, $((SECONDS - start)) s"
