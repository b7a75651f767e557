# `cpack -G DEB` in the build folder makes pelmor_<version>_<arch>.deb. Its dependencies
# are those of the programs' shared libraries, found by dpkg-shlibdeps, so they are right
# for the Debian release it is built on.
set(CPACK_PACKAGE_NAME pelmor)
set(CPACK_PACKAGE_VENDOR "Pelmor")
set(CPACK_PACKAGE_CONTACT "Pelmor developers <pelmor@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The TLS library is loaded only for https sources, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 | libssl3t64")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Give it the address of a directory listing; it walks the listing pages, downloads
every file whose revision changed since the last run and remembers the saved
revisions, so the next run fetches only what changed. Comes as a window (pelmor)
and as a command line (pelmor-cli).")
set(CPACK_STRIP_FILES ON)
# Only what `cmake --install` puts in place: no tests, no sample server.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
