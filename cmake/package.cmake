# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt after cmake/install.cmake: the Debian
# packages that `cpack -G DEB` makes of the install (scripts/package.sh).

# Two packages, one of each part of the install: "orbfine", the programs
# with the terminal and the transcript and F12's PNG writer, which needs
# the C and C++ libraries, libpng and zlib; and "orbfine-window", the
# window's module with SDL, the desktop entries, icons and metainfo, which
# "orbfine" recommends. Their libraries come from dpkg-shlibdeps; their
# descriptions, other relations, section and maintainer from
# debian/control (cmake/debian_control.cmake), which dpkg-buildpackage
# builds the same two packages from (debian/rules installs each
# component into its package).
orbit_debian_field(Source Maintainer ORBIT_DEBIAN_MAINTAINER)
set(ORBIT_MAINTAINER "${ORBIT_DEBIAN_MAINTAINER}" CACHE STRING "The Debian package's maintainer")
# The changelog of both routes: debian/changelog, gzipped as dh_compress
# would.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog >
          ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
add_custom_target(orbit_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
# The window's package tells lintian why its desktop entries name commands
# of another package (in the package only, not in a plain install).
install(FILES packaging/orbfine-window.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orbfine-window
        COMPONENT window EXCLUDE_FROM_ALL)
# Each package has its own copyright file and changelog.
install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbfine COMPONENT base)
install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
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
foreach(component base window)
  string(TOUPPER ${component} upper)
  set(package orbfine)
  if(component STREQUAL window)
    set(package orbfine-window)
  endif()
  # The synopsis on the first line, then the long description: CPack
  # indents its lines and turns the empty one into the paragraph mark.
  orbit_debian_field(${package} Description CPACK_DEBIAN_${upper}_DESCRIPTION)
  foreach(relation Depends Recommends Suggests)
    string(TOUPPER ${relation} field)
    orbit_debian_relation(${package} ${relation} value)
    if(NOT value STREQUAL "")
      set(CPACK_DEBIAN_${upper}_PACKAGE_${field} "${value}")
    endif()
  endforeach()
endforeach()
orbit_debian_field(Source Section CPACK_DEBIAN_PACKAGE_SECTION)
orbit_debian_field(Source Priority CPACK_DEBIAN_PACKAGE_PRIORITY)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORBIT_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The packages install under /usr whatever prefix the build tree was
# configured with (./run.sh's tree has /usr/local): the install that CPack
# runs sees /usr as its prefix (CPACK_INSTALL_PREFIX, by default the
# tree's CMAKE_INSTALL_PREFIX) and writes under DESTDIR, so that the
# manual pages name the module folder the package installs,
# /usr/lib/orbfine/modules.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
