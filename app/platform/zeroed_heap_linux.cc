// Every malloc of the program hands out zeroed memory, the calls inside the
// shared StormLib included. On a damaged archive StormLib copies out bytes
// of its sector buffers that it never filled (its STORM_ALLOC is malloc), and
// a report must hold only what the map says, the same on every run. The
// builds that compile StormLib patch STORM_ALLOC instead
// (cmake/stormlib/patches/); Debian's libstorm is taken as it is.
//
// This file is linked into the executable itself: the dynamic linker looks
// a symbol up there first, so this malloc takes the calls of every shared
// library, which -Wl,--wrap=malloc would not reach. Nothing in the
// environment undoes it: glibc's calloc zeroes whatever MALLOC_PERTURB_ or
// the tunables say, and a preloaded allocator comes after the executable,
// giving at most the calloc below. The memory is calloc's, so free, realloc
// and malloc_usable_size take it as they are. calloc takes large blocks
// fresh from the system, whose pages are zeroed when first touched, so a
// buffer of a size that lies costs only what is used.
//
// The sanitized build keeps its sanitizer's allocator, which interposes
// malloc itself; there the allocator is told to fill with zeros instead
// (__asan_default_options in worker/worker_linux.cc).

#include <cstdlib>

// glibc's calloc takes its memory without calling malloc, so the two make
// no loop; other C libraries' calloc may call malloc.
#ifndef __GLIBC__
#error "zeroed_heap_linux.cc takes glibc's calloc"
#endif

#ifndef UNITNAMES_SANITIZED  // set by the sanitized build
extern "C" void* malloc(size_t size) noexcept { return std::calloc(1, size); }
#endif
