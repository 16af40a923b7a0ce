#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows packages (cmake/package_windows.cmake), made by CPack from
# the cross build in build-windows/windows (configured here as
# scripts/windows.sh does, when it is not yet) and checked under wine, in
# a wine prefix of their own made afresh (build-windows/wine-package):
#   - F12's folder and files: picture_files_check.exe with the user's
#     Pictures folder moved to a name outside any ANSI code page;
#   - the zip: the two programs, README.txt in CRLF lines, the licences,
#     and no DLL of MinGW's, in it or needed by its programs;
#   - the installer: installed silently, the installed ORBFINE.exe's
#     --version and a short transcript, ORBWIDE.exe's --help, the
#     Start-menu entries of both programs and the entry in the installed
#     programs; then uninstalled silently, leaving no file, no Start-menu
#     folder and no registry key.
# Prints the packages' and the programs' sizes; fails on any check that
# fails.
#   scripts/windows_package.sh      (JOBS=N for at most N compilers at once)
source "$(dirname "$0")/common.sh"
PACKAGES=(g++ cmake make g++-mingw-w64-x86-64-posix wine64 nsis groff-base unzip)
install_missing

OUT="${ROOT}/build-windows"
BUILD="$OUT/windows"
JOBS="${JOBS:-$(nproc)}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || { WINE=wine64; WINESERVER=wineserver; }
# UTF-8 for what wine is told on its command lines (the Pictures folder's
# name).
export WINEPREFIX="$OUT/wine-package" WINEDEBUG=-all LC_ALL=C.UTF-8
LOG="$OUT/package.log"
status=0
fail() {
  echo "== $*" >&2
  status=1
}

mkdir -p "$OUT"
: > "$LOG"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  # The libraries linked in and the generators, as scripts/windows.sh
  # builds them.
  {
    JOBS="$JOBS" "$ROOT/scripts/windows_libraries.sh" "$OUT/libraries" &&
      cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DORBIT_PROGRAMS_ONLY=ON \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DORBIT_GENERATORS_DIR="$OUT/generators" -DORBIT_WINDOWS_LIBRARIES="$OUT/libraries"
  } >> "$LOG" 2>&1 || { tail -20 "$LOG"; exit 1; }
fi
# Everything of the build (the programs, the packages' texts, the
# checks), then the packages.
{
  cmake "$BUILD" && cmake --build "$BUILD" -j"$JOBS" && (cd "$BUILD" && cpack)
} >> "$LOG" 2>&1 || { tail -20 "$LOG"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
zip="$BUILD/$name.zip"
installer="$BUILD/$name.exe"
[ -f "$zip" ] && [ -f "$installer" ] || { echo "== cpack made no $name.zip and .exe" >&2; exit 1; }
# A 64-bit installer: it sees the 64-bit Program Files and registry.
x86_64-w64-mingw32-objdump -f "$installer" | grep -q 'file format pei-x86-64' ||
  fail "the installer is no x86-64 program: $(x86_64-w64-mingw32-objdump -f "$installer" | grep format)"

# ---- The zip's contents.
unpacked="$OUT/package-zip"
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
top="$unpacked/$name"
for file in ORBFINE.exe ORBWIDE.exe README.txt LICENSE.txt licences/SDL2.txt licences/libpng.txt \
            licences/zlib.txt licences/mingw-w64.txt licences/gcc.txt; do
  [ -s "$top/$file" ] || fail "the zip has no $file"
done
if unzip -Z1 "$zip" | grep -qi '\.dll$'; then fail "the zip has DLLs: $(unzip -Z1 "$zip" | grep -i '\.dll$')"; fi
dlls=""
for program in ORBFINE ORBWIDE; do
  dlls+=" $(x86_64-w64-mingw32-objdump -p "$top/$program.exe" | sed -n 's/^\s*DLL Name: //p' |
            tr '\n' ' ' || true)"
done
dlls=$(tr ' ' '\n' <<< "$dlls" | sed '/^$/d' | sort -u | tr '\n' ' ')
if grep -qiE 'libstdc|libgcc|winpthread|mingw|SDL|png|zlib' <<< "$dlls"; then
  fail "the zip's programs need DLLs that are not Windows' own: $dlls"
