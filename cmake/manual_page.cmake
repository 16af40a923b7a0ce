# SPDX-License-Identifier: MIT
# The values that the manual page's source (man/orbit.1.in) takes for
# `program`, besides the folder of its modules (MODULE_DIR, which the
# caller sets): its name and version, its step control and the other
# program's. Used by cmake/install.cmake and cmake/package_windows.cmake.
macro(orbit_page_values program)
  set(PROGRAM ${program})
  set(VERSION ${PROJECT_VERSION})
  if(${program} STREQUAL ORBFINE)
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
endmacro()
