# Install rules and the Debian package; for Windows, a ZIP file.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
  return()
endif()
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# Directory modes must not depend on the umask of whoever runs the install.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS velkorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/velkorn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Named one by one, so that a trial run's log or CTL file left in examples/
# never ends up in the package.
install(FILES examples/VELKORN.CFG examples/SQUISH.CFG examples/fidonet.cfg
              examples/areas.bbs
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/fidoconfig/VELKORN.CFG examples/fidoconfig/config
              examples/fidoconfig/areas
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/fidoconfig)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELKORN maintainers")
set(CPACK_PACKAGE_CONTACT
    "VELKORN maintainers <maintainers@users.noreply.c-seed-5be46a7d.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Squish echo areas to Maximus message areas")
# One text with line breaks: Debian wants the long description wrapped.
set(CPACK_PACKAGE_DESCRIPTION
"VELKORN reads the echo areas of a Squish tosser configuration (its
EchoArea lines, the files it includes and its AREAS.BBS file) and
writes a Maximus message-area control file (CTL) from them, one message
division per area group. It runs unattended from a nightly job and
reports the outcome through its exit status.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the libraries the binary links against
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian keeps its manual pages gzipped, and wants the copyright and the
# changelog in the doc directory; these two go into the package only.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip_man_pages.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
set(CPACK_VELKORN_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_VELKORN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_VELKORN_STRIP ${CMAKE_STRIP})

include(CPack)
