# Included by the root CMakeLists.txt after cmake/install.cmake: the Debian
# package that `cpack -G DEB` makes of the install (scripts/package.sh).

# The Debian package (scripts/package.sh): `cpack -G DEB` in a build
# configured for /usr. Its dependencies come from dpkg-shlibdeps, over the
# programs and the modules alike.
set(ORBIT_MAINTAINER "Orbit simulator developers <orbit-simulator@example.org>"
    CACHE STRING "The Debian package's maintainer")
string(TIMESTAMP ORBIT_BUILD_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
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
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbfine)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbfine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORBIT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORBIT_MAINTAINER})
# CPack indents the lines of the long description and turns the empty
# line into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "orbit simulator: one body orbiting the Sun, drawn step by step
ORBFINE and ORBWIDE ask for the launch of one small body (the angle of
its motion, its speed and its distance from the Sun) and integrate its
orbit with an adaptive semi-implicit Euler step, every number in the
single or double precision fixed for it, drawing the path on a 640 x 400
graphics plane with an 80 x 25 text layer and a status line of elapsed
days, acceleration and step length. The two differ in the tolerance of
the step control.

A run is shown in a desktop window, in the full screen of a terminal, or
as a plain transcript when the output is redirected; F12 saves the
screen as a PNG file.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
