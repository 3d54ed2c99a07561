// The worker thread of `npx unitnames` (program.mjs): runs the program over
// Node's own files, with the command line of the process.
"use strict";
const { parentPort, workerData } = require("node:worker_threads");
const { guardSettings, runMain } = require("./worker-guard.js");
const createUnitnamesProgram = require("./unitnames.js");

(async () => {
  const post = (message) => parentPort.postMessage(message);
  const guard = guardSettings(post);
  const instance = await createUnitnamesProgram({ ...guard.settings, thisProgram: "unitnames" });
  // What the archive library writes to stderr while it reads is dropped.
  const FS = instance.FS;
  const write = FS.write;
  FS.write = function (stream, buffer, offset, length) {
    if (guard.state.quiet && stream.fd === 2) return length;
    return write.apply(this, arguments);
  };
  post({ kind: "done", ...runMain(instance, workerData.args) });
})();
