# Included by the root CMakeLists.txt before any target: what every
# processor needs for the same digits, and the build of the programs alone.

# 32-bit x86 evaluates floating point on the x87 unit by default, 80 bits
# wide, so that single and double operations are not each rounded to their
# type: its SSE unit rounds them as the number rules want.
# console/float_evaluation.h refuses a build without them.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#if !defined(__i386__)\n#error not 32-bit x86\n#endif\nint main() {}"
                          ORBIT_TARGET_X86_32)
if(ORBIT_TARGET_X86_32)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# ORBIT_PROGRAMS_ONLY: ORBFINE, ORBWIDE and orbit_replay and nothing else,
# from nothing but a C++ compiler: no SDL, libpng, GoogleTest, libvterm,
# MPFR, pkg-config or Unifont. Such programs have no window and no PNG
# module: with a DISPLAY they say that the window cannot be loaded and the
# terminal serves, and F12 rings the bell and says at the end that the PNG
# writer cannot be loaded, as a full build whose modules are missing does.
# With a cross compiler (-DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++), the
# generators must run on the build machine: build tools/ with the
# machine's own compiler and name its folder in ORBIT_GENERATORS_DIR
# (scripts/processors.sh does).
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
  add_subdirectory(tools)
  set(MAKE_SJIS make_sjis)
endif()

# The targets below are those of the root CMakeLists.txt of the same names,
# less the picture, window and PNG code: keep them in step.
set(SJIS_DATA ${CMAKE_CURRENT_BINARY_DIR}/generated/sjis_tables.cpp)
add_custom_command(
  OUTPUT ${SJIS_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${MAKE_SJIS} ${SJIS_DATA}
  DEPENDS ${MAKE_SJIS}
  COMMENT "Shift JIS tables from iconv"
  VERBATIM)

file(GLOB CONSOLE_SOURCES CONFIGURE_DEPENDS console/*.cpp)
add_library(orbconsole STATIC ${CONSOLE_SOURCES} ${SJIS_DATA})
target_include_directories(orbconsole PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

file(GLOB SIM_SOURCES CONFIGURE_DEPENDS sim/*.cpp)
add_library(orbsim STATIC ${SIM_SOURCES})
target_link_libraries(orbsim PUBLIC orbconsole)

file(GLOB DISPLAY_SOURCES CONFIGURE_DEPENDS displays/*.cpp)
add_library(orbdisplays STATIC ${DISPLAY_SOURCES})
target_link_libraries(orbdisplays PUBLIC orbconsole)

file(GLOB TERMINAL_SOURCES CONFIGURE_DEPENDS displays/terminal/*.cpp)
add_library(orbterminal STATIC ${TERMINAL_SOURCES})
target_link_libraries(orbterminal PUBLIC orbdisplays)

file(GLOB TRANSCRIPT_SOURCES CONFIGURE_DEPENDS displays/transcript/*.cpp)
add_library(orbtranscript STATIC ${TRANSCRIPT_SOURCES})
target_link_libraries(orbtranscript PUBLIC orbdisplays)

add_library(orbpicture_files STATIC displays/picture/picture.cpp)
target_link_libraries(orbpicture_files PUBLIC orbconsole)

include(GNUInstallDirs)
set(ORBIT_MODULE_DIR lib/orbfine/modules)
file(RELATIVE_PATH ORBIT_MODULE_DIR_FROM_BIN /p/${CMAKE_INSTALL_BINDIR} /p/${ORBIT_MODULE_DIR})

set(VERSION_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/version.cpp)
add_custom_target(orbit_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/app/version.cpp.in -DOUTPUT=${VERSION_SOURCE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/version.cmake
  BYPRODUCTS ${VERSION_SOURCE}
  VERBATIM)

file(GLOB APP_SOURCES CONFIGURE_DEPENDS app/*.cpp)
add_library(orbapp STATIC ${APP_SOURCES} ${VERSION_SOURCE})
add_dependencies(orbapp orbit_version)
target_link_libraries(orbapp PUBLIC orbsim orbterminal orbtranscript orbpicture_files
                                    ${CMAKE_DL_LIBS})
target_compile_definitions(orbapp PRIVATE ORBIT_MODULE_DIR_FROM_BIN="${ORBIT_MODULE_DIR_FROM_BIN}")

# The same programs as the full build's, exporting their console code as
# there, so that they are the same programs and differ only by the modules
# that are not beside them.
set(ORBIT_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/displays/window/exports.list)
foreach(program ORBFINE ORBWIDE)
  string(TOLOWER ${program} source)
  add_executable(${program} programs/${source}.cpp)
  target_link_libraries(${program} PRIVATE orbapp)
  target_link_options(${program} PRIVATE -Wl,--dynamic-list=${ORBIT_EXPORTS})
  set_target_properties(${program} PROPERTIES LINK_DEPENDS ${ORBIT_EXPORTS})
endforeach()

add_executable(orbit_replay tools/replay.cpp)
target_link_libraries(orbit_replay PRIVATE orbsim orbtranscript)

install(TARGETS ORBFINE ORBWIDE RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
