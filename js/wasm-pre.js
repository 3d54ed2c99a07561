// Put before emscripten's loader (--pre-js). Under Node that loader would
// fetch() the .wasm by its file path, which Node refuses ("Failed to parse
// URL"), so the bytes are read here, from beside this file.
if (typeof process === "object" && process.versions && process.versions.node &&
    !Module["wasmBinary"] && !Module["instantiateWasm"]) {
  Module["wasmBinary"] = require("fs").readFileSync(require("path").join(__dirname, "unitnames.wasm"));
}
