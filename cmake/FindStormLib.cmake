# Finds the StormLib MPQ archive library and provides StormLib::StormLib.
#
# A StormLib CMake config package (as vcpkg installs one) is used when there
# is one; otherwise the header StormLib.h and the library "storm" are looked
# up directly, as Debian's libstorm-dev installs them.

find_package(StormLib CONFIG QUIET)
if(StormLib_FOUND)
  if(NOT TARGET StormLib::StormLib)
    foreach(candidate StormLib::storm StormLib::StormLib_static storm)
      if(TARGET ${candidate})
        add_library(StormLib::StormLib INTERFACE IMPORTED)
        target_link_libraries(StormLib::StormLib INTERFACE ${candidate})
        break()
      endif()
    endforeach()
  endif()
  if(TARGET StormLib::StormLib)
    return()
  endif()
endif()

find_path(StormLib_INCLUDE_DIR NAMES StormLib.h)
find_library(StormLib_LIBRARY NAMES storm StormLib)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(StormLib
  REQUIRED_VARS StormLib_LIBRARY StormLib_INCLUDE_DIR)

if(StormLib_FOUND AND NOT TARGET StormLib::StormLib)
  add_library(StormLib::StormLib UNKNOWN IMPORTED)
  set_target_properties(StormLib::StormLib PROPERTIES
    IMPORTED_LOCATION "${StormLib_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${StormLib_INCLUDE_DIR}")
endif()
mark_as_advanced(StormLib_INCLUDE_DIR StormLib_LIBRARY)