fi
# Every line of every text ends in CR LF.
for text in "$top"/*.txt "$top"/licences/*.txt; do
  if grep -q $'[^\r]$\|^$' "$text"; then fail "$(basename "$text") has lines without CR LF"; fi
done
grep -q "ORBFINE and ORBWIDE $version for Windows" "$top/README.txt" ||
  fail "README.txt does not name the version $version"
grep -q '^SYNOPSIS' "$top/README.txt" || fail "README.txt has not the manual's text"
if grep -q 'orbit-window\.so' "$top/README.txt"; then fail "README.txt names Linux's modules"; fi

# ---- wine's prefix, made afresh; one server for all the runs here. The
# server a run before left to end (the end of this script's trap) has
# gone before its prefix goes.
if [ -d "$WINEPREFIX" ]; then
  "$WINESERVER" -k 2> /dev/null || true
  "$WINESERVER" -w 2> /dev/null || true
fi
rm -rf "$WINEPREFIX"
"$WINE" wineboot --init > /dev/null 2>&1 || true
"$WINESERVER" -p 2> /dev/null || true
trap '"$WINESERVER" -k 2> /dev/null || true' EXIT
drive="$WINEPREFIX/drive_c"
# reg's answer without the CRs; status 1 when the key is not there (so
# `|| true` where only the answer counts: a failure here is told by the
# checks that follow).
reg_query() { "$WINE" reg query "$@" 2> /dev/null | tr -d '\r'; }

# ---- F12's folder and files. The folder made first: wine makes a
# Pictures folder it has to create a link to the user's home.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
pictures='C:\users\Public\Bilder Ä 日本'
pictures_unix="$drive/users/Public/Bilder Ä 日本"
mkdir -p "$pictures_unix"
saved_value=$(reg_query "$shell_folders" /v 'My Pictures' | sed -n 's/^ *My Pictures *REG_EXPAND_SZ *//p' || true)
"$WINE" reg add "$shell_folders" /v 'My Pictures' /t REG_EXPAND_SZ /d "$pictures" /f > /dev/null 2>&1
if "$WINE" "$BUILD/picture_files_check.exe" "$pictures" > "$OUT/picture_files_check.txt" 2>&1; then
  picture_files="$(tail -1 "$OUT/picture_files_check.txt" | tr -d '\r')"
else
  cat "$OUT/picture_files_check.txt" >&2
  fail "F12's folder and files under wine"
  picture_files="FAILED ($(tail -1 "$OUT/picture_files_check.txt" | tr -d '\r'))"
fi
# The names as this machine sees them: UTF-8, as the program's UTF-16.
on_disk=$(ls "$pictures_unix" | sort | tr '\n' ' ')
# (Its local time is wine's: the day may be the 28th or 29th.)
if [ "$(ls "$pictures_unix" | grep -c '^ORBFINE-2024022[89]-[0-9]*\(-[23456]\)\?\.png$')" -ne 6 ]; then
  fail "the pictures' folder holds: $on_disk (ORBFINE-20240229-235958.png, -2 to -6 wanted)"
fi
rm -rf "$pictures_unix"
"$WINE" reg add "$shell_folders" /v 'My Pictures' /t REG_EXPAND_SZ /d "${saved_value:-%USERPROFILE%\\Pictures}" \
  /f > /dev/null 2>&1

