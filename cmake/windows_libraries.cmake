# SPDX-License-Identifier: MIT
# The Windows programs link the window (SDL2), the PNG writer (libpng) and
# the terminal's pixels (zlib) in, from static libraries cross-built by
# scripts/windows_libraries.sh (SDL2, libpng, in ORBIT_WINDOWS_LIBRARIES)
# and Debian's libz-mingw-w64-dev (zlib, in the toolchain's own root). They
# get the names the full build's pkg-config gives them, so that each
# folder links them as it does there. No SDL_main: the programs keep their
# own main() and stay console programs.
set(ORBIT_WINDOWS_LIBRARIES "" CACHE PATH
    "Prefix of SDL2 and libpng built for Windows (scripts/windows_libraries.sh)")
if(NOT EXISTS ${ORBIT_WINDOWS_LIBRARIES}/lib/libSDL2.a OR
   NOT EXISTS ${ORBIT_WINDOWS_LIBRARIES}/lib/libpng16.a)
  message(FATAL_ERROR "ORBIT_WINDOWS_LIBRARIES names no SDL2 and libpng built for Windows: "
                      "build them with scripts/windows_libraries.sh PREFIX and pass "
                      "-DORBIT_WINDOWS_LIBRARIES=PREFIX")
endif()
find_library(ORBIT_WINDOWS_ZLIB NAMES libz.a REQUIRED)
find_path(ORBIT_WINDOWS_ZLIB_INCLUDE zlib.h REQUIRED)

add_library(PkgConfig::ZLIB INTERFACE IMPORTED)
target_link_libraries(PkgConfig::ZLIB INTERFACE ${ORBIT_WINDOWS_ZLIB})
target_include_directories(PkgConfig::ZLIB INTERFACE ${ORBIT_WINDOWS_ZLIB_INCLUDE})

add_library(PkgConfig::PNG INTERFACE IMPORTED)
target_link_libraries(PkgConfig::PNG INTERFACE ${ORBIT_WINDOWS_LIBRARIES}/lib/libpng16.a
                                               PkgConfig::ZLIB)
target_include_directories(PkgConfig::PNG INTERFACE ${ORBIT_WINDOWS_LIBRARIES}/include/libpng16)

# SDL2's own list of the system libraries it takes (its sdl2.pc).
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${ORBIT_WINDOWS_LIBRARIES}/lib/libSDL2.a
  user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32 dinput8)
target_include_directories(PkgConfig::SDL2 INTERFACE ${ORBIT_WINDOWS_LIBRARIES}/include/SDL2)
