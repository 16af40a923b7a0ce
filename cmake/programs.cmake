# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt in the full build and in the build of
# the programs alone (ORBIT_PROGRAMS_ONLY, cmake/processors.cmake): the
# console, the simulator, the displays the programs link (the terminal,
# the transcript, what they share, the null display), F12's picture files,
# the run's choices, the two programs and orbit_replay. MAKE_SJIS names the
# Shift JIS generator to run (built here, or for the build machine).

# The Shift JIS tables, generated at build time from the C library's iconv
# so that every build (the browser's too) has the same codec.
set(SJIS_DATA ${CMAKE_CURRENT_BINARY_DIR}/generated/sjis_tables.cpp)
add_custom_command(
  OUTPUT ${SJIS_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${MAKE_SJIS} ${SJIS_DATA}
  DEPENDS ${MAKE_SJIS}
  COMMENT "Shift JIS tables from iconv"
  VERBATIM)

# The virtual console: text grid, plane, number text, entries, Shift JIS,
# numbered errors, the clock; and the interfaces a display implements.
file(GLOB CONSOLE_SOURCES CONFIGURE_DEPENDS console/*.cpp)
add_library(orbconsole STATIC ${CONSOLE_SOURCES} ${SJIS_DATA})
target_include_directories(orbconsole PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The simulator: main line, clock checkpoints, integrator, plot, status line.
file(GLOB SIM_SOURCES CONFIGURE_DEPENDS sim/*.cpp)
add_library(orbsim STATIC ${SIM_SOURCES})
target_link_libraries(orbsim PUBLIC orbconsole)

# What several displays share: the signals, the output writer, the plane as
# braille, keys from redirected input, frame pacing.
file(GLOB DISPLAY_SOURCES CONFIGURE_DEPENDS displays/*.cpp)
add_library(orbdisplays STATIC ${DISPLAY_SOURCES})
target_link_libraries(orbdisplays PUBLIC orbconsole)

# The displays, one target each.
file(GLOB TERMINAL_SOURCES CONFIGURE_DEPENDS displays/terminal/*.cpp)
add_library(orbterminal STATIC ${TERMINAL_SOURCES})
target_link_libraries(orbterminal PUBLIC orbdisplays)

file(GLOB TRANSCRIPT_SOURCES CONFIGURE_DEPENDS displays/transcript/*.cpp)
add_library(orbtranscript STATIC ${TRANSCRIPT_SOURCES})
target_link_libraries(orbtranscript PUBLIC orbdisplays)

# The null display and the answer keyboard of the tests, tools and
# benchmarks (header only).
add_library(orbnone INTERFACE)
target_link_libraries(orbnone INTERFACE orbdisplays)

# F12's pictures in the programs: their names and files.
add_library(orbpicture_files STATIC displays/picture/picture.cpp displays/picture/user_dirs.cpp)
target_link_libraries(orbpicture_files PUBLIC orbconsole)

# Where the installed programs find the modules, seen from their folder. A
# folder of their own below lib/orbfine: CPack's Debian generator calls
# ldconfig at every install for shared objects right in a lib/ subfolder,
# which private modules do not need.
include(GNUInstallDirs)
set(ORBIT_MODULE_DIR lib/orbfine/modules)
file(RELATIVE_PATH ORBIT_MODULE_DIR_FROM_BIN /p/${CMAKE_INSTALL_BINDIR} /p/${ORBIT_MODULE_DIR})

# The version text, with `git describe` of the checkout, made afresh on
# every build (it changes with each commit).
set(VERSION_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/version.cpp)
add_custom_target(orbit_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/app/version.cpp.in -DOUTPUT=${VERSION_SOURCE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/version.cmake
  BYPRODUCTS ${VERSION_SOURCE}
  VERBATIM)

# The choices of a run that both programs share: the command line, which
# display, the modules, the pace, running the main line.
file(GLOB APP_SOURCES CONFIGURE_DEPENDS app/*.cpp)
add_library(orbapp STATIC ${APP_SOURCES} ${VERSION_SOURCE})
add_dependencies(orbapp orbit_version)
target_link_libraries(orbapp PUBLIC orbsim orbterminal orbtranscript orbpicture_files
                                    ${CMAKE_DL_LIBS})
# The programs of the build tree load the modules built beside them; any
# other program only those of the install's module folder. A build for a
# package names no build tree at all (ORBIT_BUILD_TREE_MODULES=OFF): its
# programs are meant to run installed, and the package's bytes then do not
# depend on the folder it was built in.
option(ORBIT_BUILD_TREE_MODULES "The build tree's programs load the modules built beside them" ON)
set(ORBIT_BUILD_MODULE_DIR "")
if(ORBIT_BUILD_TREE_MODULES)
  set(ORBIT_BUILD_MODULE_DIR ${CMAKE_CURRENT_BINARY_DIR})
endif()
target_compile_definitions(orbapp PRIVATE ORBIT_MODULE_DIR_FROM_BIN="${ORBIT_MODULE_DIR_FROM_BIN}"
                                          ORBIT_BUILD_MODULE_DIR="${ORBIT_BUILD_MODULE_DIR}")

# The programs export their console code (and nothing else) to the
# modules, which use it.
set(ORBIT_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/displays/window/exports.list)
foreach(program ORBFINE ORBWIDE)
  string(TOLOWER ${program} source)
  add_executable(${program} programs/${source}.cpp)
  target_link_libraries(${program} PRIVATE orbapp)
  target_link_options(${program} PRIVATE -Wl,--dynamic-list=${ORBIT_EXPORTS})
  set_target_properties(${program} PROPERTIES LINK_DEPENDS ${ORBIT_EXPORTS})
endforeach()

# Whole runs on a clock the caller sets, for comparing builds transcript by
# transcript (scripts/replay.sh).
add_executable(orbit_replay tools/replay.cpp)
target_link_libraries(orbit_replay PRIVATE orbsim orbtranscript)
