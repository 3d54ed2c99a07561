#!/usr/bin/env node
// npx unitnames: the program itself, as WebAssembly under Node. It runs in a
// process of its own (program-worker.js): a trap of the archive library
// ends there in the read guard's one line and status 1, as natively, and a
// read that overruns its time limit is ended from here, also one blocked in
// a system call, which no worker thread could be.
import { fork } from "node:child_process";
import { writeSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { guardWorker } from "./guard.mjs";

const child = fork(fileURLToPath(new URL("./program-worker.js", import.meta.url)), process.argv.slice(2), {
  stdio: "inherit",
  serialization: "advanced",
});
// A signal that ends this process ends the program's too, then this one by
// the same signal, as the native program ends. Sent to this process alone
// (kill PID, not a terminal's whole group), it would otherwise leave the
// program running on its own, waiting, say, for a named pipe's reader.
for (const name of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.once(name, () => {
    child.kill(name);
    process.kill(process.pid, name);
  });
}
// A map's run in a run of many (program-worker.js) ends when the run
// does: its descriptor 3 is a pipe whose other end that run holds, which
// closes however the run ends.
if (process.env.UNITNAMES_NPX_WATCH === "3") {
  const { Socket } = await import("node:net");
  const endWithRun = () => {
    child.kill("SIGKILL");
    process.exit(1);
  };
  try {
    const watch = new Socket({ fd: 3, readable: true, writable: false });
    watch.on("end", endWithRun);
    watch.on("close", endWithRun);
    watch.on("error", endWithRun);
    watch.resume();
  } catch {
    // No such pipe: nothing to watch.
  }
}
// The process's own end is the run's outcome.
const worker = {
  on(kind, handler) {
    if (kind !== "exit") return child.on(kind, handler);
    child.on("exit", (code, signal) => {
      if (signal) handler();
      else handler.call(null, code);
    });
  },
  terminate: () => child.kill("SIGKILL"),
};
const outcome = await guardWorker(worker, { exitIsDone: true });
if (outcome.line) writeSync(2, outcome.line);
process.exit(outcome.status);
