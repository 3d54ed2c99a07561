// The worker's half of the read guard (the host's half is guard.mjs), for
// the program's worker thread under Node and the API's Worker in a browser
// or under Node. A script of its own, loaded with require() or importScripts().
//
// An instance of the program cannot survive its own trap, nor end a loop that
// does not end, so it runs in a Worker that the host ends. The program tells
// the host when it begins to read the map, with its time limit and the lines
// for a crash, an abort and an overrun, and when it is done reading
// (app's read_guard_emscripten.cc); what the archive library writes to
// stderr in between is dropped, as the native read guard drops it.
(function (root) {
  "use strict";

  // The emscripten settings that connect an instance to the host: `post`
  // sends a message to it.
  function guardSettings(post) {
    const state = { quiet: false };
    return {
      state,
      settings: {
        readBegins(seconds, lines) {
          state.quiet = true;
          // An unsigned limit of 2^31 s or more arrives as a negative number.
          post({ kind: "readBegins", seconds: seconds >>> 0, lines });
        },
        readEnds() {
          state.quiet = false;
          post({ kind: "readEnds" });
        },
        // exit() ends main's run, not the thread: the status is callMain's.
        quit(status, toThrow) {
          throw toThrow;
        },
        // emscripten's own notes ("Aborted(...)"); the host says what happened.
        printErr() {},
        print() {},
      },
    };
  }

  // Runs main with `args`: {status}, or {fault} for a trap ("crashed") or an
  // abort ("aborted") of the instance, which is then unusable.
  function runMain(instance, args) {
    return runGuarded(() => instance.callMain(args));
  }

  // Runs `call`, which returns the program's exit status, as runMain() does.
  function runGuarded(call) {
    try {
      return { status: call() };
    } catch (error) {
      const RuntimeError = typeof WebAssembly === "object" ? WebAssembly.RuntimeError : undefined;
      if (RuntimeError && error instanceof RuntimeError) {
        return { fault: /^Aborted\(/.test(error.message) ? "aborted" : "crashed" };
      }
      // A stack that ran out is a crash as well.
      if (error instanceof RangeError) return { fault: "crashed" };
      throw error;
    }
  }

  // With a WebAssembly.Module compiled once by the host, instances start
  // without compiling it again.
  function instantiateFrom(module) {
    return (imports, receiveInstance) => {
      WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance));
      return {};
    };
  }

  const api = { guardSettings, runMain, runGuarded, instantiateFrom };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.unitnamesWorkerGuard = api;
})(this);
