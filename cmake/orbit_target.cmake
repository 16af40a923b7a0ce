# SPDX-License-Identifier: MIT
# Included by the root CMakeLists.txt before any target: how every library
# and module of the project is made, so that all are alike.
#
#   orbit_library(NAME FOLDER folder SOURCES ... [DEPENDS ...] [FOR_MODULES])
#   orbit_module(NAME SOURCES ... [OBJECTS libraries...] [SEES libraries...] [LIBRARIES ...]
#                [OUTPUT_DIRECTORY dir] [OUTPUT_NAME name])
#
# The rules: the warnings, the number rules (IEEE single and double
# arithmetic operation by operation: no fused multiply-add, no fast math)
# and the processors' flags (ORBIT_PROCESSOR_FLAGS, cmake/processors.cmake),
# carried by orbit_rules to every library and from there to whatever links
# one (the tests, tools, benchmarks and programs compute with the same
# rules).
#
# The headers: a folder's target gives only that folder's own headers,
# spelled as "folder/x.h" ("console/x.h", "displays/terminal/x.h"): each
# folder has an include folder of its own in the build tree,
# include/orbit_headers_<folder>/<folder>/, holding a link to each header of the folder
# and nothing else (no subfolder: displays/terminal/pixels/ is a folder of
# its own). A target sees the folders of the targets it links and no
# other, so a console/ source that names a sim/ header does not build
# (the Layering tests, tests/CMakeLists.txt).
#
# The platform pieces: of a library's sources, *_posix.cpp are compiled on
# POSIX systems and *_windows.cpp on Windows, never both.

# ORBIT_SOURCE_DIR: the project's root (the browser build, whose project
# is displays/web, names it).
if(NOT ORBIT_SOURCE_DIR)
  set(ORBIT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
endif()

add_library(orbit_rules INTERFACE)
target_compile_options(orbit_rules INTERFACE -Wall -Wextra -Wpedantic -ffp-contract=off
                                             -fno-fast-math ${ORBIT_PROCESSOR_FLAGS})

# The INTERFACE target that gives `folder`'s headers, made at its first use
# (several targets of one folder share it); its name in `variable`.
function(orbit_folder_headers folder variable)
  string(MAKE_C_IDENTIFIER "orbit_headers_${folder}" target)
  set(${variable} ${target} PARENT_SCOPE)
  if(TARGET ${target})
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made afresh at each configuration: a header removed from the folder
  # goes from its include folder too.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${ORBIT_SOURCE_DIR}/${folder}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${root})
  set_target_properties(${target} PROPERTIES ORBIT_HEADERS ${target})
endfunction()

# The list in `variable` without the other platforms' pieces.
function(orbit_platform_sources variable)
  set(kept ${${variable}})
  if(WIN32)
    list(FILTER kept EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER kept EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${variable} ${kept} PARENT_SCOPE)
endfunction()

# What code that goes into a module is compiled with. Hidden by default:
# the module's own code binds to itself, whatever the program exports;
# only its entry points are seen from outside. -fno-gnu-unique lets a
# module be unloaded (the window's is, when no window opens,
# app/modules_posix.cpp): GCC marks a shared object that defines a unique symbol
# (a static of an inline function, as std::to_string's digits) as one that
# never unloads; weak symbols serve as well in a module whose own code
# binds to itself.
function(orbit_module_flags target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                             CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endfunction()

# A library of `FOLDER`'s SOURCES, which links DEPENDS (the project's
# libraries and others').
#
# FOR_MODULES: its code also goes into modules (orbit_module's OBJECTS).
# Its sources are compiled once, as an OBJECT library NAME_objects with the
# modules' flags (orbit_module_flags), and NAME is a static library of the
# same objects for the tests, tools and benchmarks. One set of objects can
# serve both: hidden symbols only keep them out of a shared object's
# table. The programs link none of them; the tests, which load the modules
# too and export the console's code to them as the programs do
# (displays/window/exports.list), then export no inline function of the
# console's that such an object also compiles, which no module needs: a
# module compiles its own. The objects see their dependencies' headers
# only, and link none of the project's libraries: a module uses the
# program's own console code, which the programs export to it, and must
# not carry a copy.
function(orbit_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "FOR_MODULES" "FOLDER" "SOURCES;DEPENDS")
  set(sources ${ARG_SOURCES})
  orbit_platform_sources(sources)
  orbit_folder_headers(${ARG_FOLDER} headers)
  # The header targets of the library and of the project's libraries it
  # links, and the other libraries they link, for orbit_module.
  set(all_headers ${headers})
  set(others)
  foreach(dependency ${ARG_DEPENDS})
    set(their_headers)
    if(TARGET ${dependency})
      get_target_property(their_headers ${dependency} ORBIT_HEADERS)
    endif()
    if(their_headers)
      list(APPEND all_headers ${their_headers})
      get_target_property(their_others ${dependency} ORBIT_OTHERS)
      if(their_others)
        list(APPEND others ${their_others})
      endif()
    else()
      list(APPEND others ${dependency})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES all_headers)
  if(others)
    list(REMOVE_DUPLICATES others)
  endif()

  if(ARG_FOR_MODULES)
    add_library(${name}_objects OBJECT ${sources})
    orbit_module_flags(${name}_objects)
    target_link_libraries(${name}_objects PUBLIC orbit_rules ${all_headers} ${others})
    add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  elseif(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(sources)
    target_link_libraries(${name} PUBLIC orbit_rules ${headers} ${ARG_DEPENDS})
  else()
    target_link_libraries(${name} INTERFACE orbit_rules ${headers} ${ARG_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES ORBIT_HEADERS "${all_headers}" ORBIT_OTHERS "${others}")
endfunction()

# A module (a shared object the programs load at run time) of its own
# SOURCES (its entry points) and the objects of OBJECTS, libraries made
# with FOR_MODULES; it links their libraries of others (libpng, SDL) and
# LIBRARIES, and none of the project's. Its sources see the headers of the
# libraries of OBJECTS and SEES. Named NAME.so without a "lib", in
# the build folder (beside the programs, which load it from there) unless
# OUTPUT_DIRECTORY says otherwise.
function(orbit_module name)
  # Windows takes no modules: its programs link these displays in
  # (app/modules_windows.cpp).
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_DIRECTORY;OUTPUT_NAME"
                        "SOURCES;OBJECTS;SEES;LIBRARIES")
  set(objects)
  # Every module tells the interface number it was built with
  # (displays/CMakeLists.txt).
  set(links orbit_rules orbit_module_interfaces ${ARG_LIBRARIES})
  foreach(library ${ARG_OBJECTS})
    if(NOT TARGET ${library}_objects)
      message(FATAL_ERROR "orbit_module(${name}): ${library} is no library made FOR_MODULES")
    endif()
    list(APPEND objects $<TARGET_OBJECTS:${library}_objects>)
    get_target_property(headers ${library} ORBIT_HEADERS)
    get_target_property(others ${library} ORBIT_OTHERS)
    list(APPEND links ${headers} ${others})
  endforeach()
  foreach(library ${ARG_SEES})
    get_target_property(headers ${library} ORBIT_HEADERS)
    list(APPEND links ${headers})
  endforeach()
  list(REMOVE_DUPLICATES links)
  list(REMOVE_ITEM links "others-NOTFOUND" "")
  add_library(${name} MODULE ${ARG_SOURCES} ${objects})
  orbit_module_flags(${name})
  target_link_libraries(${name} PRIVATE ${links})
  add_dependencies(${name} orbit_module_interfaces_header)
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX ""
                                           LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
endfunction()
