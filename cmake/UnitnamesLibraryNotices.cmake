# The licence notices of the libraries that a build compiles into the
# program itself: StormLib and the parts of its source that are compiled,
# zlib and bzip2. They come from the sources as built
# (UNITNAMES_LINKED_SOURCES_DIR: tools/build-stormlib's folders StormLib,
# zlib and bzip2), for the Windows package and the npm package alike.

include_guard(GLOBAL)

set(UNITNAMES_LINKED_SOURCES_DIR "" CACHE PATH
  "The sources of StormLib, zlib and bzip2 as built, for the licence notices of a package")

# Writes the first /* ... */ comment of `source` (relative to the linked
# sources) to <notices>/<name>.txt, under a line saying what it is.
function(unitnames_comment_notice name source what)
  file(READ "${UNITNAMES_LINKED_SOURCES_DIR}/${source}" text)
  string(FIND "${text}" "/*" begin)
  string(FIND "${text}" "*/" end)
  if(begin LESS 0 OR end LESS begin)
    message(FATAL_ERROR "no comment with the licence of ${what} in ${source}")
  endif()
  math(EXPR length "${end} + 2 - ${begin}")
  string(SUBSTRING "${text}" ${begin} ${length} comment)
  file(WRITE "${notices}/${name}.txt"
    "${what}, linked into ${linked_into}.\n"
    "Its licence, from the head of ${source}:\n\n${comment}\n")
endfunction()

# Writes the file `source` (relative to the linked sources) to
# <notices>/<name>.txt, under a line saying what it is.
function(unitnames_file_notice name source what)
  file(READ "${UNITNAMES_LINKED_SOURCES_DIR}/${source}" text)
  file(WRITE "${notices}/${name}.txt"
    "${what}, linked into ${linked_into}.\n"
    "Its licence, the file ${source}:\n\n${text}")
endfunction()

# Writes the notices into the folder `notices`, each saying that the library
# is linked into `linked_into` (unitnames.exe, unitnames.wasm).
function(unitnames_library_notices notices linked_into)
  file(MAKE_DIRECTORY "${notices}")
  if(NOT UNITNAMES_LINKED_SOURCES_DIR)
    message(WARNING "UNITNAMES_LINKED_SOURCES_DIR is not set: no notices of StormLib, zlib and bzip2 in the package")
    return()
  endif()
  configure_file("${UNITNAMES_LINKED_SOURCES_DIR}/StormLib/LICENSE" "${notices}/StormLib.txt"
    COPYONLY)
  unitnames_comment_notice(LibTomCrypt StormLib/src/libtomcrypt/src/hashes/md5.c
    "LibTomCrypt 1.17, part of the StormLib source")
  unitnames_comment_notice(LibTomMath StormLib/src/libtommath/bncore.c
    "LibTomMath, part of the StormLib source")
  unitnames_comment_notice(LZMA-SDK StormLib/src/lzma/C/LzmaDec.c
    "The LZMA SDK 9.11 (its decoder), part of the StormLib source")
  unitnames_comment_notice(lookup3 StormLib/src/jenkins/lookup3.c
    "lookup3.c, a hash by Bob Jenkins, part of the StormLib source")
  unitnames_comment_notice(zlib zlib/zlib.h "zlib 1.2.13")
  unitnames_file_notice(bzip2 bzip2/LICENSE "bzip2/libbzip2 1.0.8")
endfunction()
