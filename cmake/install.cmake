# Install rules, laid out the way Debian's games are: the demo's binary in a private folder, a
# small launcher in games/ that starts it from the data's folder (the demo reads ./data), the
# tools in bin/, the data, desktop entry, icons, metainfo and man pages under share/. The
# folders come from cmake/version.cmake.

# The Windows and web cross builds have neither the tools nor the data; each ships as a zip.
if(QUILLO_PLATFORM MATCHES "^(win32|web)$")
  return()
endif()

set(QUILLO_LAUNCHER_TARGET "${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_LIBDIR}/quillo")
set(QUILLO_LAUNCHER_HOME "${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_DATADIR}")
configure_file(${CMAKE_SOURCE_DIR}/dist/quillo.in ${CMAKE_BINARY_DIR}/dist/quillo @ONLY)

install(TARGETS quillo RUNTIME DESTINATION ${QUILLO_INSTALL_LIBDIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/dist/quillo DESTINATION ${QUILLO_INSTALL_GAMESDIR})
install(TARGETS xmrender quillo-record quillo-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION ${QUILLO_INSTALL_DATADIR})

# The icon in every hicolor size, from the demo's own picture (make-assets --icons).
set(icon_stamp ${CMAKE_BINARY_DIR}/icons/hicolor/256x256/apps/quillo.png)
add_custom_command(
  OUTPUT ${icon_stamp}
  COMMAND make-assets --icons ${CMAKE_BINARY_DIR}/icons
  DEPENDS make-assets
  COMMENT "Generating the application icon"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${icon_stamp})
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The player's entry opens .xm files in a terminal; it stays out of the menus.
install(FILES ${CMAKE_SOURCE_DIR}/dist/org.quillo.Quillo.desktop
              ${CMAKE_SOURCE_DIR}/dist/org.quillo.Play.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo and the man pages carry the version; their sources name it @PROJECT_VERSION@.
foreach(file org.quillo.Quillo.metainfo.xml man/quillo.6 man/xmrender.1 man/quillo-record.1
             man/quillo-play.1)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${file}.in ${CMAKE_BINARY_DIR}/dist/${file} @ONLY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/org.quillo.Quillo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/dist/man/quillo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/dist/man/xmrender.1 ${CMAKE_BINARY_DIR}/dist/man/quillo-record.1
              ${CMAKE_BINARY_DIR}/dist/man/quillo-play.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
