# `make package`: a Debian package of what `cmake --install` installs, for /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumbra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane <lumbra@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small web browser with a Simplified Chinese interface")
# One string: the lines of the long description, which dpkg indents.
set(CPACK_PACKAGE_DESCRIPTION "Lumbra (伦布拉) is a small desktop web browser built on Qt WebEngine.
One window holds two rows of buttons, an address box, a search box, the page
and a one-line status line; a settings wizard chooses the home page and the
search engine. It can be the desktop's default web browser.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# lumbra_1.1.0_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://corvane.example/)
# The libraries come from the binary (dpkg-shlibdeps). What the program only
# loads is named: the engine's helper process, Qt's Chinese translations (for
# Qt's own dialogs and the engine's pages) and a font for the Chinese interface.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-translations-l10n, fonts-noto-cjk")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
