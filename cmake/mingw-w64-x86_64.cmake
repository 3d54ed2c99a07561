# CMake toolchain file: a cross build for 64-bit Windows with Debian's
# mingw-w64 (g++-mingw-w64-x86-64), as tools/build-windows makes it.
#
# The -posix compilers: with the default win32 thread model, GCC 12's
# libstdc++ has no std::thread and no std::mutex.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(UNITNAMES_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${UNITNAMES_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UNITNAMES_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${UNITNAMES_MINGW_TRIPLE}-windres)

# Headers and libraries for Windows only from the mingw-w64 tree; programs
# (groff, gzip) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${UNITNAMES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
