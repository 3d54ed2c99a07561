# The hardening flags of every build that is handed out: the program's own
# targets (CMakeLists.txt) and the libraries that a build compiles for it,
# StormLib, zlib and bzip2 (cmake/stormlib/). Sanitizer and fuzz builds go
# without them.
#
# unitnames_hardening_flags(LANG COMPILE LINK_NEEDED LINK_PROGRAM) sets, in
# the caller's scope:
#   COMPILE       the compiler flags for LANG's sources;
#   LINK_NEEDED   what every link of objects so compiled needs: with
#                 mingw-w64 the stack protector and FORTIFY come from libssp,
#                 which the driver links only when it sees the flag;
#   LINK_PROGRAM  what an executable adds: full RELRO and immediate binding
#                 on ELF, ASLR (high entropy) and DEP on Windows.
#
# A flag that LANG's compiler rejects is left out. debhelper's flags
# (hardening=+all) hold neither stack-clash protection nor -fcf-protection,
# so those are set here. _FORTIFY_SOURCE needs optimisation, so a Debug
# build goes without it.

include_guard(GLOBAL)
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)

function(unitnames_hardening_flags lang compile_var link_needed_var link_program_var)
  set(compile)
  set(candidates -fstack-protector-strong -fcf-protection)
  # WebAssembly keeps return addresses and the call stack out of the memory
  # that code can write, so there is nothing for a canary to guard, and
  # emscripten's C library has none (__stack_chk_guard).
  if(EMSCRIPTEN)
    set(candidates)
  endif()
  # Windows probes every stack frame larger than a page itself (__chkstk),
  # and mingw-w64's GCC 12 fails on some functions with the flag (internal
  # compiler error in i386_pe_seh_unwind_emit).
  if(NOT MINGW AND NOT EMSCRIPTEN)
    list(APPEND candidates -fstack-clash-protection)
  endif()
  foreach(flag IN LISTS candidates)
    string(MAKE_C_IDENTIFIER "UNITNAMES_${lang}_ACCEPTS${flag}" accepted)
    if(lang STREQUAL "C")
      check_c_compiler_flag("${flag}" ${accepted})
    else()
      check_cxx_compiler_flag("${flag}" ${accepted})
    endif()
    if(${accepted})
      list(APPEND compile "${flag}")
    endif()
  endforeach()
  # Undefined first: a level given in CPPFLAGS (dpkg-buildflags) would
  # otherwise be redefined. Level 3: the program's reads and copies go into
  # buffers sized at run time, which level 2 never checks. A C library or
  # compiler that knows no level 3 takes it as 2 (glibc before 2.34 or GCC
  # before 12, mingw-w64).
  list(APPEND compile "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
    "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>")

  set(link_needed)
  set(link_program)
  if(MINGW)
    if("-fstack-protector-strong" IN_LIST compile)
      list(APPEND link_needed -fstack-protector-strong)
    endif()
    list(APPEND link_program -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  elseif(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    list(APPEND link_program -Wl,-z,relro -Wl,-z,now)
  endif()

  set(${compile_var} "${compile}" PARENT_SCOPE)
  set(${link_needed_var} "${link_needed}" PARENT_SCOPE)
  set(${link_program_var} "${link_program}" PARENT_SCOPE)
endfunction()
