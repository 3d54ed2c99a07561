# Finds the StormLib MPQ archive library and provides StormLib::StormLib.
#
# A StormLib CMake config package is used when there is one: vcpkg's port
# installs one whose target is StormLib::storm (find_package(StormLib CONFIG)),
# and so does tools/build-stormlib (give its StormLib_DIR).
# Otherwise the header StormLib.h and the library "storm" are looked up
# directly, as Debian's libstorm-dev and Homebrew's stormlib install them.

find_package(StormLib CONFIG QUIET)
if(StormLib_FOUND AND TARGET StormLib::storm)
  if(NOT TARGET StormLib::StormLib)
    add_library(StormLib::StormLib INTERFACE IMPORTED)
    set_target_properties(StormLib::StormLib PROPERTIES
      INTERFACE_LINK_LIBRARIES StormLib::storm)
  endif()
else()
  find_path(StormLib_INCLUDE_DIR NAMES StormLib.h)
  find_library(StormLib_LIBRARY NAMES storm StormLib)
  mark_as_advanced(StormLib_INCLUDE_DIR StormLib_LIBRARY)

  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(StormLib
    REQUIRED_VARS StormLib_LIBRARY StormLib_INCLUDE_DIR)

  if(StormLib_FOUND AND NOT TARGET StormLib::StormLib)
    add_library(StormLib::StormLib UNKNOWN IMPORTED)
    set_target_properties(StormLib::StormLib PROPERTIES
      IMPORTED_LOCATION "${StormLib_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${StormLib_INCLUDE_DIR}")
  endif()
endif()

# With MSVC, StormLib.h asks the linker for a library named after the build
# flavour (StormLibRAS.lib and the like); CMake names the library itself.
if(MSVC AND TARGET StormLib::StormLib)
  set_property(TARGET StormLib::StormLib APPEND PROPERTY
    INTERFACE_COMPILE_DEFINITIONS STORMLIB_NO_AUTO_LINK)
endif()

# On Windows the program hands StormLib its paths as UTF-16: StormLib.h
# declares them as TCHAR, so UNICODE and _UNICODE are defined for every file
# that includes it, as they must be for the library's own build (without
# them both sides still link, and a char path is read as wchar_t).
# tools/build-windows builds it so.
if(WIN32 AND TARGET StormLib::StormLib)
  set_property(TARGET StormLib::StormLib APPEND PROPERTY
    INTERFACE_COMPILE_DEFINITIONS UNICODE _UNICODE)
endif()

# A static StormLib (tools/build-stormlib's, or one given by path) opens
# http:// paths through WinINet. mingw-w64 links it delay-loaded (see
# wininet-delayload.def); others as usual.
set(stormlib_static FALSE)
if(TARGET StormLib::storm)
  get_target_property(stormlib_type StormLib::storm TYPE)
  if(stormlib_type STREQUAL "STATIC_LIBRARY")
    set(stormlib_static TRUE)
  endif()
elseif(StormLib_LIBRARY)
  set(stormlib_static TRUE)
endif()
if(WIN32 AND stormlib_static AND TARGET StormLib::StormLib)
  if(MINGW)
    set(stormlib_wininet_def "${CMAKE_CURRENT_LIST_DIR}/wininet-delayload.def")
    set(stormlib_wininet "${CMAKE_BINARY_DIR}/libwininet-delayload.a")
    execute_process(
      COMMAND "${CMAKE_DLLTOOL}" --input-def "${stormlib_wininet_def}"
              --output-delaylib "${stormlib_wininet}" --dllname WININET.dll
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dlltool made no delay-load library of ${stormlib_wininet_def}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${stormlib_wininet_def}")
  else()
    set(stormlib_wininet wininet)
  endif()
  set_property(TARGET StormLib::StormLib APPEND PROPERTY
    INTERFACE_LINK_LIBRARIES "${stormlib_wininet}")
endif()
