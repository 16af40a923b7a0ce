# Included by the root CMakeLists.txt: the manual pages and desktop entries
# made from their sources, and what `cmake --install` puts where.

# The manual pages and desktop entries of both programs, from one source
# each; the pages gzipped, as installed.
set(MANUAL_PAGES)
foreach(program ORBFINE ORBWIDE)
  set(PROGRAM ${program})
  set(VERSION ${PROJECT_VERSION})
  set(MODULE_DIR ${CMAKE_INSTALL_PREFIX}/${ORBIT_MODULE_DIR})
  if(program STREQUAL ORBFINE)
    set(STEP fine)
    set(TOLERANCE 1E-5)
    set(OTHER ORBWIDE)
    set(OTHER_TOLERANCE 5E-5)
  else()
    set(STEP wide)
    set(TOLERANCE 5E-5)
    set(OTHER ORBFINE)
    set(OTHER_TOLERANCE 1E-5)
  endif()
  string(TOLOWER ${program} lower)
  configure_file(man/orbit.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1 @ONLY)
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
install(TARGETS ORBFINE ORBWIDE RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orbit-window orbit-png orbit-pixels LIBRARY DESTINATION ${ORBIT_MODULE_DIR})
install(FILES ${MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/orbfine.desktop
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/orbwide.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
