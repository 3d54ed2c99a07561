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

// emscripten 3.1.6 answers fstat() by the path a file was opened by, and
// knows no path for the standard descriptors: a link flipped after the
// open, or standard output appended to the map, would go unseen. Under
// Node's own files every open file and standard descriptor is therefore
// named by Node's descriptor folder, which leads to what is open. Windows
// has none.
Module["onRuntimeInitialized"] = ((next) => function () {
  if (typeof NODERAWFS === "object" && process.platform !== "win32") {
    const folder = process.platform === "linux" ? "/proc/self/fd/" : "/dev/fd/";
    const open = FS.open;
    FS.open = function () {
      const stream = open.apply(this, arguments);
      if (typeof stream.nfd === "number") stream.path = folder + stream.nfd;
      return stream;
    };
    for (let fd = 0; fd <= 2; fd++) if (FS.streams[fd]) FS.streams[fd].path = folder + fd;
  }
  if (next) next.apply(this, arguments);
})(Module["onRuntimeInitialized"]);
