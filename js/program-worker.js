// The process of `npx unitnames` that runs the program (program.mjs starts
// it): the program over Node's own files, with the command line given. It
// tells its parent when the read begins and ends, so that the parent can
// end it when the read overruns its time limit, even when it is blocked in
// a system call; a trap or abort of the instance ends it here, in the read
// guard's line and status 1.
"use strict";
const { fstatSync, writeSync } = require("node:fs");
const { constants } = require("node:os");
const { join } = require("node:path");
const { guardSettings, runGuarded, runMain } = require("./worker-guard.js");
const createUnitnamesProgram = require("./unitnames.js");

const brokenPipe = 64;  // EPIPE as emscripten numbers it
const brokenPipeStatus = 128 + 13;  // SIGPIPE
const windows = process.platform === "win32";
// Set by mapsOfMany() for the map's run: where its standard output, a
// file, is written from; and its arguments' bytes, where one is no UTF-8
// (a path of a list), in base64 with a zero byte after each.
const outputAtVariable = "UNITNAMES_NPX_OUTPUT_AT";
const argumentsVariable = "UNITNAMES_NPX_ARGUMENTS";

// The maps of a run of many (app/worker/map_processes_emscripten.cc), each
// read by `npx unitnames` started again for it, as a run of one map in
// processes and an instance of its own, with its own read guard: a trap,
// an abort or an overrun of the time limit there fails that map alone. A
// thread of this process starts and watches them (mapRunsThread), so that
// several run at once while the program waits, blocked, for one to end.
function mapsOfMany() {
  const { MessageChannel, Worker, receiveMessageOnPort } = require("node:worker_threads");
  let port = null;
  let ends = null;  // how many messages the thread has sent
  const files = new Map();  // a running map's standard output where it is a file
  const running = new Set();
  // The thread's next message, waited for.
  const next = () => {
    for (;;) {
      const seen = Atomics.load(ends, 0);
      const got = receiveMessageOnPort(port);
      if (got) return got.message;
      Atomics.wait(ends, 0, seen);
    }
  };
  return {
    // Starts map `number`: its arguments (as strings, and as their bytes,
    // each ended by a zero byte), its "NAME=value" and its standard output
    // (an FS stream, or none).
    start(number, args, bytes, variable, output) {
      const env = { ...process.env };
      delete env[outputAtVariable];
      delete env[argumentsVariable];
      // Node's command line is strings: bytes that are no UTF-8 go beside it.
      if (!Buffer.from(args.map((arg) => arg + "\0").join("")).equals(Buffer.from(bytes))) {
        env[argumentsVariable] = Buffer.from(bytes).toString("base64");
      }
      const equals = variable.indexOf("=");
      if (equals > 0) {
        const name = variable.slice(0, equals);
        if (equals + 1 < variable.length) env[name] = variable.slice(equals + 1);
        else delete env[name];
      }
      // emscripten writes a file where its stream says (pwrite), not where
      // the descriptor stands: the map's run writes from this stream's
      // position, and this one goes on after its bytes, at the file's end (a
      // report is emptied when it is opened, and written at its end only;
      // no two maps' runs write into one file).
      if (output && output.seekable) {
        env[outputAtVariable] = String(output.position);
        files.set(number, output);
      }
      // Its descriptor 3 is a pipe held by this process: its run ends when
      // this process ends, however it ends (on Windows, the console's Ctrl-C
      // ends every process of the console).
      const stdio = ["ignore", output ? output.nfd : "ignore", "pipe"];
      if (!windows) {
        env.UNITNAMES_NPX_WATCH = "3";
        stdio.push("pipe");
      }
      if (!port) {
        const channel = new MessageChannel();
        port = channel.port1;
        ends = new Int32Array(new SharedArrayBuffer(4));
        const workerData = { port: channel.port2, ends };
        new Worker(`(${mapRunsThread})()`, { eval: true, workerData, transferList: [channel.port2] }).unref();
      }
      const command = [process.execPath, ...process.execArgv, join(__dirname, "program.mjs"), ...args];
      port.postMessage({ number, command, env, stdio });
      running.add(number);
    },
    // Waits until a map's run ends: {number, code, errors}, its exit code or
    // 256 + the signal that ended it, and its stderr; or {number,
    // startError}, the error's code, where it could not start.
    wait() {
      const ended = next();
      running.delete(ended.number);
      const output = files.get(ended.number);
      files.delete(ended.number);
      if (output) output.position = Math.max(output.position, fstatSync(output.nfd).size);
      if (ended.startError) return ended;
      const code = ended.signal
        ? 256 + (constants.signals[ended.signal] || constants.signals.SIGKILL)
        : // Its report's reader is gone: it ended as SIGPIPE ends the native program.
          ended.code === brokenPipeStatus && !windows
          ? 256 + 13
          : ended.code;
      return { number: ended.number, code, errors: ended.errors };
    },
    // Ends every map's run by `signal` (its name) and waits for each.
    end(signal) {
      if (!port) return;
      port.postMessage({ end: signal });
      while (running.size > 0) running.delete(next().number);
    },
  };
}

