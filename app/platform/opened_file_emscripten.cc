// Under WebAssembly, the path that leads back to an opened file is the one
// that emscripten keeps for its stream. Under Node's own files (npx
// unitnames) that is the descriptor folder's entry of Node's real
// descriptor, on Linux /proc/self/fd/N, on other POSIX systems /dev/fd/N
// (js/wasm-pre.js names the streams so); on Windows, which has none, the
// path it was opened by. In memory (a browser, the module) it is the file's
// own path, in a file system that nothing outside the Worker can change.
// opened_file_posix.cc still checks that it leads to the file opened.

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

// The JavaScript below is no C++: clang-format would split its operators.
// clang-format off
EM_JS(char*, unitnames_host_path_to_descriptor, (int fd), {
  const stream = FS.getStream(fd);
  const path = stream ? stream.path : "";
  const size = lengthBytesUTF8(path) + 1;
  const bytes = _malloc(size);
  stringToUTF8(path, bytes, size);
  return bytes;
});
// clang-format on

namespace unitnames {

std::string hostPathToDescriptor(int fd) {
  const std::unique_ptr<char, decltype(&std::free)> path(unitnames_host_path_to_descriptor(fd),
                                                         &std::free);
  return path ? std::string(path.get()) : std::string();
}

}  // namespace unitnames
