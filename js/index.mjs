// unitnames as a module: the unit names of a map, read by the program itself
// compiled to WebAssembly, in a browser or under Node, and a new map with
// their translations, made by the program's own --apply. See index.d.mts.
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

const IS_REFERENCE = 1;
const MISSING = 2;

// The records of a call, packed as the module's entry wrote them
// (app/module_entry_emscripten.cc), read one by one.
export class RecordTable {
  #bytes;
  #parts;
  #flags;
  #numbers;

  constructor(packed) {
    const view = new DataView(packed.buffer, packed.byteOffset, packed.byteLength);
    // Each record's identity and text: where each begins and how long it is.
    const parts = [];
    const flags = [];
    const numbers = [];
    for (let at = 0; at < packed.length; ) {
      const idSize = view.getUint32(at, true);
      const textAt = at + 4 + idSize + 4;
      const textSize = view.getUint32(textAt, true);
      parts.push(at + 4, idSize, textAt + 4, textSize);
      flags.push(packed[textAt + 4 + textSize]);
      numbers.push(view.getInt32(textAt + 5 + textSize, true));
      at = textAt + 9 + textSize;
    }
    this.#bytes = packed;
    this.#parts = Uint32Array.from(parts);
    this.#flags = Uint8Array.from(flags);
    this.#numbers = Int32Array.from(numbers);
    this.count = flags.length;
  }