// The thread that starts and watches the maps' runs: each request of its
// port starts one, and its end, with its stderr, goes back on the port.
function mapRunsThread() {
  const { workerData } = require("node:worker_threads");
  const { spawn } = require("node:child_process");
  const { port, ends } = workerData;
  const children = new Map();
  const tell = (message) => {
    port.postMessage(message);
    Atomics.add(ends, 0, 1);
    Atomics.notify(ends, 0);
  };
  port.on("message", (request) => {
    if (request.end) {
      for (const child of children.values()) child.kill(request.end === "SIGPIPE" ? "SIGTERM" : request.end);
      return;
    }
    const { number } = request;
    const errors = [];
    let told = false;
    const end = (message) => {
      if (told) return;
      told = true;
      children.delete(number);
      tell({ number, ...message, errors: Buffer.concat(errors) });
    };
    const child = spawn(request.command[0], request.command.slice(1), { env: request.env, stdio: request.stdio });
    children.set(number, child);
    child.on("error", (error) => {
      if (child.pid === undefined) end({ startError: error.code });
    });
    if (child.stderr) child.stderr.on("data", (chunk) => errors.push(chunk));
    child.on("close", (code, signal) => end({ code, signal }));
  });
}

// main() with its arguments as their bytes: callMain() takes strings, in
// which a path that is no UTF-8 cannot be.
function callMainWithBytes(instance, args) {
  const onStack = (bytes) => {
    const at = instance.stackAlloc(bytes.length + 1);
    instance.HEAPU8.set(bytes, at);
    instance.HEAPU8[at + bytes.length] = 0;
    return at;
  };
  const all = [Buffer.from("unitnames"), ...args];
  const argv = instance.stackAlloc((all.length + 1) * 4);
  all.forEach((bytes, i) => {
    instance.HEAPU32[(argv >>> 2) + i] = onStack(bytes);
  });
  instance.HEAPU32[(argv >>> 2) + all.length] = 0;
  try {
    return instance._main(all.length, argv);
  } catch (error) {
    // exit() ends main's run by throwing its status (guardSettings' quit).
    if (error && error.name === "ExitStatus") return error.status;
    throw error;
  }
}

// The arguments of `packed`, each ended by a zero byte.
function argumentsOf(packed) {
  const args = [];
  for (let start = 0, end; (end = packed.indexOf(0, start)) >= 0; start = end + 1) args.push(packed.subarray(start, end));
  return args;
}

(async () => {
  let lines = null;
  const guard = guardSettings((message) => {
    if (message.kind === "readBegins") lines = message.lines;
    process.send(message.kind === "readBegins" ? { ...message, lines: { timedOut: message.lines.timedOut } } : message);
  });
  const instance = await createUnitnamesProgram({
    ...guard.settings,
    thisProgram: "unitnames",
    mapsOfMany: mapsOfMany(),
  });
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
  // A map's run of many writes its records into a file from where its
  // parent's stream stands.
  const outputAt = process.env[outputAtVariable];
  if (outputAt !== undefined && FS.streams[1]) {
    FS.streams[1].seekable = true;
    FS.streams[1].position = Number(outputAt);
  }
  const bytes = process.env[argumentsVariable];
  const ran =
    bytes !== undefined
      ? runGuarded(() => callMainWithBytes(instance, argumentsOf(Buffer.from(bytes, "base64"))))
      : runMain(instance, process.argv.slice(2));
  if (ran.fault) {
    writeSync(2, lines ? lines[ran.fault] : `unitnames: the WebAssembly instance ${ran.fault}\n`);
    process.exit(1);
  }
  process.exit(ran.status);
})();
