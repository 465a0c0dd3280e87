# Installing Corvelle (cmake --install build --prefix P) and its Debian package (cpack -G DEB):
# the two programs, the desktop entry, the icon in the hicolor theme, the AppStream metadata and
# the manual page of corvelle-deliver.
include(GNUInstallDirs)

set(CORVELLE_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
configure_file(${CMAKE_SOURCE_DIR}/desktop/corvelle.desktop.in
               ${CORVELLE_DESKTOP_DIR}/${CORVELLE_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/desktop/corvelle.metainfo.xml.in
               ${CORVELLE_DESKTOP_DIR}/${CORVELLE_APP_ID}.metainfo.xml @ONLY)

install(TARGETS corvelle corvelle-deliver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CORVELLE_DESKTOP_DIR}/${CORVELLE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CORVELLE_DESKTOP_DIR}/${CORVELLE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/corvelle.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${CORVELLE_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/corvelle-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${CORVELLE_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/corvelle-deliver.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvelle)
set(CPACK_PACKAGE_VENDOR "The Corvelle developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Send one composed e-mail to every address of a recipient list")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvelle sends one composed e-mail to every entry of a recipient list, one message per\n"
    "recipient, with a chosen delay between two sends, through an SMTP server (STARTTLS, AUTH\n"
    "LOGIN) or the system's mail submission program. Runs are recorded and can be resumed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Corvelle developers <corvelle@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CORVELLE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin, which the Qt libraries only recommend.
# QtKeychain loads libsecret when it runs, so the package tools cannot see that need.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsecret-1-0")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "default-mta | mail-transport-agent")
include(CPack)
