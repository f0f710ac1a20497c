# Installing the game (cmake --install build --prefix P) and packaging it as a
# Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)

set(BRAMBLETON_APP_ID org.brambleton.Brambleton)
# No public home page is set by default: the metadata then names no address
# rather than an invented one. A distributor sets the page that serves the
# repository; the screenshots are the ones under docs/screenshots/ there.
set(BRAMBLETON_HOMEPAGE "" CACHE STRING "Home page named in the AppStream metadata (none by default)")
set(BRAMBLETON_METAINFO_LINKS "")
if(BRAMBLETON_HOMEPAGE)
  string(CONCAT BRAMBLETON_METAINFO_LINKS
    "  <url type=\"homepage\">${BRAMBLETON_HOMEPAGE}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The bear's playground</caption>\n"
    "      <image>${BRAMBLETON_HOMEPAGE}/docs/screenshots/playground.png</image>\n"
    "    </screenshot>\n"
    "    <screenshot>\n"
    "      <caption>Turtle Village, the first level</caption>\n"
    "      <image>${BRAMBLETON_HOMEPAGE}/docs/screenshots/level1_square.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()

install(TARGETS brambleton RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The save tool, when it is part of the build.
if(TARGET brambleton-save)
  install(TARGETS brambleton-save RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The game finds these from its own location: <prefix>/bin/../share/brambleton/assets.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/brambleton/assets)
# The hub's changelog board reads it beside the assets (assets/../CHANGELOG.md).
install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATADIR}/brambleton)

# Icons, drawn at build time from one list of shapes.
set(BRAMBLETON_ICON_SIZES 16 24 32 48 64 128 256 512)
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_outputs ${icon_dir}/brambleton.svg)
foreach(size ${BRAMBLETON_ICON_SIZES})
  list(APPEND icon_outputs ${icon_dir}/brambleton-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND iconmaker ${icon_dir} ${BRAMBLETON_ICON_SIZES}
  DEPENDS iconmaker
  COMMENT "Drawing the icons")
add_custom_target(icons ALL DEPENDS ${icon_outputs})
foreach(size ${BRAMBLETON_ICON_SIZES})
  install(FILES ${icon_dir}/brambleton-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${BRAMBLETON_APP_ID}.png)
endforeach()
install(FILES ${icon_dir}/brambleton.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${BRAMBLETON_APP_ID}.svg)

install(FILES ${CMAKE_SOURCE_DIR}/dist/brambleton.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${BRAMBLETON_APP_ID}.desktop)
configure_file(${CMAKE_SOURCE_DIR}/dist/metainfo.xml.in ${CMAKE_BINARY_DIR}/${BRAMBLETON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${BRAMBLETON_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/dist/brambleton.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brambleton RENAME copyright)

set(CPACK_PACKAGE_NAME brambleton)
set(CPACK_PACKAGE_VENDOR "The Brambleton team")
set(CPACK_PACKAGE_CONTACT "The Brambleton team <team@brambleton.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "a small bear's 3D platform game")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Library dependencies come from the binaries themselves (dpkg-shlibdeps);
# what is loaded at run time, not linked, is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libgl1-mesa-dri, libglx-mesa0, libegl-mesa0")
include(CPack)
