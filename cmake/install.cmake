# Installing the game and packaging it for Debian from the same rules:
# `cmake --install build` or `cmake --build build --target package`, which
# makes two packages: knuckleboondock (the game, its door and its hosting
# files) and knuckleboondock-web (the web front and its page).
include(GNUInstallDirs)
# Named after the program, not after the project's capitalised name.
set(KB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/knuckleboondock)
# What the program needs to run, where Debian keeps a package's own helpers
# and unit files (never under share/doc, which minimal systems leave out).
set(KB_LIB_DIR lib/knuckleboondock)
set(KB_UNIT_DIR lib/systemd/system)
set(KB_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/knuckleboondock)
# The one directory for NAME.DAT, whatever the prefix: the account script
# makes it and every route's files name it.
set(KB_GAME_DIRECTORY /var/games/knuckleboondock)

# cmake --install writes its list of installed files into the build tree;
# made here, by the build's owner, it stays theirs when root installs.
file(TOUCH ${CMAKE_BINARY_DIR}/install_manifest.txt)

# A game goes in games/ of the prefix, as Debian keeps /usr/games for them.
# root's PATH has no games directory, so bin/ gets a link to it too.
# The programs hold players' passwords: run by a user who may not read the
# file, the kernel makes the process undumpable at exec, before any code of
# ours runs (its owner is root where root installs, as the packages do).
install(TARGETS knuckleboondock RUNTIME DESTINATION games
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE COMPONENT game)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ../games/knuckleboondock ${CMAKE_BINARY_DIR}/install/knuckleboondock SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/knuckleboondock DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)

# The manual pages, section 6 (games), with the version filled in;
# compressed where gzip is at hand, as Debian keeps its manual pages. Both
# are made when the build is configured, so that an install after a build of
# one target still finds them.
find_program(GZIP_PROGRAM gzip)
function(kb_manual_page name out)
  configure_file(doc/${name}.6.in ${CMAKE_BINARY_DIR}/install/${name}.6 @ONLY)
  set(page ${CMAKE_BINARY_DIR}/install/${name}.6)
  if(GZIP_PROGRAM)
    execute_process(COMMAND ${GZIP_PROGRAM} -9nc ${page} OUTPUT_FILE ${page}.gz COMMAND_ERROR_IS_FATAL ANY)
    set(page ${page}.gz)
  endif()
  set(${out} ${page} PARENT_SCOPE)
