# `cpack -G DEB` in the build folder makes two Debian packages, one per install component:
# pelmor-cli_<version>_<arch>.deb (the command line, with the engine linked in; no Qt) and
# pelmor_<version>_<arch>.deb (the window), which depends on the first for its documents and
# its manual's companion. Their library dependencies are read by dpkg-shlibdeps from the
# programs themselves, so they are right for the Debian release they are built on.
set(CPACK_PACKAGE_NAME pelmor)
set(CPACK_PACKAGE_VENDOR "Pelmor")
set(CPACK_PACKAGE_CONTACT "Pelmor developers <pelmor@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(PELMOR_WITH_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The descriptions: each package's own synopsis on its first line (so no shared summary,
# which CPack would put before it), then text that CPack indents as Debian wants, within its
# 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(pelmor_about
  "Pelmor keeps a local mirror of a CVS repository as a web viewer publishes it.
Given the address of a directory listing, it walks the listing pages,
downloads every file whose revision changed since the last run, and remembers
the saved revisions, so the next run fetches only what changed. It reads the
listings of the common viewer releases, over http and https, with parallel
and kept connections.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME pelmor-cli)
# The TLS library is loaded only for https sources, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libssl3 | libssl3t64")
set(CPACK_COMPONENT_CLI_DESCRIPTION
  "mirror a CVS repository published through a web viewer
${pelmor_about}

This package holds the command line, pelmor-cli.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME pelmor)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "pelmor-cli (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
  "mirror a CVS repository published through a web viewer (window)
${pelmor_about}

This package holds the window, pelmor, a Qt program over the same engine.")

# Only what `cmake --install` puts in place: no tests, no sample server.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
