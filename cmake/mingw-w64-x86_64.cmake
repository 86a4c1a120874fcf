# Cross build for 64-bit Windows (x86-64) with the Debian MinGW-w64 compilers:
#   cmake -S . -B build/windows-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# with -DQUILLO_MINGW_PREFIX=<libpng cross-built for it>; scripts/build-windows does both.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
