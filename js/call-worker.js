// The Worker of one exportUnitNames() or applyTranslations() call
// (index.mjs), in a browser or under Node: runs the export or the apply once,
// through the module's entry (app/module_entry_emscripten.cc), over an
// in-memory file system that holds the map, and sends back the report,
// exactly as the program wrote it in the form asked for, and the records
// packed, each in one transferred buffer; or the new map's bytes, the
// archive's or each of the new folder's files.
(function () {
  "use strict";
  const underNode = typeof importScripts !== "function";
  let guard, createUnitnames, post, onRequest;
  if (underNode) {
    const threads = require("node:worker_threads");
    guard = require("./worker-guard.js");
    createUnitnames = require("./unitnames-core.js");
    post = (message, transfer) => threads.parentPort.postMessage(message, transfer);
    onRequest = (handle) => handle(threads.workerData);
  } else {
    importScripts("worker-guard.js", "unitnames-core.js");
    guard = self.unitnamesWorkerGuard;
    createUnitnames = self.createUnitnames;
    post = (message, transfer) => self.postMessage(message, transfer);
    onRequest = (handle) => {
      self.onmessage = (event) => {
        self.onmessage = null;
        handle(event.data);
      };
    };
  }

  const reportPath = "/unitnames-report";
  const mapFolder = "/map";

  onRequest(async (request) => {
    const { state, settings } = guard.guardSettings(post);
    const messages = [];
    settings.printErr = (line) => {
      if (!state.quiet) messages.push(line);
    };
    settings.thisProgram = "unitnames";
    if (request.module) settings.instantiateWasm = guard.instantiateFrom(request.module);
    if (request.readTimeLimitSeconds !== undefined) {
      settings.readTimeLimitSeconds = request.readTimeLimitSeconds;
    }
    const instance = await createUnitnames(settings);
    const FS = instance.FS;
    const report = reportDevice(FS, reportPath);
    FS.mkdir(mapFolder);
    for (const file of request.files) writeFile(FS, `${mapFolder}/${file.path}`, file.bytes);
    FS.chdir(mapFolder);

    // The paths go onto the heap: ccall would copy them onto the stack.
    const onHeap = (room, path) => {
      const bytes = new TextEncoder().encode(path);
      const at = instance.ccall(room, "number", ["number"], [bytes.length]) >>> 0;
      instance.HEAPU8.set(bytes, at);
    };
    onHeap("unitnames_map_path", request.map);
    if (request.apply) return apply();
    const ran = guard.runGuarded(() =>
      instance.ccall("unitnames_export", "number", ["string", "number", "number"], [
        reportPath,
        request.format === "json" ? 1 : 0,
        request.nullEnd ? 1 : 0,
      ]));
    if (ran.fault) return post({ kind: "done", fault: ran.fault });
    const at = instance.ccall("unitnames_records", "number", [], []) >>> 0;
    const size = instance.ccall("unitnames_records_size", "number", [], []) >>> 0;
    const records = instance.HEAPU8.slice(at, at + size);
    const bytes = report.bytes();
    post({ kind: "done", status: ran.status, message: messages.join("\n"), report: bytes, records }, [
      bytes.buffer,
      records.buffer,
    ]);

    // The program's --apply, with the translations and the new map beside
    // the map; the new map, once made, goes back whole.
    function apply() {
      onHeap("unitnames_translations_path", request.apply.translations);
      onHeap("unitnames_new_map_path", request.apply.newMap);
      const ran = guard.runGuarded(() => instance.ccall("unitnames_apply", "number", [], []));
      if (ran.fault) return post({ kind: "done", fault: ran.fault });
      const newMap = ran.status === 0 ? madeMap(FS, request.apply.newMap) : null;
      const transfer = newMap === null ? [] : Array.isArray(newMap) ? newMap.map((file) => file.data.buffer) : [newMap.buffer];
      post({ kind: "done", status: ran.status, message: messages.join("\n"), newMap }, transfer);
    }
  });

  // The new map at `path`: an archive's bytes, or a folder's files, each
  // {path, data} with its path from the folder's name on.
  function madeMap(FS, path) {
    if (!FS.isDir(FS.stat(path).mode)) return FS.readFile(path);
    const files = [];
    const walk = (folder) => {
      for (const name of FS.readdir(folder).sort()) {
        if (name === "." || name === "..") continue;
        const inside = `${folder}/${name}`;
        if (FS.isDir(FS.lstat(inside).mode)) walk(inside);
        else files.push({ path: inside, data: FS.readFile(inside) });
      }
    };
    walk(path);
    return files;
  }

  // The report's file: a device that keeps what the program writes, in a
  // buffer that doubles as it fills.
  function reportDevice(FS, path) {
    let buffer = new Uint8Array(1 << 16);
    let used = 0;
    const device = FS.makedev(64, 0);
    FS.registerDevice(device, {
      write(stream, data, offset, length) {
        if (used + length > buffer.length) {
          const larger = new Uint8Array(Math.max(buffer.length * 2, used + length));
          larger.set(buffer.subarray(0, used));
          buffer = larger;
        }
        buffer.set(data.subarray(offset, offset + length), used);
        used += length;
        return length;
      },
    });
    FS.mkdev(path, device);
    return { bytes: () => buffer.slice(0, used) };
  }

  // Writes `bytes` at `path`, making its folders; the file keeps the bytes
  // without a copy.
  function writeFile(FS, path, bytes) {
    const parts = path.split("/");
    for (let i = 2; i < parts.length; i++) {
      const folder = parts.slice(0, i).join("/");
      if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
    }
    const stream = FS.open(path, "w");
    FS.write(stream, bytes, 0, bytes.length, 0, true);
    FS.close(stream);
  }
})();
