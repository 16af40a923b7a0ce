# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt: the manual pages and desktop entries
# made from their sources, and what `cmake --install` puts where.

# The manual pages and desktop entries of both programs, from one source
# each; the pages gzipped, as installed.
include(cmake/manual_page.cmake)
set(MANUAL_PAGES)
foreach(program ORBFINE ORBWIDE)
  orbit_page_values(${program})
  set(MODULE_DIR ${CMAKE_INSTALL_PREFIX}/${ORBIT_MODULE_DIR})
  string(TOLOWER ${program} lower)
  configure_file(man/orbit.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1 @ONLY)
  # The installed page names the prefix it is installed under, which
  # `cmake --install --prefix` may choose only then: the page once more,
  # its prefix left for the install to fill in (ORBIT_INSTALLED_PAGES).
  set(MODULE_DIR @ORBIT_INSTALL_PREFIX@/${ORBIT_MODULE_DIR})
  configure_file(man/orbit.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/install/${program}.1.in @ONLY)
  configure_file(packaging/program.desktop.in
                 ${CMAKE_CURRENT_BINARY_DIR}/packaging/${lower}.desktop @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1 >
            ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  list(APPEND MANUAL_PAGES ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz)
endforeach()
add_custom_target(orbit_manuals ALL DEPENDS ${MANUAL_PAGES})

# Installing: the programs, their modules, the manual pages, the desktop
# entries (they start the window) and the icon.
#   cmake --install build --prefix P
# In two parts, each a Debian package of its own (cmake/package.cmake):
# "base", what the terminal and the transcript need (the C and C++
# libraries, libpng for F12's pictures, zlib for the terminal's pixels), and "window", the window's
# module (SDL) with what a desktop wants of it: the desktop entries, the
# icons and the software centres' metainfo.
install(TARGETS ORBFINE ORBWIDE RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT base)
install(TARGETS orbit-png orbit-pixels LIBRARY DESTINATION ${ORBIT_MODULE_DIR} COMPONENT base)
install(TARGETS orbit-window LIBRARY DESTINATION ${ORBIT_MODULE_DIR} COMPONENT window)
# The manual pages as installed: made at the install, under the prefix
# it installs to, and gzipped without a time stamp, in a folder of that
# install's own (two installs to two prefixes may run at once).
foreach(program ORBFINE ORBWIDE)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/install/${program}.1)
  install(CODE "
    set(ORBIT_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    string(MD5 ORBIT_INSTALL_ID \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(ORBIT_PAGE_DIR \"${CMAKE_CURRENT_BINARY_DIR}/man/install/\${ORBIT_INSTALL_ID}\")
    configure_file(\"${page}.in\" \"\${ORBIT_PAGE_DIR}/${program}.1\" @ONLY)
    execute_process(COMMAND gzip -9 -n -c \"\${ORBIT_PAGE_DIR}/${program}.1\"
                    OUTPUT_FILE \"\${ORBIT_PAGE_DIR}/${program}.1.gz\" RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
      message(FATAL_ERROR \"cannot gzip \${ORBIT_PAGE_DIR}/${program}.1\")
    endif()
    file(INSTALL \"\${ORBIT_PAGE_DIR}/${program}.1.gz\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    file(REMOVE_RECURSE \"\${ORBIT_PAGE_DIR}\")" COMPONENT base)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/orbfine.desktop
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/orbwide.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(DIRECTORY ${ICON_FOLDER}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        COMPONENT window)

# Bash completion for the options: one file, named as bash-completion
# looks for it, for each program (ORBWIDE a link to ORBFINE's).
set(ORBIT_COMPLETIONS ${CMAKE_CURRENT_BINARY_DIR}/completions)
file(MAKE_DIRECTORY ${ORBIT_COMPLETIONS})
configure_file(packaging/completion.bash ${ORBIT_COMPLETIONS}/ORBFINE COPYONLY)
file(CREATE_LINK ORBFINE ${ORBIT_COMPLETIONS}/ORBWIDE SYMBOLIC)
install(FILES ${ORBIT_COMPLETIONS}/ORBFINE ${ORBIT_COMPLETIONS}/ORBWIDE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT base)

# The date of the sources, for what is dated in the install and the
# packages (the metainfo's release, the changelog): SOURCE_DATE_EPOCH when
# it is set, else the last commit's, else now. Made into text as
# SOURCE_DATE_EPOCH would make it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ORBIT_SOURCE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CMAKE_CURRENT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE ORBIT_SOURCE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE committed ERROR_QUIET)
  if(NOT committed EQUAL 0 OR ORBIT_SOURCE_EPOCH STREQUAL "")
    string(TIMESTAMP ORBIT_SOURCE_EPOCH "%s" UTC)
  endif()
endif()
function(orbit_source_date format variable)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${ORBIT_SOURCE_EPOCH})
  string(TIMESTAMP text "${format}" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The software centres' metainfo (AppStream): one component, both programs'
# desktop entries its launchables. Its home page is the project's address,
# ORBIT_HOMEPAGE (by default debian/control's Homepage, a placeholder until
# the project is published: whoever publishes it sets the real one there
# or with -DORBIT_HOMEPAGE=...), and its three screenshots the README's
# pictures published with the release below that address
# (ORBIT_HOMEPAGE/docs/window.png, terminal.png, web-page.png: the docs/
# folder of the same sources).
include(cmake/debian_control.cmake)
orbit_debian_field(Source Homepage ORBIT_DEBIAN_HOMEPAGE)
set(ORBIT_HOMEPAGE "${ORBIT_DEBIAN_HOMEPAGE}"
    CACHE STRING "The project's web address: the metainfo's home page, its screenshots under docs/")
string(REGEX REPLACE "/+$" "" ORBIT_SCREENSHOTS "${ORBIT_HOMEPAGE}")
string(APPEND ORBIT_SCREENSHOTS /docs)
set(ORBIT_APPSTREAM_ID org.example.orbit_simulator)
orbit_source_date("%Y-%m-%d" ORBIT_SOURCE_DATE)
set(VERSION ${PROJECT_VERSION})
configure_file(packaging/metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/${ORBIT_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${ORBIT_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
