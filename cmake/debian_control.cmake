# SPDX-License-Identifier: MIT
# Included by cmake/install.cmake: the packages' descriptions, relations,
# section, maintainer and home page are written once, in debian/control,
# which dpkg-buildpackage reads as it is; the CPack packages
# (cmake/package.cmake) and the metainfo's address take them from there.
# And the one version: the top entry of debian/changelog must be the
# project's.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/debian/control ORBIT_DEBIAN_CONTROL)
# Each paragraph with a line end before it, so that every field, the
# first one too, follows a line end.
string(PREPEND ORBIT_DEBIAN_CONTROL "\n")

# A field of a paragraph of debian/control: `paragraph` is "Source" for
# the source's, else a binary package's name. The value has its folded
# lines joined by line ends, their leading blank taken off; the
# description's paragraph mark (" .") becomes an empty line. Missing,
# it is empty.
function(orbit_debian_field paragraph field variable)
  if(paragraph STREQUAL "Source")
    set(start "\nSource: ")
  else()
    set(start "\nPackage: ${paragraph}\n")
  endif()
  string(FIND "${ORBIT_DEBIAN_CONTROL}" "${start}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "debian/control has no paragraph ${paragraph}")
  endif()
  string(SUBSTRING "${ORBIT_DEBIAN_CONTROL}" ${at} -1 text)
  string(SUBSTRING "${text}" 1 -1 text)  # past the line end before it
  string(FIND "${text}" "\n\n" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  string(PREPEND text "\n")
  set(value "")
  if(text MATCHES "\n${field}:([^\n]*(\n[ \t][^\n]*)*)")
    set(value "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^[ \t]+" "" value "${value}")
    string(REGEX REPLACE "\n[ \t]\\.(\n|$)" "\n\\1" value "${value}")
    string(REGEX REPLACE "\n[ \t]+" "\n" value "${value}")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# A relation field as CPack writes it: the substitution variables that
# dh_shlibdeps and dh_gencontrol fill in left out (CPack's own
# dpkg-shlibdeps adds the libraries), ${binary:Version} the project's
# version, the folded lines on one.
function(orbit_debian_relation paragraph field variable)
  orbit_debian_field(${paragraph} ${field} value)
  string(REPLACE "\n" " " value "${value}")
  string(REPLACE "\${binary:Version}" "${PROJECT_VERSION}" value "${value}")
  string(REGEX REPLACE "\\\${[A-Za-z:]+}" "" value "${value}")
  string(REGEX REPLACE "[ ,]*,[ ,]*" ", " value "${value}")
  string(REGEX REPLACE "^[ ,]+|[ ,]+$" "" value "${value}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ORBIT_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ORBIT_CHANGELOG_TOP MATCHES "^orbfine \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog: no entry of orbfine at the top: ${ORBIT_CHANGELOG_TOP}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's top entry is version ${CMAKE_MATCH_1}, the project "
                      "(CMakeLists.txt) ${PROJECT_VERSION}: give both the same")
endif()
