# One CPack run makes both packages (see cpack_per_generator.cmake.in):
# - DEB: the program under /opt/velka, `velka` on PATH, the desktop files in /usr/share;
# - ZIP: the update archive, "VelkaPC-<version, + as ->.zip" whose top folder "Velka" holds
#   exactly the client component, as the update locations serve it.
set(CPACK_GENERATOR "DEB;ZIP")
set(CPACK_PACKAGE_NAME velka)
set(CPACK_PACKAGE_VENDOR "Velka")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}+${VELKA_BUILD_NUMBER}")
set(CPACK_PACKAGE_CONTACT "Velka PC maintainers <pc@velka.kr>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELKA_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean stock market themes, news and charts")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the Velka stock-market information service: the\n"
    "session's leading themes of the Korean market as a live board of cards,\n"
    "each theme's news and stocks, candle charts, and the KOSPI 200 night\n"
    "futures with the main US indices.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries sit beside the program; dpkg-shlibdeps must find them there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
# Qt loads its platform plug-ins at run time; no library links them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, gnome-keyring")

# What the DEB's layout script (deb_layout.cmake) reads.
set(CPACK_VELKA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_VELKA_RELEASE_DATE ${VELKA_RELEASE_DATE})

set(VELKA_UPDATE_ARCHIVE_NAME "VelkaPC-${PROJECT_VERSION}-${VELKA_BUILD_NUMBER}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_per_generator.cmake.in
               ${CMAKE_BINARY_DIR}/packaging/cpack_per_generator.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_per_generator.cmake)
include(CPack)
