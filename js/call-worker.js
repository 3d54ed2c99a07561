// The Worker of one exportUnitNames() call (index.mjs), in a browser or
// under Node: runs the program once over an in-memory file system that holds
// the map, with the report in the record form of --format=json -z, and sends
// back the report in the form asked for and the records, packed.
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
    FS.mkdir(mapFolder);
    for (const file of request.files) writeFile(FS, `${mapFolder}/${file.path}`, file.bytes);
    FS.chdir(mapFolder);

    const ran = guard.runMain(instance, ["-o", reportPath, "--format=json", "-z", "--", request.map]);
    if (ran.fault) return post({ kind: "done", fault: ran.fault });
    let json = new Uint8Array(0);
    if (FS.analyzePath(reportPath).exists) json = FS.readFile(reportPath);
    const records = packRecords(json);
    const report = request.format === "json" ? jsonReport(json, request.nullEnd) : textReport(records, request.nullEnd);
    post(
      { kind: "done", status: ran.status, message: messages.join("\n"), report, records },
      [report.buffer, records.bytes.buffer, records.ends.buffer, records.trigstr.buffer, records.flags.buffer],
    );
  });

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

  // Flags of a packed record.
  const ID_IS_UTF8 = 1;
  const TEXT_IS_UTF8 = 2;
  const HAS_TRIGSTR = 4;
  const MISSING = 8;

  // The records of a --format=json -z report, packed into few buffers that
  // move to the caller without a copy: the bytes of each record's id, field
  // and text one after the other in `bytes`, where each ends in `ends`
  // (three per record), its string number in `trigstr` and its flags above.
  // The JSON members name bytes that are not UTF-8 "<key>_base64".
  function packRecords(json) {
    const text = new TextDecoder().decode(json);
    const objects = text.length === 0 ? [] : JSON.parse(`[${text.slice(0, -1).replaceAll("\0", ",")}]`);
    const count = objects.length;
    // No member takes more bytes than its JSON form.
    const bytes = new Uint8Array(json.length);
    const ends = new Uint32Array(count * 3);
    const trigstr = new Int32Array(count);
    const flags = new Uint8Array(count);
    const encoder = new TextEncoder();
    let at = 0;
    const put = (object, key) => {
      const string = object[key];
      if (string !== undefined) {
        at += encoder.encodeInto(string, bytes.subarray(at)).written;
        return true;
      }
      const binary = atob(object[`${key}_base64`]);
      for (let i = 0; i < binary.length; i++) bytes[at++] = binary.charCodeAt(i);
      return false;
    };
    for (let i = 0; i < count; i++) {
      const object = objects[i];
      let flag = put(object, "id") ? ID_IS_UTF8 : 0;
      ends[i * 3] = at;
      put(object, "field");
      ends[i * 3 + 1] = at;
      if (put(object, "text")) flag |= TEXT_IS_UTF8;
      ends[i * 3 + 2] = at;
      if (object.trigstr !== undefined) {
        flag |= HAS_TRIGSTR;
        trigstr[i] = object.trigstr;
      }
      if (object.missing === true) flag |= MISSING;
      flags[i] = flag;
    }
    return { count, bytes: bytes.slice(0, at), ends, trigstr, flags };
  }

  // The text form of the same records: "<id>": <field>=<text>, each ended
  // by a line feed or, for -z, a zero byte.
  function textReport(records, nullEnd) {
    const { count, bytes, ends } = records;
    const out = new Uint8Array(bytes.length + count * 6);
    const end = nullEnd ? 0 : 0x0a;
    let at = 0;
    let from = 0;
    for (let i = 0; i < count; i++) {
      const idEnd = ends[i * 3];
      const fieldEnd = ends[i * 3 + 1];
      const textEnd = ends[i * 3 + 2];
      out[at++] = 0x22; // "
      out.set(bytes.subarray(from, idEnd), at);
      at += idEnd - from;
      out[at++] = 0x22;
      out[at++] = 0x3a; // :
      out[at++] = 0x20;
      out.set(bytes.subarray(idEnd, fieldEnd), at);
      at += fieldEnd - idEnd;
      out[at++] = 0x3d; // =
      out.set(bytes.subarray(fieldEnd, textEnd), at);
      at += textEnd - fieldEnd;
      out[at++] = end;
      from = textEnd;
    }
    return out;
  }

  // A JSON record holds no byte below 0x20, so its zero byte is only its end.
  function jsonReport(json, nullEnd) {
    const out = json.slice();
    if (!nullEnd) {
      for (let i = out.indexOf(0); i >= 0; i = out.indexOf(0, i + 1)) out[i] = 0x0a;
    }
    return out;
  }
})();
