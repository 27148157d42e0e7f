# The Debian package, made in the build folder by `cpack -G DEB`: the installed programs and data,
# the copyright and changelog files Debian expects, and dependencies found by dpkg-shlibdeps.
set(LORVANE_PACKAGE_MAINTAINER "The Lorvane developers <lorvane@example.org>"
  CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# The copyright file holds the licence's text, taken from LICENSE (a blank line is " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " license "${license}")
set(LORVANE_LICENSE_TEXT " ${license}")
execute_process(COMMAND date -u -R -d ${LORVANE_RELEASE_DATE}
  OUTPUT_VARIABLE LORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(doc ${CMAKE_INSTALL_DATADIR}/doc/lorvane)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${doc})
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND ${GZIP} -9nfk changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog)
add_custom_target(lorvane_changelog ALL DEPENDS changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})  # all four parts
set(CPACK_PACKAGE_VENDOR "The Lorvane developers")
set(CPACK_PACKAGE_CONTACT "${LORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download serialised web novels into one text book")
# Lines of the extended description as the control file shows them: at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Lorvane downloads serialised novels from novel web sites for offline reading."
  "Given the address of a book's chapter-list page, it finds the download rule for"
  "the site, lists the chapters, lets you trim and reorder them, downloads them in"
  "parallel into one text file per chapter and joins them into one book."
  "Per-site rules are editable in a window; twenty rules ship with the program."
  "The command lorvane-cli downloads a whole book without a window.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries the programs link: Qt's platform plugins, only recommended by Qt, without
# which the window cannot open, and a font with Chinese characters, which every text of the window
# and of the books needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
# Qt's own texts (the file dialogs, the edit boxes' right-click menus) read in Chinese, like the
# program's, only with Qt's translations; without them they read in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
