// unitnames as a module: the unit names of a map, read by the program itself
// compiled to WebAssembly, in a browser or under Node. See index.d.ts.
import { browserWorker, guardWorker, nodeWorker } from "./guard.mjs";

const underNode = typeof process === "object" && Boolean(process.versions?.node) &&
  typeof window === "undefined";

const callWorkerUrl = new URL("./call-worker.js", import.meta.url);
const wasmUrl = new URL("./unitnames.wasm", import.meta.url);

// The code is compiled once, and each call's Worker instantiates it afresh.
let compiled = null;
function compiledModule() {
  if (!compiled) {
    compiled = underNode
      ? import("node:fs/promises").then((fs) => fs.readFile(wasmUrl)).then((bytes) => WebAssembly.compile(bytes))
      : WebAssembly.compileStreaming(fetch(wasmUrl));
    compiled.catch(() => {
      compiled = null;
    });
  }
  return compiled;
}

const ID_IS_UTF8 = 1;
const TEXT_IS_UTF8 = 2;
const HAS_TRIGSTR = 4;
const MISSING = 8;

// The records of a call, packed as the Worker sent them, read one by one.
export class RecordTable {
  constructor(packed) {
    this.count = packed.count;
    this.bytes = packed.bytes;
    this.ends = packed.ends;
    this.trigstrs = packed.trigstr;
    this.flags = packed.flags;
  }

  #part(index, part) {
    const from = index === 0 && part === 0 ? 0 : this.ends[index * 3 + part - 1];
    return this.bytes.subarray(from, this.ends[index * 3 + part]);
  }

  id(index) {
    return this.#part(index, 0);
  }
  field(index) {
    return this.#part(index, 1);
  }
  text(index) {
    return this.#part(index, 2);
  }
  idIsUtf8(index) {
    return (this.flags[index] & ID_IS_UTF8) !== 0;
  }
  textIsUtf8(index) {
    return (this.flags[index] & TEXT_IS_UTF8) !== 0;
  }
  // The string number of a text that was a reference, else undefined.
  trigstr(index) {
    return this.flags[index] & HAS_TRIGSTR ? this.trigstrs[index] : undefined;
  }
  missing(index) {
    return (this.flags[index] & MISSING) !== 0;
  }

  // Record `index` as exportUnitNames() gives it in `records`.
  record(index) {
    const decoder = new TextDecoder();
    const record = { id: this.id(index), field: this.field(index), text: this.text(index) };
    if (this.idIsUtf8(index)) record.idString = decoder.decode(record.id);
    if (this.textIsUtf8(index)) record.textString = decoder.decode(record.text);
    const number = this.trigstr(index);
    if (number !== undefined) record.trigstr = number;
    if (this.missing(index)) record.missing = true;
    return record;
  }
}

const recordTables = new WeakMap();

// The records of a result of exportUnitNames(), packed: for many records,
// cheaper than its `records`.
export function recordTable(result) {
  return recordTables.get(result);
}

function outcomeOf(status, message, report, table) {
  const result = { status, message, report };
  let records = null;
  Object.defineProperty(result, "records", {
    enumerable: true,
    get() {
      if (!records) {
        records = new Array(table.count);
        for (let i = 0; i < table.count; i++) records[i] = table.record(i);
      }
      return records;
    },
  });
  recordTables.set(result, table);
  return result;
}

function isBlob(value) {
  return typeof Blob === "function" && value instanceof Blob;
}

async function bytesOf(data, what) {
  if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  if (isBlob(data)) return new Uint8Array(await data.arrayBuffer());
  throw new TypeError(`exportUnitNames: ${what} is no Uint8Array, ArrayBuffer, Blob or File`);
}

// A name that stands for itself in the in-memory folder: no folder part, not
// "." or "..", not empty.
function plainName(name, otherwise) {
  if (typeof name !== "string" || name === "" || name === "." || name === ".." || name.includes("/") ||
      name.includes("\0")) {
    return otherwise;
  }
  return name;
}

