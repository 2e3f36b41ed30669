# `cpack` (and `make package` at the top) builds a Debian package of what the install rules
# install. Configure with -DCMAKE_INSTALL_PREFIX=/usr for a package: the installed files hold
# absolute paths (the desktop entry's program and help folder), so the package is laid out under
# the same prefix the build was configured for.

set(KERBOLO_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kerbolo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KERBOLO_PACKAGE_DOC_DIR} RENAME copyright)

# The package's changelog, in Debian's format and compressed, as Debian's tools expect of every
# package's documentation folder.
string(REGEX REPLACE "^Copyright (\\([Cc]\\) )?[0-9, -]+ " "" KERBOLO_MAINTAINER_NAME
       "${KERBOLO_COPYRIGHT}")
set(KERBOLO_MAINTAINER "${KERBOLO_MAINTAINER_NAME} <${KERBOLO_MAKER_EMAIL}>")
configure_file(${PROJECT_SOURCE_DIR}/docs/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
find_program(KERBOLO_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${KERBOLO_GZIP} -9 -n -k -f ${PROJECT_BINARY_DIR}/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${KERBOLO_PACKAGE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kerbolo)
set(CPACK_PACKAGE_VENDOR "The Kerbolo authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a file into numbered pieces and join them back")
# A line of the long description must not begin with a full stop: dpkg reads such a line as a
# control statement.
set(CPACK_PACKAGE_DESCRIPTION
    "Kerbolo cuts a file into pieces of a chosen size and joins such pieces back
into the whole file, byte for byte. The pieces are named after the file with
the ending .3h and a number counted from 0 (movie.avi.3h0, movie.avi.3h1 and
so on); there is no header and no index, so standard tools can join them too.

The window program has a split page and a join page, in English or Simplified
Chinese; kerbolo-cli does the same from the command line. A failed read or
write is reported, never announced as success, and a failed action leaves no
half-written set behind.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

# The holder of the copyright line maintains the package, at the maker's address.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KERBOLO_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KERBOLO_HOME_PAGE})
# The libraries the binaries link (Qt, libjpeg, libxxhash, the C++ runtime) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KERBOLO_BUILD_GUI)
    # What the window needs that no binary links: Qt's X11/Wayland platform plugins (only
    # recommended by Qt's own packages), a font with Chinese glyphs (else every Chinese text is
    # boxes), and xdg-open, through which Qt hands the help document and addresses to the desktop.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk, xdg-utils")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
