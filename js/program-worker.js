// The process of `npx unitnames` that runs the program (program.mjs starts
// it): the program over Node's own files, with the command line given. It
// tells its parent when the read begins and ends, so that the parent can
// end it when the read overruns its time limit, even when it is blocked in
// a system call; a trap or abort of the instance ends it here, in the read
// guard's line and status 1.
"use strict";
const { writeSync } = require("node:fs");
const { guardSettings, runMain } = require("./worker-guard.js");
const createUnitnamesProgram = require("./unitnames.js");

const brokenPipe = 64;  // EPIPE as emscripten numbers it
const brokenPipeStatus = 128 + 13;  // SIGPIPE
const windows = process.platform === "win32";

(async () => {
  let lines = null;
  const guard = guardSettings((message) => {
    if (message.kind === "readBegins") lines = message.lines;
    process.send(message.kind === "readBegins" ? { ...message, lines: { timedOut: message.lines.timedOut } } : message);
  });
  const instance = await createUnitnamesProgram({ ...guard.settings, thisProgram: "unitnames" });
  // What the archive library writes to stderr while it reads is dropped.
  // A write to a pipe whose reader is gone ends the native program by
  // SIGPIPE; Node ignores SIGPIPE, and the write fails with EPIPE instead.
  // The program ends there all the same, silently, with the status that a
  // shell gives an end by SIGPIPE. Windows has no SIGPIPE: its program
  // says "broken pipe".
  const FS = instance.FS;
  const write = FS.write;
  FS.write = function (stream, buffer, offset, length) {
    if (guard.state.quiet && stream.fd === 2) return length;
    try {
      return write.apply(this, arguments);
    } catch (error) {
      if (error instanceof FS.ErrnoError && error.errno === brokenPipe && !windows) process.exit(brokenPipeStatus);
      throw error;
    }
  };
  const ran = runMain(instance, process.argv.slice(2));
  if (ran.fault) {
    writeSync(2, lines ? lines[ran.fault] : `unitnames: the WebAssembly instance ${ran.fault}\n`);
    process.exit(1);
  }
  process.exit(ran.status);
})();
