# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt before any target: what every
# processor needs for the same digits, and the build of the programs alone.

# 32-bit x86 evaluates floating point on the x87 unit by default, 80 bits
# wide, so that single and double operations are not each rounded to their
# type: its SSE unit rounds them as the number rules want
# (ORBIT_PROCESSOR_FLAGS, which every target's rules carry:
# cmake/orbit_target.cmake). console/float_evaluation.h refuses a build
# without them.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#if !defined(__i386__)\n#error not 32-bit x86\n#endif\nint main() {}"
                          ORBIT_TARGET_X86_32)
set(ORBIT_PROCESSOR_FLAGS)
if(ORBIT_TARGET_X86_32)
  set(ORBIT_PROCESSOR_FLAGS -msse2 -mfpmath=sse)
endif()

# ORBIT_PROGRAMS_ONLY: ORBFINE, ORBWIDE and orbit_replay and nothing else,
# from nothing but a C++ compiler: no SDL, libpng, GoogleTest, libvterm,
# MPFR, pkg-config or Unifont. Such programs have no window and no PNG
# module: with a DISPLAY they say that the window cannot be loaded and the
# terminal serves, and F12 rings the bell and says at the end that the PNG
# writer cannot be loaded, as a full build whose modules are missing does.
# For Windows the window, the PNG writer and the terminal's pixels are
# linked into the programs instead, with SDL2 and libpng built for it
# (cmake/windows_libraries.cmake: ORBIT_WINDOWS_LIBRARIES), and the
# generators (make_font, make_icon too) come from ORBIT_GENERATORS_DIR.
# With a cross compiler (-DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++), the
# generators must run on the build machine: build tools/ with the
# machine's own compiler and name its folder in ORBIT_GENERATORS_DIR
# (scripts/processors.sh does). MAKE_SJIS names the generator the
# console's tables are made with (console/CMakeLists.txt): the one that
# tools/ builds, or the build machine's.
set(MAKE_SJIS make_sjis)
option(ORBIT_PROGRAMS_ONLY "Build only ORBFINE, ORBWIDE and orbit_replay, with only a C++ compiler" OFF)
if(NOT ORBIT_PROGRAMS_ONLY)
  return()
endif()
set(ORBIT_GENERATORS_DIR "" CACHE PATH "Folder of make_sjis built for the build machine (a cross build)")

if(ORBIT_GENERATORS_DIR)
  set(MAKE_SJIS ${ORBIT_GENERATORS_DIR}/make_sjis)
  if(NOT EXISTS ${MAKE_SJIS})
    message(FATAL_ERROR "ORBIT_GENERATORS_DIR has no make_sjis: build tools/ there first "
                        "(cmake -S tools -B DIR && cmake --build DIR)")
  endif()
else()
  # The generators built here must run here.
  set(PROBE ${CMAKE_CURRENT_BINARY_DIR}/probe/runs_here.cpp)
  file(WRITE ${PROBE} "int main() { return 0; }\n")
  try_run(PROBE_RUN PROBE_COMPILED ${CMAKE_CURRENT_BINARY_DIR}/probe ${PROBE})
  if(NOT PROBE_COMPILED OR NOT PROBE_RUN EQUAL 0)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} makes programs this machine does not run: build "
                        "tools/ with this machine's compiler (cmake -S tools -B DIR && cmake "
                        "--build DIR) and pass -DORBIT_GENERATORS_DIR=DIR")
  endif()
endif()
