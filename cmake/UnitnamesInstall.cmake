# How unitnames is installed (cmake --install; the Debian package in debian/
# installs the same way) and, on Windows, packaged (cpack -G ZIP, see
# UnitnamesWindowsPackage.cmake).
#
# Only the program, its manual page and its documents are installed: the
# fixture tools and the tests stay in the build tree.

# The manual page carries the project version.
set(UNITNAMES_MANPAGE "${CMAKE_CURRENT_BINARY_DIR}/man/unitnames.1")
configure_file(man/unitnames.1.in "${UNITNAMES_MANPAGE}" @ONLY)

if(WIN32)
  include(UnitnamesWindowsPackage)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS unitnames RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES README.md docs/user-guide.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# Uncompressed: man reads either form, and packagers compress it their way.
install(FILES "${UNITNAMES_MANPAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
