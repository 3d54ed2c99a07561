// The host's half of the read guard (the worker's is worker-guard.js): runs
// one instance of the program in a Worker of its own and ends that Worker
// when the instance traps, aborts, overruns the time limit of its read, or
// when the caller aborts.

// Resolves to the worker's "done" message ({status, ...}), or to
// {status: 1, line} when the read failed as the native read guard would say
// in `line` (bytes). Rejects with the signal's reason when `signal` aborts.
//
// `worker` has on(kind, handler) for "message", "error" and "exit", and
// terminate(): nodeWorker() and browserWorker() below make one.
// With `exitIsDone`, the worker is a process whose exit status is the
// outcome, and exit() hands it over: exit(status), or exit() for one that a
// signal ended.
export function guardWorker(worker, { signal, exitIsDone = false } = {}) {
  return new Promise((resolve, reject) => {
    let lines = null;
    let cancelTimer = () => {};
    let settled = false;
    const finish = (settle, value) => {
      if (settled) return;
      settled = true;
      cancelTimer();
      if (signal) signal.removeEventListener("abort", onAbort);
      worker.terminate();
      settle(value);
    };
    const fail = (fault, why) => {
      const line = lines ? lines[fault] : new TextEncoder().encode(`unitnames: ${why}\n`);
      finish(resolve, { status: 1, line, fault });
    };
    const onAbort = () => finish(reject, signal.reason);
    if (signal) {
      if (signal.aborted) return onAbort();
      signal.addEventListener("abort", onAbort);
    }
    worker.on("message", (message) => {
      switch (message.kind) {
        case "readBegins": {
          // The program's limit, or the one the host gave it; 0: none.
          lines = message.lines;
          if (message.seconds) cancelTimer = afterDelay(message.seconds * 1000, () => fail("timedOut"));
          break;
        }
        case "readEnds":
          cancelTimer();
          break;
        case "done":
          if (message.fault) fail(message.fault, `the WebAssembly instance ${message.fault}`);
          else finish(resolve, message);
          break;
      }
    });
    worker.on("error", (error) => finish(reject, error));
    worker.on("exit", (status) => {
      if (exitIsDone && status !== undefined) finish(resolve, { status });
      else fail("crashed", "the WebAssembly worker ended");
    });
  });
}

// The longest delay that setTimeout keeps, 2^31 - 1 ms (24.8 days): a longer
// one overflows and fires at once.
export const longestDelay = 0x7fffffff;

// Calls `then` after `ms` milliseconds, waited for in steps of at most
// longestDelay; returns what cancels it. `timers` has setTimeout and
// clearTimeout.
export function afterDelay(ms, then, timers = globalThis) {
  let timer;
  const wait = (left) => {
    const step = Math.min(left, longestDelay);
    timer = timers.setTimeout(() => (left > step ? wait(left - step) : then()), step);
  };
  wait(ms);
  return () => timers.clearTimeout(timer);
}

// A worker_threads Worker, as guardWorker() takes it.
export async function nodeWorker(url, workerData, transferList = []) {
  const { Worker } = await import("node:worker_threads");
  const worker = new Worker(url, { workerData, transferList, stdout: true, stderr: true });
  return {
    on: (kind, handler) => worker.on(kind, handler),
    terminate: () => void worker.terminate(),
  };
}

// A browser Worker, as guardWorker() takes it; `data` is its first message.
export function browserWorker(url, data, transfer) {
  const worker = new Worker(url);
  const handlers = { message: [], error: [], exit: [] };
  worker.onmessage = (event) => handlers.message.forEach((handler) => handler(event.data));
  worker.onerror = (event) => {
    event.preventDefault();
    handlers.error.forEach((handler) => handler(new Error(event.message)));
  };
  worker.postMessage(data, transfer);
  return {
    on: (kind, handler) => handlers[kind].push(handler),
    terminate: () => worker.terminate(),
  };
}
