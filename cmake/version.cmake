# The release's version (from project()) and the installed layout, written into version.h for
# the programs that print one or look for the other. cmake/install.cmake installs by it.
include(GNUInstallDirs)

set(QUILLO_INSTALL_GAMESDIR "games" CACHE STRING "Launcher folder, under the prefix")
set(QUILLO_INSTALL_LIBDIR "lib/games/quillo" CACHE STRING "The demo's binary, under the prefix")
set(QUILLO_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/games/quillo"
    CACHE STRING "The folder holding data/, under the prefix")
set(QUILLO_INSTALLED_DATA "${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_DATADIR}/data")

configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h
               @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

