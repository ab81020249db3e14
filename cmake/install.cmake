# Installing the game and packaging it for Debian from the same rules:
# `cmake --install build` or `cmake --build build --target package`.
include(GNUInstallDirs)
# Named after the program, not after the project's capitalised name.
set(KB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/knuckleboondock)

# A game goes in games/ of the prefix, as Debian keeps /usr/games for them.
# root's PATH has no games directory, so bin/ gets a link to it too.
install(TARGETS knuckleboondock RUNTIME DESTINATION games)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ../games/knuckleboondock ${CMAKE_BINARY_DIR}/install/knuckleboondock SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/knuckleboondock DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, section 6 (games), with the version filled in; compressed
# where gzip is at hand, as Debian keeps its manual pages.
configure_file(doc/knuckleboondock.6.in ${CMAKE_BINARY_DIR}/install/knuckleboondock.6 @ONLY)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/install/knuckleboondock.6.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/install/knuckleboondock.6
                     DEPENDS ${CMAKE_BINARY_DIR}/install/knuckleboondock.6
                     COMMENT "Compressing the manual page")
  add_custom_target(manual_page ALL DEPENDS ${CMAKE_BINARY_DIR}/install/knuckleboondock.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/install/knuckleboondock.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${CMAKE_BINARY_DIR}/install/knuckleboondock.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# The SysOp's papers: the README, the hosting guide and ready-made files.
install(FILES README.md doc/sysop-guide.md DESTINATION ${KB_DOC_DIR})
install(DIRECTORY doc/examples/ DESTINATION ${KB_DOC_DIR}/examples USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME knuckleboondock)
set(CPACK_PACKAGE_CONTACT "Knuckleboondock maintainers <knuckleboondock@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "colour text adventure for the terminal and BBS door")
set(CPACK_PACKAGE_DESCRIPTION "A single-player, menu-driven text game for an 80x25 colour terminal in code
page 437: create a character, walk the town, fight monsters, bank, rob the
bank, visit the bar and at level 7 fight God. It plays in any terminal and
runs under a BBS as a standard-input/output door, or behind telnet or ssh.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the libraries the binary needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
