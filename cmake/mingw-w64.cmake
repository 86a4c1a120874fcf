# The part of the MinGW-w64 cross builds both architectures share; mingw-w64-i686.cmake and
# mingw-w64-x86_64.cmake set MINGW_TRIPLE and the processor, then include this.
# The backend is the native Win32 one; libgcc and libstdc++ are linked statically so that the
# executable needs only the DLLs every Windows installation has.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix variants carry the thread model std::thread needs; the code uses only std::atomic,
# which works with either, so take -posix when present and the default compilers otherwise.
find_program(MINGW_CXX NAMES ${MINGW_TRIPLE}-g++-posix ${MINGW_TRIPLE}-g++ REQUIRED)
find_program(MINGW_CC NAMES ${MINGW_TRIPLE}-gcc-posix ${MINGW_TRIPLE}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${MINGW_CXX})
set(CMAKE_C_COMPILER ${MINGW_CC})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# QUILLO_MINGW_PREFIX: where libraries cross-built for this architecture are installed
# (scripts/build-windows puts libpng there); searched like the MinGW-w64 system folder.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${QUILLO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's MinGW zlib also has an import library for a zlib1.dll that Windows does not have;
# the static archive keeps the executable free of it.
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib for the cross build")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(QUILLO_PLATFORM win32 CACHE STRING "Platform backend of the executable (sdl or win32)" FORCE)
