# Cross build for 32-bit Windows (x86) with the Debian MinGW-w64 compilers:
#   cmake -S . -B build/windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# with -DQUILLO_MINGW_PREFIX=<libpng cross-built for it>; scripts/build-windows does both.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
