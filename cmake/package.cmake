# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt after cmake/install.cmake: the Debian
# packages that `cpack -G DEB` makes of the install (scripts/package.sh).

# Two packages, one of each part of the install: "orbfine", the programs
# with the terminal and the transcript and F12's PNG writer, which needs
# the C and C++ libraries and libpng alone; and "orbfine-window", the
# window's module with SDL, the desktop entries, icons and metainfo, which
# "orbfine" recommends. Their dependencies come from dpkg-shlibdeps.
set(ORBIT_MAINTAINER "Orbit simulator developers <orbit-simulator@example.org>"
    CACHE STRING "The Debian package's maintainer")
orbit_source_date("%a, %d %b %Y %H:%M:%S +0000" ORBIT_BUILD_DATE)
set(VERSION ${PROJECT_VERSION})
set(MAINTAINER ${ORBIT_MAINTAINER})
set(DATE ${ORBIT_BUILD_DATE})
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog >
          ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
add_custom_target(orbit_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
# The window's package tells lintian why its desktop entries name commands
# of another package (in the package only, not in a plain install).
install(FILES packaging/orbfine-window.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orbfine-window
        COMPONENT window EXCLUDE_FROM_ALL)
# Each package has its own copyright file and changelog.
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbfine COMPONENT base)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbfine-window COMPONENT window)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbfine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORBIT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORBIT_MAINTAINER})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL base window)
set(CPACK_DEBIAN_PACKAGE_SOURCE orbfine)
set(CPACK_DEBIAN_BASE_PACKAGE_NAME orbfine)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME orbfine-window)
set(CPACK_DEBIAN_BASE_PACKAGE_RECOMMENDS orbfine-window)
# The module fits only the programs of its own build.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "orbfine (= ${PROJECT_VERSION})")
# CPack indents the lines of the long description and turns the empty
# line into the paragraph mark.
set(CPACK_DEBIAN_BASE_DESCRIPTION
    "orbit simulator: one body orbiting the Sun, drawn step by step
ORBFINE and ORBWIDE ask for the launch of one small body (the angle of
its motion, its speed and its distance from the Sun) and integrate its
orbit with an adaptive semi-implicit Euler step, every number in the
single or double precision fixed for it, drawing the path on a 640 x 400
graphics plane with an 80 x 25 text layer and a status line of elapsed
days, acceleration and step length. The two differ in the tolerance of
the step control.

A run is shown in the full screen of a terminal, or as a plain
transcript when the output is redirected; F12 saves the screen as a PNG
file. The package orbfine-window adds the desktop window.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "orbit simulator: the desktop window of ORBFINE and ORBWIDE
The window shows the orbit simulator's 640 x 400 graphics plane and its
text layer enlarged by a whole number, on X11 or Wayland, through SDL.
The programs load it only when a window is to be shown.

This package also holds the programs' desktop entries, their icons and
the metainfo for software centres.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install sees its real prefix (/usr) and writes under DESTDIR: the
# manual pages name the prefix they are installed under.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
