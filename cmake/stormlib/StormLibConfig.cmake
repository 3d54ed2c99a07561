# StormLib with the zlib and bzip2 it was built against, as static
# libraries (cmake/stormlib/CMakeLists.txt): StormLib::storm links
# StormLib::bz2 and StormLib::z.
include("${CMAKE_CURRENT_LIST_DIR}/StormLibTargets.cmake")
