# SPDX-License-Identifier: MIT
# Run by CTest (cmake -P, tests/CMakeLists.txt): whether a source compiled
# with one target's include folders finds each header of SEES and none of
# BLIND. Each is named by a source of its own, preprocessed only; a
# header of BLIND must be missing as such (the compiler names it), not
# fail for another reason.
#   -DCOMPILER=c++ -DINCLUDES=a|b -DSEES=x.h|y.h -DBLIND=z.h -DFOLDER=...
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" sees "${SEES}")
string(REPLACE "|" ";" blind "${BLIND}")
set(flags)
foreach(folder ${includes})
  list(APPEND flags -I${folder})
endforeach()
file(MAKE_DIRECTORY ${FOLDER})
set(failures 0)
foreach(header ${sees} ${blind})
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${FOLDER}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -E ${flags} ${source} -o ${FOLDER}/${name}.i
                  RESULT_VARIABLE result ERROR_VARIABLE said)
  string(REGEX MATCH "${header}[^\n]*(No such file|not found)" missing "${said}")
  if(header IN_LIST sees AND NOT result EQUAL 0)
    message(SEND_ERROR "${header} is not seen:\n${said}")
    math(EXPR failures "${failures} + 1")
  elseif(header IN_LIST blind AND (result EQUAL 0 OR NOT missing))
    message(SEND_ERROR "${header} is seen:\n${said}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the layering's cases failed")
endif()
