# The Windows package (cpack -G ZIP): unitnames-<version>-win64.zip, one
# folder of
#
#   unitnames.exe   the program, which needs no DLL beside it
#   README.txt      running it on Windows, in CR LF for Notepad
#   README.md, user-guide.md (docs/), LICENSE
#   unitnames.txt   the manual page as plain text
#   licenses/       the notices of everything linked into the program:
#                   StormLib and the parts of its source that are compiled,
#                   zlib, bzip2, the mingw-w64 runtime, winpthreads and
#                   GCC's runtime libraries
#
# The notices come from the sources of the libraries linked in
# (UNITNAMES_LINKED_SOURCES_DIR: tools/build-stormlib's folders StormLib,
# zlib and bzip2, as tools/build-windows sets it), from the Debian packages
# of the cross compiler and from packaging/notices/.

install(TARGETS unitnames RUNTIME DESTINATION .)
# README.txt names the version in its paths, and has CR LF line ends.
set(windows_readme "${CMAKE_CURRENT_BINARY_DIR}/README.txt")
configure_file(packaging/windows/README.txt.in "${windows_readme}" @ONLY NEWLINE_STYLE CRLF)
install(FILES "${windows_readme}" README.md docs/user-guide.md LICENSE DESTINATION .)

# groff renders the page on the build machine, without overstriking.
find_program(UNITNAMES_GROFF groff)
mark_as_advanced(UNITNAMES_GROFF)
if(UNITNAMES_GROFF)
  set(manual_text "${CMAKE_CURRENT_BINARY_DIR}/man/unitnames.txt")
  add_custom_command(OUTPUT "${manual_text}"
    COMMAND sh -c "\"$0\" -man -Tutf8 -P-cbou \"$1\" >\"$2\""
            "${UNITNAMES_GROFF}" "${UNITNAMES_MANPAGE}" "${manual_text}"
    DEPENDS "${UNITNAMES_MANPAGE}"
    COMMENT "Rendering the manual page as text"
    VERBATIM)
  add_custom_target(unitnames_manual_text ALL DEPENDS "${manual_text}")
  install(FILES "${manual_text}" DESTINATION .)
else()
  message(WARNING "no groff: the package holds no manual page")
endif()

set(notices "${CMAKE_CURRENT_BINARY_DIR}/licenses")
include(UnitnamesLibraryNotices)
unitnames_library_notices("${notices}" unitnames.exe)

if(MINGW)
  # Debian's summary of the mingw-w64 licences, the runtime's among them;
  # winpthreads' own paragraphs, with the licence texts they name, apart.
  set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
  if(NOT EXISTS "${mingw_copyright}")
    message(FATAL_ERROR "${mingw_copyright} is missing: the package needs the mingw-w64 notices")
  endif()
  configure_file("${mingw_copyright}" "${notices}/mingw-w64.txt" COPYONLY)
  execute_process(
    COMMAND awk "BEGIN { RS = \"\"; ORS = \"\\n\\n\" }
                 /^Files: mingw-w64-libraries\\/winpthreads\\/(\\*|include|src)/ ||
                 /^License: (expat|BSD-3-clause|public-domain)\\n/"
            "${mingw_copyright}"
    OUTPUT_FILE "${notices}/winpthreads.txt"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "awk could not take winpthreads' notice from ${mingw_copyright}")
  endif()
  configure_file(packaging/notices/GCC-runtime.txt "${notices}/GCC-runtime.txt" COPYONLY)
endif()

install(DIRECTORY "${notices}/" DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME unitnames)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the unitnames authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write out the unit names of a game map archive")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME "unitnames-${PROJECT_VERSION}-win64")
include(CPack)