  id(index) {
    const at = this.#parts[index * 4];
    return this.#bytes.subarray(at, at + this.#parts[index * 4 + 1]);
  }
  field(index) {
    const at = this.#parts[index * 4] + this.#parts[index * 4 + 1];
    return this.#bytes.subarray(at, at + 4);
  }
  text(index) {
    const at = this.#parts[index * 4 + 2];
    return this.#bytes.subarray(at, at + this.#parts[index * 4 + 3]);
  }
  // The string number of a text that was a reference, else undefined.
  trigstr(index) {
    return this.#flags[index] & IS_REFERENCE ? this.#numbers[index] : undefined;
  }
  missing(index) {
    return (this.#flags[index] & MISSING) !== 0;
  }

  // Record `index` as exportUnitNames() gives it in `records`.
  record(index) {
    const record = { id: this.id(index), field: this.field(index), text: this.text(index) };
    const idString = utf8(record.id);
    if (idString !== undefined) record.idString = idString;
    const textString = utf8(record.text);
    if (textString !== undefined) record.textString = textString;
    const number = this.trigstr(index);
    if (number !== undefined) record.trigstr = number;
    if (this.missing(index)) record.missing = true;
    return record;
  }
}

const strictUtf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

// The bytes as a string where they are valid UTF-8, else undefined.
function utf8(bytes) {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return undefined;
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

// A copy of the bytes of `data`, for the call `call`, whose TypeError names it.
async function bytesOf(data, what, call) {
  if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  if (isBlob(data)) return new Uint8Array(await data.arrayBuffer());
  throw new TypeError(`${call}: ${what} is no Uint8Array, ArrayBuffer, Blob or File`);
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

// The paths of a folder map are those of a folder: none given twice, none
// inside another file, which no folder can hold and the in-memory one refuses.
function folderPathsAgree(entries, call) {
  const files = new Map();
  for (const [index, entry] of entries.entries()) {
    const path = entry.parts.join("/");
    if (files.has(path)) {
      const first = files.get(path);
      throw new TypeError(`${call}: files ${first} and ${index} of the folder have the same path ${path}`);
    }
    files.set(path, index);
  }
  for (const [index, entry] of entries.entries()) {
    for (let end = 1; end < entry.parts.length; end++) {
      const outer = files.get(entry.parts.slice(0, end).join("/"));
      if (outer !== undefined) {
        const within = entries[outer].path;
        throw new TypeError(`${call}: file ${index} of the folder, ${entry.path}, lies in file ${outer}, ${within}`);
      }
    }
  }
}

// The map as files of the in-memory folder, and the path to give the program;
// `call` names the call in a TypeError.
async function mapFiles(map, name, call) {
  if (Array.isArray(map)) {
    if (map.length === 0) throw new TypeError(`${call}: the folder map holds no file`);
    const entries = map.map((entry, index) => {
      const path = entry?.path ?? entry?.webkitRelativePath ?? entry?.name;
      if (typeof path !== "string" || path === "") {
        throw new TypeError(`${call}: file ${index} of the folder has no path`);
      }
      const parts = path.split("/").filter((part) => part !== "" && part !== ".");
      if (parts.length === 0 || parts.includes("..")) {
        throw new TypeError(`${call}: file ${index} of the folder has the path ${path}`);
      }
      return { path, parts, data: entry.data ?? entry };
    });
    folderPathsAgree(entries, call);
    // Paths under one folder name that folder; loose files go into one named
    // after the call.
    const top = entries[0].parts[0];
    const sharedTop = entries.every((entry) => entry.parts.length > 1 && entry.parts[0] === top);
    const folder = sharedTop ? top : plainName(name, "map.w3x");
    const files = [];
    for (const [index, entry] of entries.entries()) {
      const path = (sharedTop ? entry.parts : [folder, ...entry.parts]).join("/");
      files.push({ path, bytes: await bytesOf(entry.data, `file ${index} of the folder`, call) });
    }
    return { files, map: folder };
  }
  if (map === undefined || map === null) throw new TypeError(`${call}: no map given`);
  const fileName = plainName(name, plainName(map?.name, "map.w3x"));
  return { files: [{ path: fileName, bytes: await bytesOf(map, "the map", call) }], map: fileName };
}

// The options that both calls take, checked: a wrong one is a misuse and
// throws, a TypeError that names `call`.
function sharedOptions(options, call) {
  const { timeLimit, signal, name } = options ?? {};
  if (timeLimit !== undefined && timeLimit !== null &&
      !(Number.isInteger(timeLimit) && timeLimit > 0 && timeLimit <= 0xffffffff)) {
    throw new TypeError(`${call}: timeLimit is a whole number of seconds above 0, or null`);
  }
  if (signal !== undefined && !(typeof AbortSignal === "function" && signal instanceof AbortSignal)) {
    throw new TypeError(`${call}: signal is an AbortSignal`);
  }
  if (name !== undefined && typeof name !== "string") throw new TypeError(`${call}: name is a string`);
  return { timeLimit, signal, name };
}

// The options of an export, checked.
function exportOptions(options) {
  const { format = "text", null: nullEnd = false } = options ?? {};
  if (format !== "text" && format !== "json") {
    throw new TypeError(`exportUnitNames: format is "text" or "json", not ${JSON.stringify(format)}`);
  }
  if (typeof nullEnd !== "boolean") throw new TypeError("exportUnitNames: null is true or false");
  return { format, nullEnd, ...sharedOptions(options, "exportUnitNames") };
}

// Runs `request` in a Worker of its own, on a fresh instance of the module,
// and resolves to its outcome, guarded as guardWorker() says.
async function runInWorker(request, files, signal) {
  signal?.throwIfAborted();
  const transfer = files.map((file) => file.bytes.buffer);
  const sent = { ...request, module: await compiledModule(), files };
  const worker = underNode ? await nodeWorker(callWorkerUrl, sent, transfer) : browserWorker(callWorkerUrl, sent, transfer);
  return guardWorker(worker, { signal });
}

// undefined: the program's own limit; 0: none.
const hostTimeLimit = (timeLimit) => (timeLimit === null ? 0 : timeLimit);

// The read guard's line of a Worker that it ended, without its line feed.
const guardLine = (line) => new TextDecoder().decode(line).replace(/\n$/, "");

const emptyTable = new RecordTable(new Uint8Array(0));

export async function exportUnitNames(map, options) {
  const { format, nullEnd, timeLimit, signal, name } = exportOptions(options);
  const { files, map: mapArgument } = await mapFiles(map, name, "exportUnitNames");
  const request = { map: mapArgument, format, nullEnd, readTimeLimitSeconds: hostTimeLimit(timeLimit) };
  const outcome = await runInWorker(request, files, signal);
  if (outcome.line) return outcomeOf(1, guardLine(outcome.line), new Uint8Array(0), emptyTable);
  return outcomeOf(outcome.status, outcome.message, outcome.report, new RecordTable(outcome.records));
}

// The translations' bytes: JSON Lines as a string are written in UTF-8.
async function translationBytes(translations) {
  if (typeof translations === "string") return new TextEncoder().encode(translations);
  if (!(translations instanceof ArrayBuffer || ArrayBuffer.isView(translations) || isBlob(translations))) {
    throw new TypeError("applyTranslations: the translations are no string, Uint8Array, ArrayBuffer, Blob or File");
  }
  return bytesOf(translations, "the translations", "applyTranslations");
}

// The new map's name: the map's, with "-translated" before its extension.
function newMapName(mapName) {
  const dot = mapName.lastIndexOf(".");
  return dot > 0 ? `${mapName.slice(0, dot)}-translated${mapName.slice(dot)}` : `${mapName}-translated`;
}

export async function applyTranslations(map, translations, options) {
  const { timeLimit, signal, name } = sharedOptions(options, "applyTranslations");
  const { files, map: mapArgument } = await mapFiles(map, name, "applyTranslations");
  const bytes = await translationBytes(translations);
  const newMap = newMapName(mapArgument);
  // The translations under their File's name, unless the map or the new map
  // has it.
  const translationsName = [plainName(translations?.name, ""), "translations.jsonl", "translations-1.jsonl"].find(
    (candidate) => candidate !== "" && candidate !== mapArgument && candidate !== newMap);
  files.push({ path: translationsName, bytes });
  const request = {
    map: mapArgument,
    apply: { translations: translationsName, newMap },
    readTimeLimitSeconds: hostTimeLimit(timeLimit),
  };
  const outcome = await runInWorker(request, files, signal);
  if (outcome.line) return { status: 1, message: guardLine(outcome.line), map: null };
  return { status: outcome.status, message: outcome.message, map: outcome.newMap ?? null };
}
