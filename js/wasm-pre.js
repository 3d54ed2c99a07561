// Put before emscripten's loader (--pre-js). Under Node that loader would
// fetch() the .wasm by its file path, which Node refuses ("Failed to parse
// URL"), so the bytes are read here, from beside this file.
if (typeof process === "object" && process.versions && process.versions.node &&
    !Module["wasmBinary"] && !Module["instantiateWasm"]) {
  Module["wasmBinary"] = require("fs").readFileSync(require("path").join(__dirname, "unitnames.wasm"));
}

// Node's own files (NODERAWFS): emscripten 3.1.6 drops O_NONBLOCK when it
// opens a file through Node, so a named pipe among a folder map's entries,
// which the program opens with it in order to refuse it, would block the
// open until a writer came.
Module["preRun"] = [].concat(Module["preRun"] || [], () => {
  if (typeof NODEFS !== "object" || typeof NODEFS.flagsForNode !== "function") return;
  const flagsForNode = NODEFS.flagsForNode;
  const nonBlocking = 0x800;  // musl's O_NONBLOCK
  NODEFS.flagsForNode = (flags) =>
    flagsForNode(flags) | (flags & nonBlocking ? require("fs").constants.O_NONBLOCK : 0);
});

// Node's own files (NODERAWFS), opened as the native program opens them.
// emscripten 3.1.6 cuts each name on the path to 255 UTF-16 units before
// it opens it, so that a name too long for the system opened the file of
// its first 255; and it writes every file at a position (pwrite), which a
// pipe, a socket or a terminal refuses. Here the path goes to Node whole,
// and those are written and read where Node's descriptor stands, as
// write() and read() do; the rest is 3.1.6's open.
//
// It also answers fstat() by the path a file was opened by, and knows no
// path for the standard descriptors: a link flipped after the open, or
// standard output appended to the map, would go unseen. Under Node's own
// files every open file and standard descriptor is therefore named by
// Node's descriptor folder, which leads to what is open. Windows has none.
Module["onRuntimeInitialized"] = ((next) => function () {
  if (typeof NODERAWFS === "object") {
    const fs = require("fs");
    const folder =
      process.platform === "win32" ? null : process.platform === "linux" ? "/proc/self/fd/" : "/dev/fd/";
    const directoryOnly = 0x10000;  // musl's O_DIRECTORY
    const nodeCall = (call) => {
      try {
        return call();
      } catch (error) {
        throw error.code ? new FS.ErrnoError(ERRNO_CODES[error.code]) : error;
      }
    };
    FS.open = function (path, flags, mode, suggestFD) {
      if (typeof flags == "string") flags = VFS.modeStringToFlags(flags);
      const nfd = nodeCall(() => fs.openSync(path, NODEFS.flagsForNode(flags), mode));
      const st = nodeCall(() => fs.fstatSync(nfd));
      if (flags & directoryOnly && !st.isDirectory()) {
        fs.closeSync(nfd);
        throw new FS.ErrnoError(ERRNO_CODES.ENOTDIR);
      }
      const fd = suggestFD != null ? suggestFD : FS.nextfd(nfd);
      const node = { id: st.ino, mode: st.mode, node_ops: NODERAWFS, path };
      const seekable = !(st.isFIFO() || st.isSocket() || st.isCharacterDevice());
      const stream = { fd, nfd, position: 0, path: folder ? folder + nfd : path, flags, node, seekable };
      FS.streams[fd] = stream;
      return stream;
    };
    if (folder) for (let fd = 0; fd <= 2; fd++) if (FS.streams[fd]) FS.streams[fd].path = folder + fd;
  }
  if (next) next.apply(this, arguments);
})(Module["onRuntimeInitialized"]);
