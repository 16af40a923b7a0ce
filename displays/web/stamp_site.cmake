# SPDX-License-Identifier: MIT
# Names the site's version (cmake -DSITE=folder -DTEMPLATE=service_worker.js
# -P stamp_site.cmake, run after every build of the pages): the version is
# a digest of every file the service worker may keep and of the service
# worker's own code. Each page names it
# (its orbit-version meta, and its script's address ends ?v=VERSION), and
# the service worker is written from TEMPLATE with the version and each
# file's SHA-256, so that it keeps every file of one version in one cache
# and can tell a file of another version. Files are rewritten only where
# they change; running it twice changes nothing.
cmake_minimum_required(VERSION 3.20)
if(NOT SITE OR NOT TEMPLATE)
  message(FATAL_ERROR "usage: cmake -DSITE=folder -DTEMPLATE=service_worker.js -P stamp_site.cmake")
endif()

set(PROGRAMS ORBFINE ORBWIDE)
set(FILES index.html icon-256.png icon.svg LICENSE.txt copyright.txt)
foreach(program ${PROGRAMS})
  list(APPEND FILES ${program}.html ${program}.js ${program}.wasm ${program}-worker.js
       ${program}-worker.wasm ${program}.webmanifest)
endforeach()

set(META_PATTERN "<meta name=\"orbit-version\" content=\"[^\"]*\">")
# A page as emcc writes it, whatever version it was stamped with before.
function(read_unstamped program out)
  file(READ ${SITE}/${program}.html html)
  string(REGEX REPLACE "${META_PATTERN}" "<meta name=\"orbit-version\" content=\"\">" html "${html}")
  string(REGEX REPLACE "src=\"${program}\\.js\\?v=[0-9a-f]*\"" "src=\"${program}.js\"" html "${html}")
  set(${out} "${html}" PARENT_SCOPE)
endfunction()

function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

set(digests "")
foreach(name ${FILES})
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "${SITE}/${name} is missing")
  endif()
  string(REGEX MATCH "^(.*)\\.html$" page ${name})
  if(page AND NOT name STREQUAL "index.html")
    read_unstamped(${CMAKE_MATCH_1} html)
    string(SHA256 digest "${html}")
  else()
    file(SHA256 ${SITE}/${name} digest)
  endif()
  string(APPEND digests "${name} ${digest}\n")
endforeach()
# The service worker's own code is part of the version.
file(SHA256 ${TEMPLATE} digest)
string(APPEND digests "service_worker.js ${digest}\n")
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 version)

foreach(program ${PROGRAMS})
  read_unstamped(${program} html)
  string(REGEX REPLACE "${META_PATTERN}" "<meta name=\"orbit-version\" content=\"${version}\">" html "${html}")
  string(REPLACE "src=\"${program}.js\"" "src=\"${program}.js?v=${version}\"" html "${html}")
  write_if_changed(${SITE}/${program}.html "${html}")
endforeach()

# The table of the files as served: the pages as stamped.
set(table "")
foreach(name ${FILES})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND table "  '${name}': '${digest}',\n")
endforeach()
file(READ ${TEMPLATE} worker)
string(REPLACE "@VERSION@" "${version}" worker "${worker}")
string(REPLACE "  @FILES@\n" "${table}" worker "${worker}")
write_if_changed(${SITE}/service_worker.js "${worker}")
message(STATUS "The pages' version: ${version}")
