#!/usr/bin/env node
// npx unitnames: the program itself, as WebAssembly under Node. It runs in a
// worker thread (program-worker.js) so that a trap of the archive library, or
// a read that overruns its time limit, ends in the read guard's one line and
// status 1, as natively, and not in Node's stack trace or a hang.
import { writeSync } from "node:fs";
import { guardWorker, nodeWorker } from "./guard.mjs";

const worker = await nodeWorker(new URL("./program-worker.js", import.meta.url), {
  args: process.argv.slice(2),
});
const outcome = await guardWorker(worker);
if (outcome.line) writeSync(2, outcome.line);
process.exit(outcome.status);
