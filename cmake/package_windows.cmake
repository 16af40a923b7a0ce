# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt in the Windows build of the programs
# alone: what Windows users are given, made by `cpack` in the build folder
# (scripts/windows_package.sh): a zip and a 64-bit installer (NSIS) of the
# same files, the two programs at the top beside their README (the
# manual's text) and licences, all text with CRLF line ends.

set(ORBIT_WINDOWS_TEXTS ${CMAKE_BINARY_DIR}/packaging/windows)

# The licences of what the programs carry inside them (statically linked),
# each a file of licences\ in the package: the runtime of the C and C++
# libraries (GCC's and mingw-w64's, whose threads library asks for its
# notice), and the libraries the window and the pictures link (SDL 2,
# libpng, zlib). By default the copyright files of this machine's Debian
# packages of them; a build from other sources of a library names that
# source's own licence file here.
set(ORBIT_LICENCE_GCC /usr/share/doc/gcc-mingw-w64-base/copyright
    CACHE FILEPATH "The licence of GCC's runtime, in the Windows packages")
set(ORBIT_LICENCE_MINGW /usr/share/doc/mingw-w64-x86-64-dev/copyright
    CACHE FILEPATH "The licence of mingw-w64's runtime, in the Windows packages")
# SDL 2's and libpng's from the source packages they were built from
# (scripts/windows_libraries.sh keeps them in its prefix); zlib's from
# libz-mingw-w64-dev, which the programs link.
set(ORBIT_LICENCE_SDL2 ${ORBIT_WINDOWS_LIBRARIES}/share/licences/sdl2.txt
    CACHE FILEPATH "The licence of SDL 2, in the Windows packages")
set(ORBIT_LICENCE_LIBPNG ${ORBIT_WINDOWS_LIBRARIES}/share/licences/png.txt
    CACHE FILEPATH "The licence of libpng, in the Windows packages")
set(ORBIT_LICENCE_ZLIB /usr/share/doc/libz-mingw-w64-dev/copyright
    CACHE FILEPATH "The licence of zlib, in the Windows packages")

# Makes `output` (in ORBIT_WINDOWS_TEXTS) a CRLF text of the files `ARGN`,
# at build time (cmake/windows_text.cmake); appends it to
# ORBIT_WINDOWS_TEXT_FILES.
set(ORBIT_WINDOWS_TEXT_FILES)
function(orbit_windows_text output)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PAGE;SKIP" "INPUTS")
  set(page_arguments)
  if(ARG_PAGE)
    find_program(ORBIT_GROFF groff REQUIRED)
    set(page_arguments -DPAGE=${ARG_PAGE} -DGROFF=${ORBIT_GROFF} -DSKIP=${ARG_SKIP})
  endif()
  foreach(input ${ARG_INPUTS})
    if(NOT EXISTS ${input})
      message(FATAL_ERROR "${output} for the Windows packages: ${input} is missing")
    endif()
  endforeach()
  string(REPLACE ";" "\\;" inputs "${ARG_INPUTS}")
  add_custom_command(
    OUTPUT ${ORBIT_WINDOWS_TEXTS}/${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ORBIT_WINDOWS_TEXTS}/${output} -DINPUTS=${inputs}
            ${page_arguments} -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${ARG_INPUTS} ${ARG_PAGE} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    VERBATIM)
  set(ORBIT_WINDOWS_TEXT_FILES ${ORBIT_WINDOWS_TEXT_FILES} ${ORBIT_WINDOWS_TEXTS}/${output}
      PARENT_SCOPE)
endfunction()

# README.txt: what the package holds, then ORBFINE's manual page (which
# tells of ORBWIDE too) as plain text, without its section on the
# modules' files, which Windows has none of.
include(cmake/manual_page.cmake)
orbit_page_values(ORBFINE)
set(MODULE_DIR "")
configure_file(man/orbit.1.in ${ORBIT_WINDOWS_TEXTS}/ORBFINE.1 @ONLY)
configure_file(packaging/windows_readme.txt.in ${ORBIT_WINDOWS_TEXTS}/readme_head.txt @ONLY)
orbit_windows_text(README.txt INPUTS ${ORBIT_WINDOWS_TEXTS}/readme_head.txt
                   PAGE ${ORBIT_WINDOWS_TEXTS}/ORBFINE.1 SKIP FILES)
orbit_windows_text(LICENSE.txt INPUTS ${PROJECT_SOURCE_DIR}/LICENSE)
foreach(licence GCC MINGW SDL2 LIBPNG ZLIB)
  string(TOLOWER ${licence} name)
  # Quoted: MINGW is a variable of CMake's too.
  if("${licence}" STREQUAL "MINGW")
    set(name mingw-w64)
  elseif("${licence}" STREQUAL "SDL2")
    set(name SDL2)
  endif()
  orbit_windows_text(licences/${name}.txt INPUTS ${ORBIT_LICENCE_${licence}})
endforeach()
add_custom_target(orbit_windows_texts ALL DEPENDS ${ORBIT_WINDOWS_TEXT_FILES})

# What both packages hold, laid out as installed: the programs at the top
# of the folder, as a zip's folder or Program Files' is expected to be.
install(TARGETS ORBFINE ORBWIDE RUNTIME DESTINATION .)
install(FILES ${ORBIT_WINDOWS_TEXTS}/README.txt ${ORBIT_WINDOWS_TEXTS}/LICENSE.txt DESTINATION .)
install(DIRECTORY ${ORBIT_WINDOWS_TEXTS}/licences DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME orbfine)
set(CPACK_PACKAGE_VENDOR orbfine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One body orbiting the Sun, drawn step by step")
set(CPACK_PACKAGE_FILE_NAME orbfine-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
# The installer: 64-bit itself (NSIS's amd64 stubs), so that Program Files
# and the registry it sees are the 64-bit ones; the programs in Program
# Files\ORBFINE, a Start-menu folder ORBFINE (MUI's default would be the
# installer's name) with both programs, the README and the uninstaller, an
# entry in the installed programs (Add/Remove programs) that uninstalls,
# and the licence shown before the install.
set(CPACK_NSIS_DEFINES "  Target amd64-unicode
  !define MUI_STARTMENUPAGE_DEFAULTFOLDER \"ORBFINE\"")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ORBFINE)
set(CPACK_NSIS_PACKAGE_NAME "ORBFINE and ORBWIDE ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "ORBFINE and ORBWIDE ${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "ORBFINE ${PROJECT_VERSION}")
set(CPACK_PACKAGE_EXECUTABLES ORBFINE ORBFINE ORBWIDE ORBWIDE)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MENU_LINKS README.txt README)
set(CPACK_NSIS_INSTALLED_ICON_NAME ORBFINE.exe)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The uninstaller leaves no registry key: the template takes the key of
# the install away but leaves its vendor's, now empty, behind.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "DeleteRegKey SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
# The values reach CPack as they are written here (their quotes and
# backslashes are NSIS's).
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
