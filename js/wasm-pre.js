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
  // The program's environment is Node's, as a native program's is its own
  // (emscripten would give it one of its own making): UNITNAMES_MAP_OF_MANY
  // for a map's run of many, TMPDIR for the files where records wait.
  if (typeof NODERAWFS === "object" && typeof ENV === "object") Object.assign(ENV, process.env);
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
    // A system error from Node is the program's errno by its name: Node's
    // code, but for the few that it leaves unnamed ("UNKNOWN", with the
    // system's number), named here by Linux's numbers. For an error outside
    // the program's table of words the native program shows the system's
    // own number, which systemErrorNumber() gives for emscripten's
    // (app/platform/system_error.cc).
    const linux = process.platform === "linux";
    const linuxNames = {
      15: "ENOTBLK", 44: "ECHRNG", 45: "EL2NSYNC", 46: "EL3HLT", 47: "EL3RST", 48: "ELNRNG", 49: "EUNATCH",
      50: "ENOCSI", 51: "EL2HLT", 52: "EBADE", 53: "EBADR", 54: "EXFULL", 55: "ENOANO", 56: "EBADRQC",
      57: "EBADSLT", 59: "EBFONT", 64: "ENONET", 65: "ENOPKG", 66: "EREMOTE", 68: "EADV", 69: "ESRMNT",
      70: "ECOMM", 73: "EDOTDOT", 76: "ENOTUNIQ", 77: "EBADFD", 78: "EREMCHG", 79: "ELIBACC", 80: "ELIBBAD",
      81: "ELIBSCN", 82: "ELIBMAX", 83: "ELIBEXEC", 86: "ESTRPIPE", 87: "EUSERS", 94: "ESOCKTNOSUPPORT",
      96: "EPFNOSUPPORT", 108: "ESHUTDOWN", 109: "ETOOMANYREFS", 112: "EHOSTDOWN", 123: "ENOMEDIUM",
      130: "EOWNERDEAD", 131: "ENOTRECOVERABLE",
    };
    const systemNumbers = process.platform === "win32" ? {} : Object.assign({}, require("os").constants.errno);
    if (linux) for (const number in linuxNames) systemNumbers[linuxNames[number]] = Number(number);
    const nameOf = (error) => (error.code in ERRNO_CODES || !linux ? error.code : linuxNames[-error.errno]);
    Module["systemErrorNumber"] = (code) => {
      for (const name in ERRNO_CODES) {
        if (ERRNO_CODES[name] === code && systemNumbers[name] !== undefined) return systemNumbers[name];
      }
      return code;
    };
    const fromNode = (call) =>
      function () {
        try {
          return call.apply(this, arguments);
        } catch (error) {
          throw error.code ? new FS.ErrnoError(ERRNO_CODES[nameOf(error)]) : error;
        }
      };
    for (const key in NODERAWFS) FS[key] = fromNode(NODERAWFS[key]);
    // emscripten's dup() opens the file again by its path: with the names
    // below, a new open of the descriptor folder's entry, at position 0, and
    // truncated where the descriptor was opened so (standard output). Here
    // a dup is the same open file, as the system's: one Node descriptor and
    // one position, closed with the last of its copies.
    const dupOf = (stream, fd) => {
      if (!stream.shared) {
        stream.shared = { copies: 1, position: stream.position };
        sharePosition(stream);
      }
      stream.shared.copies++;
      const copy = { fd, nfd: stream.nfd, path: stream.path, flags: stream.flags, node: stream.node };
      Object.assign(copy, { seekable: stream.seekable, tty: stream.tty, shared: stream.shared });
      sharePosition(copy);
      FS.streams[fd] = copy;
      return copy;
    };
    const sharePosition = (stream) => {
      const shared = stream.shared;
      Object.defineProperty(stream, "position", {
        get: () => shared.position,
        set: (position) => {
          shared.position = position;
        },
        enumerable: true,
        configurable: true,
      });
    };
    const close = FS.close;
    FS.close = function (stream) {
      if (stream.shared && --stream.shared.copies > 0) return FS.closeStream(stream.fd);
      return close.apply(this, arguments);
    };
    FS.open = fromNode(function (path, flags, mode, suggestFD) {
      if (typeof flags == "string") flags = VFS.modeStringToFlags(flags);
      const open = folder && typeof path === "string" && path.startsWith(folder) ? FS.streams.find((stream) => stream && stream.path === path) : null;
      if (open) return dupOf(open, suggestFD != null ? suggestFD : FS.nextfd(open.nfd));
      const nfd = fs.openSync(path, NODEFS.flagsForNode(flags), mode);
      const st = fs.fstatSync(nfd);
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
    });
    if (folder) for (let fd = 0; fd <= 2; fd++) if (FS.streams[fd]) FS.streams[fd].path = folder + fd;
    // emscripten takes every standard descriptor for a terminal: isatty()
    // says what Node's is (a run of many draws its progress line on one).
    for (let fd = 0; fd <= 2; fd++) if (FS.streams[fd]) FS.streams[fd].tty = require("tty").isatty(fd);
  }
  if (next) next.apply(this, arguments);
})(Module["onRuntimeInitialized"]);
