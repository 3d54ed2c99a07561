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