# ---- The installer. What is there before it, to compare with what the
# uninstaller leaves: the files (but Windows' own and the temporary ones)
# and the keys of the software of both hives.
snapshot() {
  (cd "$drive" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
  reg_query 'HKLM\Software'
  reg_query 'HKCU\Software'
  reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
}
snapshot > "$OUT/package-before.txt"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORBFINE $version"
installed="$drive/Program Files/ORBFINE"
"$WINE" "$installer" /S > /dev/null 2>&1 || fail "the installer failed (status $?)"
for file in ORBFINE.exe ORBWIDE.exe README.txt LICENSE.txt licences/SDL2.txt Uninstall.exe; do
  [ -s "$installed/$file" ] || fail "the install has no Program Files\\ORBFINE\\$file"
done
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/ORBFINE"
entries=""
for link in ORBFINE ORBWIDE README Uninstall; do
  if [ -s "$menu/$link.lnk" ]; then entries+="$link "; else fail "no Start-menu entry $link"; fi
done
registered=$(reg_query "$uninstall_key" /v DisplayName | sed -n 's/^ *DisplayName *REG_SZ *//p' || true)
[ "$registered" = "ORBFINE and ORBWIDE $version" ] ||
  fail "the installed programs do not list it (DisplayName: '$registered')"
uninstaller=$(reg_query "$uninstall_key" /v UninstallString | sed -n 's/^ *UninstallString *REG_SZ *//p' || true)
# The installed programs run: ORBFINE's version, ORBWIDE's help, and
# a dialogue declined.
version_status=0
"$WINE" "C:\\Program Files\\ORBFINE\\ORBFINE.exe" --version > "$OUT/package-version.txt" \
  2> "$OUT/package-version.err" || version_status=$?
installed_version=$(head -1 "$OUT/package-version.txt" | tr -d '\r')
grep -q "$version" <<< "$installed_version" ||
  fail "the installed ORBFINE.exe --version says '$installed_version' (status $version_status," \
       "standard error: $(head -c 300 "$OUT/package-version.err"))"
"$WINE" "C:\\Program Files\\ORBFINE\\ORBWIDE.exe" --help > "$OUT/package-help.txt" 2>&1 || true
grep -q '^Usage: ORBWIDE \[OPTION\]' "$OUT/package-help.txt" ||
  fail "the installed ORBWIDE.exe --help says: $(head -c 200 "$OUT/package-help.txt")"
printf 'n\n' | "$WINE" "C:\\Program Files\\ORBFINE\\ORBFINE.exe" > "$OUT/package-installed.txt" 2>&1 || true
printf 'n\n' | "$WINE" "$BUILD/ORBFINE.exe" > "$OUT/package-built.txt" 2>&1 || true
if [ ! -s "$OUT/package-installed.txt" ] || ! cmp -s "$OUT/package-installed.txt" "$OUT/package-built.txt"; then
  fail "the installed ORBFINE.exe's transcript differs from the built one's"
fi

# ---- The uninstaller: it copies itself away and runs from there, so
# the end is waited for until its folder has gone (at most 30 s).
"$WINE" "${uninstaller//\"/}" /S > /dev/null 2>&1 || fail "the uninstaller failed (status $?)"
for _ in $(seq 60); do
  [ -e "$installed" ] || [ -e "$menu" ] || break
  sleep 0.5
done
sleep 1  # its last steps after the folders (the registry)
left=""
[ -e "$installed" ] && left+="the install folder ($(cd "$installed" && find . -type f | tr '\n' ' ')); "
[ -e "$menu" ] && left+="the Start-menu folder; "
reg_query "$uninstall_key" > /dev/null && left+="the uninstall key; "
reg_query 'HKLM\Software\orbfine' > /dev/null && left+="HKLM\\Software\\orbfine; "
snapshot > "$OUT/package-after.txt"
if ! diff "$OUT/package-before.txt" "$OUT/package-after.txt" > "$OUT/package-left.txt"; then
  left+="$(grep -c '^>' "$OUT/package-left.txt") more entries (build-windows/package-left.txt); "
fi
[ -z "$left" ] || fail "the uninstaller left $left"

echo "Windows packages ($name):"
echo "  zip: $(stat -c %s "$zip") bytes; installer: $(stat -c %s "$installer") bytes"
echo "  programs in them: ORBFINE.exe $(stat -c %s "$top/ORBFINE.exe") bytes," \
     "ORBWIDE.exe $(stat -c %s "$top/ORBWIDE.exe") bytes (stripped); DLLs needed: $dlls"
echo "  F12's folder and files (Pictures moved to \"$pictures\"): $picture_files"
echo "  installed silently under wine: --version '$installed_version'; Start menu: $entries;" \
     "uninstalled: ${left:-nothing left}"
echo "  took $SECONDS s"
exit $status
