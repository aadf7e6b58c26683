# Installation into a prefix (cmake --install build --prefix DIR) and the Debian package
# (cpack -G DEB in the build folder). The installed binary finds its assets at
# <prefix>/share/tightspot/assets, next to bin/.
include(GNUInstallDirs)

set(TS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
# The reverse-DNS application id names the desktop entry, the icons and the AppStream file
# (the store identifier, settings.json "packageIdentifier"); the binary keeps its name.
set(TS_APP_ID com.tightspot.game)

install(TARGETS tightspot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tightspot/assets)

install(FILES ${TS_PACKAGING_DIR}/${TS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256 512)
  install(FILES ${TS_PACKAGING_DIR}/icons/tightspot-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TS_APP_ID}.png)
endforeach()

configure_file(${TS_PACKAGING_DIR}/${TS_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${TS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TS_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

configure_file(${TS_PACKAGING_DIR}/tightspot.6 ${CMAKE_BINARY_DIR}/packaging/tightspot.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tightspot.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(FILES ${CMAKE_SOURCE_DIR}/docs/settings.md ${TS_PACKAGING_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---------------------------------------------------------------- Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tightspot)
set(CPACK_PACKAGE_VENDOR "Tight Spot Games")
set(CPACK_PACKAGE_CONTACT "Tight Spot Games <games@tightspot.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D car-parking game: park in the bay, touch nothing")
set(CPACK_PACKAGE_DESCRIPTION
  "Drive one of seven vehicles through thirty courses and stop it inside the marked bay.\nThe third touch of an obstacle ends the level. Keyboard and game controller.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tightspot.games/")
# The Debian 12 packages of every shared library the binary links (tests/packaging checks the
# list against ldd and dpkg -S), the fonts the UI opens by path, and Mesa so that a machine
# with no GL driver yet still gets one.
set(TS_DEB_DEPENDS
  "libc6 (>= 2.34)"
  "libstdc++6 (>= 12)"
  "libgcc-s1"
  "libsdl2-2.0-0 (>= 2.26)"
  "libepoxy0"
  "libbullet3.24"
  "libsqlite3-0"
  "libcurl4"
  "libfmt9"
  "fonts-dejavu-core"
  "libgl1"
  "libgl1-mesa-dri")
# A sanitizer build (CI packs one too) links GCC 12's sanitizer runtimes.
if(TS_SANITIZE STREQUAL "address")
  list(APPEND TS_DEB_DEPENDS "libasan8" "libubsan1")
elseif(TS_SANITIZE STREQUAL "thread")
  list(APPEND TS_DEB_DEPENDS "libtsan2")
endif()
list(JOIN TS_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