// The map as files of the in-memory folder, and the path to give the program.
async function mapFiles(map, name) {
  if (Array.isArray(map)) {
    if (map.length === 0) throw new TypeError("exportUnitNames: the folder map holds no file");
    const entries = map.map((entry, index) => {
      const path = entry?.path ?? entry?.webkitRelativePath ?? entry?.name;
      if (typeof path !== "string" || path === "") {
        throw new TypeError(`exportUnitNames: file ${index} of the folder has no path`);
      }
      const parts = path.split("/").filter((part) => part !== "" && part !== ".");
      if (parts.length === 0 || parts.includes("..")) {
        throw new TypeError(`exportUnitNames: file ${index} of the folder has the path ${path}`);
      }
      return { parts, data: entry.data ?? entry };
    });
    // Paths under one folder name that folder; loose files go into one named
    // after the call.
    const top = entries[0].parts[0];
    const sharedTop = entries.every((entry) => entry.parts.length > 1 && entry.parts[0] === top);
    const folder = sharedTop ? top : plainName(name, "map.w3x");
    const files = [];
    for (const [index, entry] of entries.entries()) {
      const path = (sharedTop ? entry.parts : [folder, ...entry.parts]).join("/");
      files.push({ path, bytes: await bytesOf(entry.data, `file ${index} of the folder`) });
    }
    return { files, map: folder };
  }
  if (map === undefined || map === null) throw new TypeError("exportUnitNames: no map given");
  const fileName = plainName(name, plainName(map?.name, "map.w3x"));
  return { files: [{ path: fileName, bytes: await bytesOf(map, "the map") }], map: fileName };
}

// The options, checked: a wrong one is a misuse and throws.
function callOptions(options) {
  const { format = "text", null: nullEnd = false, timeLimit, signal, name } = options ?? {};
  if (format !== "text" && format !== "json") {
    throw new TypeError(`exportUnitNames: format is "text" or "json", not ${JSON.stringify(format)}`);
  }
  if (typeof nullEnd !== "boolean") throw new TypeError("exportUnitNames: null is true or false");
  if (timeLimit !== undefined && timeLimit !== null &&
      !(Number.isInteger(timeLimit) && timeLimit > 0 && timeLimit <= 0xffffffff)) {
    throw new TypeError("exportUnitNames: timeLimit is a whole number of seconds above 0, or null");
  }
  if (signal !== undefined && !(typeof AbortSignal === "function" && signal instanceof AbortSignal)) {
    throw new TypeError("exportUnitNames: signal is an AbortSignal");
  }
  if (name !== undefined && typeof name !== "string") throw new TypeError("exportUnitNames: name is a string");
  return { format, nullEnd, timeLimit, signal, name };
}

const emptyTable = new RecordTable({
  count: 0,
  bytes: new Uint8Array(0),
  ends: new Uint32Array(0),
  trigstr: new Int32Array(0),
  flags: new Uint8Array(0),
});

export async function exportUnitNames(map, options) {
  const { format, nullEnd, timeLimit, signal, name } = callOptions(options);
  const { files, map: mapArgument } = await mapFiles(map, name);
  signal?.throwIfAborted();
  const request = {
    module: await compiledModule(),
    files,
    map: mapArgument,
    format,
    nullEnd,
    // undefined: the program's own limit; 0: none.
    readTimeLimitSeconds: timeLimit === null ? 0 : timeLimit,
  };
  const transfer = files.map((file) => file.bytes.buffer);
  const worker = underNode
    ? await nodeWorker(callWorkerUrl, request, transfer)
    : browserWorker(callWorkerUrl, request, transfer);
  const outcome = await guardWorker(worker, { signal });
  if (outcome.line) {
    const line = new TextDecoder().decode(outcome.line).replace(/\n$/, "");
    return outcomeOf(1, line, new Uint8Array(0), emptyTable);
  }
  return outcomeOf(outcome.status, outcome.message, outcome.report, new RecordTable(outcome.records));
}
