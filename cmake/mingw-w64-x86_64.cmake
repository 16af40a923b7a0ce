# SPDX-License-Identifier: MIT
# Windows x86-64 from Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX threads flavour, whose C++ library has std::thread and
# std::mutex). The programs are linked with the runtime inside them
# (-static): they need no MinGW DLL beside them, only Windows' own.
#   cmake -S . -B DIR -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DORBIT_PROGRAMS_ONLY=ON -DORBIT_GENERATORS_DIR=TOOLS
# (scripts/windows.sh builds TOOLS, the generators, for the build machine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