endfunction()
kb_manual_page(knuckleboondock game_page)
install(FILES ${game_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

# The web front's own files go with it only where it was built: a build of
# the game alone installs the game alone.
if(TARGET knuckleboondock-web)
  kb_manual_page(knuckleboondock-web web_page_manual)
  set(KB_WEB_BUILT "$<TARGET_FILE:knuckleboondock-web>")
  install(CODE "
    if(EXISTS \"${KB_WEB_BUILT}\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man6\" TYPE FILE
           FILES \"${web_page_manual}\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${KB_SHARE_DIR}\" TYPE FILE
           FILES \"${CMAKE_SOURCE_DIR}/doc/examples/nginx-knuckleboondock.conf\")
    endif()
  " COMPONENT web)
endif()

# Hosting files name the installed game, door and directory. Those paths
# are known only when installing (the package installs to /usr, cmake
# --install to its prefix, both from one build), so each file is written
# then, from its template in doc/examples/, and added to the install's list.
function(kb_install_configured template destination component)
  get_filename_component(name ${template} NAME_WLE)
  set(only_if 1)
  if(component STREQUAL web)
    set(only_if "EXISTS \"${KB_WEB_BUILT}\"")
  endif()
  install(CODE "
   if(${only_if})
    set(KB_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(KB_GAME \"\${KB_PREFIX}/games/knuckleboondock\")
    set(KB_WEB \"\${KB_PREFIX}/games/knuckleboondock-web\")
    set(KB_DOOR \"\${KB_PREFIX}/${KB_LIB_DIR}/knuckleboondock-door\")
    set(KB_SHARE \"\${KB_PREFIX}/${KB_SHARE_DIR}\")
    set(KB_DIRECTORY \"${KB_GAME_DIRECTORY}\")
    set(installed \"\$ENV{DESTDIR}\${KB_PREFIX}/${destination}/${name}\")
    message(STATUS \"Installing: \${installed}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/doc/examples/${template}\" \"\${installed}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")
   endif()
  " COMPONENT ${component})
endfunction()
kb_install_configured(knuckleboondock-door.in ${KB_LIB_DIR} game)
install(FILES doc/examples/knuckleboondock-door.settings DESTINATION ${KB_LIB_DIR} COMPONENT game)
kb_install_configured(knuckleboondock-account.in ${KB_LIB_DIR} game)
kb_install_configured(knuckleboondock-telnet.socket.in ${KB_UNIT_DIR} game)
kb_install_configured(knuckleboondock-telnet@.service.in ${KB_UNIT_DIR} game)
kb_install_configured(inetd.conf.in ${KB_SHARE_DIR} game)
kb_install_configured(sshd_config-knuckleboondock.conf.in ${KB_SHARE_DIR} game)
if(TARGET knuckleboondock-web)
  kb_install_configured(knuckleboondock-web.service.in ${KB_UNIT_DIR} web)
endif()

# The players' log's logrotate rule goes where logrotate reads it,
# /etc/logrotate.d, from the package and from an install under /usr/local
# alike; an install under any other prefix keeps it in that prefix's etc/.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL /usr OR CMAKE_INSTALL_PREFIX STREQUAL /usr/local)
    set(rules /etc/logrotate.d)
  else()
    set(rules \"\${CMAKE_INSTALL_PREFIX}/etc/logrotate.d\")
  endif()
  set(KB_DIRECTORY \"${KB_GAME_DIRECTORY}\")
  set(installed \"\$ENV{DESTDIR}\${rules}/knuckleboondock\")
  message(STATUS \"Installing: \${installed}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/doc/examples/logrotate-knuckleboondock.in\" \"\${installed}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")
" COMPONENT game)

# The SysOp's papers: the README and the hosting guide.
install(FILES README.md doc/sysop-guide.md DESTINATION ${KB_DOC_DIR} COMPONENT game)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME knuckleboondock)
set(CPACK_PACKAGE_CONTACT "Knuckleboondock maintainers <knuckleboondock@localhost>")
# Each package's description starts with its own summary line.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install runs with the prefix the package installs to (and a staging
# DESTDIR), so the hosting files name /usr, not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
if(TARGET knuckleboondock-web)
  list(APPEND CPACK_COMPONENTS_ALL web)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the libraries the binaries need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME knuckleboondock)
set(CPACK_DEBIAN_GAME_DESCRIPTION "colour text adventure for the terminal and BBS door
A single-player, menu-driven text game for an 80x25 colour terminal in code
page 437: create a character, walk the town, fight monsters, bank, rob the
bank, visit the bar and at level 7 fight God. It plays in any terminal and
runs under a BBS as a standard-input/output door, or behind telnet or ssh.")
# The maintainer scripts make the shared account and directory, which
# needs adduser, and leave NAME.DAT where it is on removal and purge.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "adduser, passwd")
# The logrotate rule is the SysOp's to change: a conffile, kept on upgrade.
set(CPACK_DEBIAN_GAME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/postinst
                                            ${CMAKE_SOURCE_DIR}/cmake/debian/postrm
                                            ${CMAKE_SOURCE_DIR}/cmake/debian/conffiles)
set(CPACK_DEBIAN_GAME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_WEB_PACKAGE_NAME knuckleboondock-web)
set(CPACK_DEBIAN_WEB_DESCRIPTION "Knuckleboondock in a web browser
knuckleboondock-web serves a page with an 80x25 terminal and runs one
Knuckleboondock game for each browser that opens it, as a BBS runs a door.")
set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "knuckleboondock (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_WEB_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/web/postinst
                                           ${CMAKE_SOURCE_DIR}/cmake/debian/web/prerm ${CMAKE_SOURCE_DIR}/cmake/debian/web/postrm)
set(CPACK_DEBIAN_WEB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
