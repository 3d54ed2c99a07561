# How unitnames is installed (cmake --install) and packaged (cpack -G DEB;
# on Windows cpack -G ZIP, see UnitnamesWindowsPackage.cmake).
#
# Only the program, its manual page and its documents are installed: the
# fixture tools and the tests stay in the build tree.

# The manual page carries the project version.
set(UNITNAMES_MANPAGE "${CMAKE_CURRENT_BINARY_DIR}/man/unitnames.1")
configure_file(man/unitnames.1.in "${UNITNAMES_MANPAGE}" @ONLY)

set(CPACK_PACKAGE_NAME unitnames)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the unitnames authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write out the unit names of a game map archive")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(UnitnamesWindowsPackage)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS unitnames RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Installed gzipped where gzip is at hand, as Debian wants manual pages; man
# reads either form. -n leaves name and time out, so the bytes are the same
# on every build.
find_program(UNITNAMES_GZIP gzip)
mark_as_advanced(UNITNAMES_GZIP)
if(UNITNAMES_GZIP)
  set(compressed_manpage "${CMAKE_CURRENT_BINARY_DIR}/man/gz/unitnames.1.gz")
  add_custom_command(OUTPUT "${compressed_manpage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory man/gz
    COMMAND "${CMAKE_COMMAND}" -E copy "${UNITNAMES_MANPAGE}" man/gz/unitnames.1
    COMMAND "${UNITNAMES_GZIP}" -9nf man/gz/unitnames.1
    DEPENDS "${UNITNAMES_MANPAGE}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Compressing the manual page")
  add_custom_target(unitnames_manpage ALL DEPENDS "${compressed_manpage}")
  install(FILES "${compressed_manpage}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
  install(FILES "${UNITNAMES_MANPAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# The Debian package: unitnames_<version>_<arch>.deb, installing under /usr.
set(CPACK_PACKAGE_DESCRIPTION
  "unitnames reads the unit object data and the trigger-string table of a map
archive (an MPQ archive) and writes out.txt: one line for every unit name and
proper-name value, with trigger-string references replaced by their text,
byte for byte.")

set(UNITNAMES_PACKAGE_MAINTAINER "the unitnames authors <unitnames@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${UNITNAMES_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps (dpkg-dev) derives the dependencies from the linked
# libraries, the runtime packages of StormLib and libseccomp among them;
# without it those are named by hand.
find_program(UNITNAMES_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(UNITNAMES_DPKG_SHLIBDEPS)
if(UNITNAMES_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libstorm9 (>= 9.22), libseccomp2 (>= 2.5)")
endif()

include(CPack)
