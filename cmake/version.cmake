# SPDX-License-Identifier: MIT
# Run at build time (cmake -P): writes the version source, with the
# checkout's `git describe` beside the project's version where there is a
# checkout. configure_file leaves the file untouched when the text is the
# same, so nothing is rebuilt for an unchanged version.
#   -DVERSION=1.0.0 -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=...
set(VERSION_TEXT "${VERSION}")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --tags --always --dirty
    OUTPUT_VARIABLE DESCRIBED
    RESULT_VARIABLE RESULT
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(RESULT EQUAL 0 AND NOT DESCRIBED STREQUAL "")
    set(VERSION_TEXT "${VERSION} (git ${DESCRIBED})")
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
