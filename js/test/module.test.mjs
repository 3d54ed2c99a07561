// The module against the native program on the same maps, byte for byte.
// tools/wasm-tests runs it with node --test:
//
//   UNITNAMES_PACKAGE   the package folder (tools/build-wasm's BUILD_DIR/package)
//   UNITNAMES_PROGRAM   the native program of the same sources
//   UNITNAMES_FIXTURES  the maps, written by module_fixtures (tests/module_fixtures.cc)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";
import { folderFiles, newMapName, translationsOf as translatedRecords } from "./translated.mjs";

const packageDir = process.env.UNITNAMES_PACKAGE;
const program = process.env.UNITNAMES_PROGRAM;
const fixtures = process.env.UNITNAMES_FIXTURES;
assert.ok(packageDir && program && fixtures, "set UNITNAMES_PACKAGE, UNITNAMES_PROGRAM and UNITNAMES_FIXTURES");
const { applyTranslations, exportUnitNames, recordTable } = await import(pathToFileURL(join(packageDir, "index.mjs")).href);
const { afterDelay, longestDelay } = await import(pathToFileURL(join(packageDir, "guard.mjs")).href);

const forms = [
  { options: {}, args: [] },
  { options: { format: "json" }, args: ["--format=json"] },
  { options: { null: true }, args: ["-z"] },
  { options: { format: "json", null: true }, args: ["--format=json", "-z"] },
];

// The native program's outcome, run where the map lies on its name alone,
// so that its messages name the map as the module's do.
function native(path, args, environment = {}) {
  const run = spawnSync(program, ["-o", "-", ...args, "--", basename(path)], {
    cwd: dirname(path),
    maxBuffer: 1 << 30,
    env: { ...process.env, ...environment },
  });
  return { status: run.status, report: new Uint8Array(run.stdout), stderr: run.stderr.toString() };
}

// A map as the module takes it: a file's bytes, or a folder's files.
function mapInput(path) {
  if (!statSync(path).isDirectory()) return readFileSync(path);
  const folder = basename(path);
  return readdirSync(path).map((name) => ({ path: `${folder}/${name}`, data: readFileSync(join(path, name)) }));
}

function mapsIn(folder) {
  return readdirSync(join(fixtures, folder)).sort().map((name) => join(fixtures, folder, name));
}

// Runs `work` over `items`, `width` at a time.
async function inParallel(items, width, work) {
  let next = 0;
  const lanes = Array.from({ length: width }, async () => {
    while (next < items.length) await work(items[next++]);
  });
  await Promise.all(lanes);
}

// The records that a JSON report names, as the module gives them.
function expectedRecords(report, nullEnd) {
  const end = nullEnd ? "\0" : "\n";
  const text = new TextDecoder().decode(report);
  const bytes = (object, key) =>
    object[key] !== undefined
      ? new TextEncoder().encode(object[key])
      : Uint8Array.from(atob(object[`${key}_base64`]), (c) => c.charCodeAt(0));
  return text.split(end).slice(0, -1).map((line) => {
    const object = JSON.parse(line);
    const record = { id: bytes(object, "id"), field: bytes(object, "field"), text: bytes(object, "text") };
    if (object.id !== undefined) record.idString = object.id;
    if (object.text !== undefined) record.textString = object.text;
    if (object.trigstr !== undefined) record.trigstr = object.trigstr;
    if (object.missing) record.missing = true;
    return record;
  });
}

async function expectNativeOutcome(path) {
  const name = basename(path);
  for (const form of forms) {
    const expected = native(path, form.args);
    const result = await exportUnitNames(mapInput(path), { ...form.options, name });
    const where = `${name} ${form.args.join(" ")}`;
    assert.equal(result.status, expected.status, `${where}: ${result.message}`);
    assert.equal(result.message === "" ? "" : `${result.message}\n`, expected.stderr, where);
    assert.deepEqual(result.report, expected.report, where);
    if (form.options.format === "json") {
      assert.deepEqual(result.records, expectedRecords(expected.report, form.options.null), where);
      assert.equal(recordTable(result).count, result.records.length, where);
    }
  }
}

test("the end-to-end cases give the native program's outcome in every form", async () => {
  await inParallel(mapsIn("cases"), 4, expectNativeOutcome);
});

test("every archive kind gives the native program's outcome", async () => {
  await inParallel(mapsIn("kinds"), 4, expectNativeOutcome);
});

// Where glibc's malloc fills what it hands out with a byte of its own; the
// tcache would hand back small chunks untouched.
const perturbed = (byte) => ({ MALLOC_PERTURB_: String(byte), GLIBC_TUNABLES: "glibc.malloc.tcache_count=0" });

test("damaged archives give the native program's outcome", async (t) => {
  const unsettled = [];
  const differing = [];
  await inParallel(mapsIn("damaged"), 8, async (path) => {
    const name = basename(path);
    const expected = native(path, ["--format=json"], perturbed(0x55));
    const result = await exportUnitNames(readFileSync(path), { format: "json", name });
    // A native outcome that changes with the heap's contents is no reference:
    // the archive library read memory that it had not filled. The module's
    // StormLib hands out zeroed memory, and its outcome is one of the
    // program's.
    const other = native(path, ["--format=json"], perturbed(0xaa));
    if (other.stderr !== expected.stderr || !Buffer.from(other.report).equals(Buffer.from(expected.report))) {
      unsettled.push(name);
      assert.ok([0, 1, 2].includes(result.status), name);
      return;
    }
    const message = result.message === "" ? "" : `${result.message}\n`;
    if (result.status !== expected.status || message !== expected.stderr ||
        !Buffer.from(result.report).equals(Buffer.from(expected.report))) {
      // StormLib as WebAssembly is a 32-bit build that hands out zeroed
      // memory: where a damaged table sends it past the data it filled, it
      // can end otherwise. The outcome is still one of the program's.
      assert.ok([0, 1, 2].includes(result.status), name);
      assert.ok(result.status === 0 || result.message.startsWith(`unitnames: `), name);
      differing.push(name);
    }
  });
  if (unsettled.length) t.diagnostic(`native outcome depends on the heap: ${unsettled.join(", ")}`);
  if (differing.length) t.diagnostic(`stop elsewhere than natively: ${differing.join(", ")}`);
  // Nearly all damage ends alike.
  assert.ok(differing.length * 20 <= mapsIn("damaged").length, `${differing.length} differ`);
});

test("an abort of the archive library is the read guard's line, and the next call works", async () => {
  // Assertions of the library on damaged tables: the same natively.
  for (const name of ["v4_zlib-flip-5444.w3x", "v3_zlib-flip-28.w3x", "v2_bzip2-flip-21.w3x"]) {
    const path = join(fixtures, "kept", name);
    const expected = native(path, []);
    assert.match(expected.stderr, /the archive library aborted/);
    const result = await exportUnitNames(readFileSync(path), { name });
    assert.deepEqual([result.status, `${result.message}\n`, result.report.length], [1, expected.stderr, 0]);
  }
  const good = await exportUnitNames(readFileSync(join(fixtures, "cases", "report.w3x")));
  assert.equal(good.status, 0);
});

test("faults that are crashes natively end in an ordinary outcome", async () => {
  // WebAssembly memory has no protection within it: a stray access lands
  // in the instance's own memory. Whatever it reads, the outcome is one of
  // the program's, with one line at most.
  for (const path of mapsIn("kept")) {
    const result = await exportUnitNames(readFileSync(path), { name: basename(path) });
    assert.ok([0, 1, 2].includes(result.status), basename(path));
    assert.doesNotMatch(result.message, /\n/);
    if (result.status !== 0) assert.ok(result.message.startsWith(`unitnames: ${basename(path)}: `), result.message);
  }
});

test("a read that loops for ever ends at the time limit, and the next call works", async () => {
  const hang = readFileSync(join(fixtures, "hang.w3x"));
  const started = performance.now();
  const result = await exportUnitNames(hang, { timeLimit: 1, name: "hang.w3x" });
  assert.deepEqual([result.status, result.message, result.report.length, result.records.length], [
    1,
    "unitnames: hang.w3x: cannot read the archive: damaged archive (reading took longer than 1 seconds)",
    0,
    0,
  ]);
  assert.ok(performance.now() - started < 5000);
  const good = await exportUnitNames(readFileSync(join(fixtures, "cases", "report.w3x")));
  assert.equal(good.status, 0);
});

test("a time limit longer than a timer holds does not end the read early", async () => {
  const path = join(fixtures, "cases", "report.w3x");
  const expected = native(path, []).report;
  // 2,147,484 s is the first whole second past what one timer holds.
  for (const timeLimit of [2147484, 0x80000000, 0xffffffff]) {
    const result = await exportUnitNames(readFileSync(path), { timeLimit });
    assert.equal(result.status, 0, `${timeLimit}: ${result.message}`);
    assert.deepEqual(result.report, expected);
    // A read that never ends is still going when the caller gives up.
    const hang = readFileSync(join(fixtures, "hang.w3x"));
    await assert.rejects(exportUnitNames(hang, { timeLimit, signal: AbortSignal.timeout(300) }), {
      name: "TimeoutError",
    });
  }
});

test("a wait longer than a timer holds is made of steps that it holds", () => {
  // Timers that run when told to, and keep what they were asked.
  const asked = [];
  const timers = {
    setTimeout(callback, ms) {
      asked.push({ callback, ms, cleared: false });
      return asked.length - 1;
    },
    clearTimeout(id) {
      asked[id].cleared = true;
    },
  };
  for (const ms of [1000, longestDelay, longestDelay + 1, 0xffffffff * 1000]) {
    asked.length = 0;
    let fired = 0;
    afterDelay(ms, () => fired++, timers);
    let waited = 0;
    while (fired === 0) {
      const step = asked.at(-1);
      assert.ok(step.ms > 0 && step.ms <= longestDelay, `${ms}: a step of ${step.ms} ms`);
      waited += step.ms;
      step.callback();
    }
    assert.deepEqual([waited, fired, asked.length], [ms, 1, Math.ceil(ms / longestDelay)], `${ms}`);
  }
  // Cancelling between steps clears the step that is waiting.
  asked.length = 0;
  const cancel = afterDelay(3 * longestDelay, () => assert.fail("fired after cancel"), timers);
  asked[0].callback();
  cancel();
  assert.deepEqual(asked.map((step) => step.cleared), [false, true]);
});

test("an AbortSignal ends a call, even one without a time limit", async () => {
  const hang = readFileSync(join(fixtures, "hang.w3x"));
  const controller = new AbortController();
  setTimeout(() => controller.abort(), 300);
  await assert.rejects(exportUnitNames(hang, { timeLimit: null, signal: controller.signal }), {
    name: "AbortError",
  });
  await assert.rejects(exportUnitNames(hang, { signal: AbortSignal.abort() }), { name: "AbortError" });
});

test("every form of input gives the same report", async () => {
  const path = join(fixtures, "cases", "bytes.w3x");
  const bytes = readFileSync(path);
  const expected = native(path, []).report;
  const inputs = [
    bytes,
    new Uint8Array(bytes).buffer,
    new Blob([bytes]),
    new File([bytes], "bytes.w3x"),
    // A view into a larger buffer: only its own bytes are the map.
    new Uint8Array([1, 2, 3, ...bytes, 4, 5]).subarray(3, 3 + bytes.length),
  ];
  for (const input of inputs) {
    const result = await exportUnitNames(input, { name: "bytes.w3x" });
    assert.equal(result.status, 0, result.message);
    assert.deepEqual(result.report, expected);
  }
  // The user's bytes stay theirs.
  assert.equal(bytes.length, readFileSync(path).length);
  const file = await exportUnitNames(new File([new Uint8Array(3)], "named.w3x"));
  assert.equal(file.message, "unitnames: named.w3x: cannot open the archive: not an archive");
  // Loose files of a folder map form a folder of their own.
  const folder = join(fixtures, "cases", "folder.w3x");
  const loose = readdirSync(folder).map((name) => ({ path: name, data: readFileSync(join(folder, name)) }));
  const looseResult = await exportUnitNames(loose, { name: "folder.w3x" });
  assert.deepEqual(looseResult.report, native(folder, []).report);
});

test("only a wrong call throws", async () => {
  await assert.rejects(exportUnitNames(), TypeError);
  await assert.rejects(exportUnitNames(null), TypeError);
  await assert.rejects(exportUnitNames("map.w3x"), TypeError);
  await assert.rejects(exportUnitNames([]), TypeError);
  await assert.rejects(exportUnitNames(new Uint8Array(4), { format: "xml" }), TypeError);
  await assert.rejects(exportUnitNames(new Uint8Array(4), { timeLimit: 0 }), TypeError);
  await assert.rejects(exportUnitNames([{ path: "../x", data: new Uint8Array(1) }]), TypeError);
  // Folder lists that no folder can be: a file inside another file, a path twice.
  const file = (path) => ({ path, data: new Uint8Array(1) });
  for (const paths of [
    ["m/war3map.w3u", "m/war3map.w3u/x"],
    ["m/war3map.w3u/x", "m/war3map.w3u"],
    ["m/war3map.w3u", "m/war3map.wts", "m//war3map.w3u"],
    ["war3map.w3u", "war3map.w3u/x/y"],
  ]) {
    await assert.rejects(exportUnitNames(paths.map(file)), TypeError, paths.join(" "));
  }
  const unreadable = await exportUnitNames(new Uint8Array(0));
  assert.deepEqual([unreadable.status, unreadable.message], [1, "unitnames: map.w3x: cannot open the archive: not an archive"]);
});

test("a long name names the map in the messages, as a short one does", async () => {
  // Longer than the instance's stack, which must not hold it.
  const name = `${"n".repeat(10 << 20)}.w3x`;
  const unreadable = await exportUnitNames(new Uint8Array(3), { name });
  // The name as NAME, that a failure may print the message.
  assert.deepEqual([unreadable.status, unreadable.message.replace(name, "NAME")], [
    1,
    "unitnames: NAME: cannot open the archive: not an archive",
  ]);
  const path = join(fixtures, "cases", "report.w3x");
  const good = await exportUnitNames(readFileSync(path), { name });
  assert.deepEqual([good.status, good.report], [0, native(path, []).report]);
  // A folder's name is the map's too.
  const folder = join(fixtures, "cases", "folder.w3x");
  const files = readdirSync(folder).map((entry) => ({
    path: `${name}/${entry}`,
    data: readFileSync(join(folder, entry)),
  }));
  const fromFolder = await exportUnitNames(files);
  assert.deepEqual([fromFolder.status, fromFolder.report], [0, native(folder, []).report]);
});

// Translations of most records of the map at `path`, from its native export.
const translationsOf = (path) => translatedRecords(native(path, ["--format=json"]).report);

// Writes a new map as the module gives it (an archive's bytes, or a folder's
// files) into `dir`, and returns its path.
function writeMade(dir, name, made) {
  if (!Array.isArray(made)) {
    writeFileSync(join(dir, name), made);
    return join(dir, name);
  }
  for (const file of made) {
    mkdirSync(dirname(join(dir, file.path)), { recursive: true });
    writeFileSync(join(dir, file.path), file.data);
  }
  return join(dir, name);
}

// The module's applyTranslations() and the native --apply on the map at
// `path` with `translations` (named `translationsName` in both), each in a
// scratch folder: the same status and line, and new maps whose exports, and
// bytes, are the same.
async function expectNativeApply(path, translations, translationsName = "translations.jsonl", options = {}) {
  const name = basename(path);
  const scratch = mkdtempSync(join(tmpdir(), "unitnames-apply-"));
  try {
    cpSync(path, join(scratch, name), { recursive: true });
    writeFileSync(join(scratch, translationsName), translations);
    const run = spawnSync(program, [`--apply=${translationsName}`, "-o", newMapName(name), "--", name], { cwd: scratch });
    const input = typeof translations === "string" && translationsName !== "translations.jsonl"
      ? new File([translations], translationsName)
      : translations;
    const result = await applyTranslations(mapInput(path), input, { name, ...options });
    assert.equal(result.status, run.status, `${name}: ${result.message}`);
    assert.equal(result.message === "" ? "" : `${result.message}\n`, run.stderr.toString(), name);
    if (run.status !== 0) {
      assert.equal(result.map, null, name);
      return result;
    }
    const made = join(scratch, "module");
    mkdirSync(made);
    const nativeMap = join(scratch, newMapName(name));
    const moduleMap = writeMade(made, newMapName(name), result.map);
    for (const form of [[], ["--format=json"]]) {
      assert.deepEqual(native(moduleMap, form).report, native(nativeMap, form).report, `${name} ${form}`);
    }
    // The same program and archive library on the same bytes.
    if (Array.isArray(result.map)) assert.deepEqual(result.map, folderFiles(nativeMap), name);
    else assert.deepEqual(result.map, new Uint8Array(readFileSync(nativeMap)), name);
    return result;
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

test("applyTranslations makes the native program's new map, of every archive kind and a folder map", async () => {
  const maps = [...mapsIn("kinds"), join(fixtures, "cases", "bytes.w3x"), join(fixtures, "cases", "folder.w3x")];
  await inParallel(maps, 4, async (path) => {
    const result = await expectNativeApply(path, translationsOf(path));
    assert.equal(result.status, 0, `${basename(path)}: ${result.message}`);
  });
});

test("applyTranslations refuses as the native program does, with its line, and gives no map", async () => {
  const path = join(fixtures, "cases", "report.w3x");
  const record = '{"id":"aaaaA001","field":"unam","text":"Captain\\r","trigstr":12';
  const refused = {
    // The map's text changed since the export.
    stale: `${record.replace("Captain", "Captian")},"translation":"Capitaine"}\n`,
    malformed: `${record},"translation":"Capitaine"}\n{"id":\n`,
    "no zero byte": `${record},"translation":"Capi\\u0000taine"}\n`,
    "no line that ends the block": `${record},"translation":"Capitaine\\n}"}\n`,
  };
  for (const [what, translations] of Object.entries(refused)) {
    for (const translationsName of ["translations.jsonl", "names.jsonl"]) {
      const result = await expectNativeApply(path, translations, translationsName);
      assert.equal(result.status, 1, `${what}: ${result.message}`);
      assert.match(result.message, new RegExp(`^unitnames: ${translationsName.replace(".", "\\.")}:\\d+: `), what);
    }
  }
  const unreadable = await expectNativeApply(join(fixtures, "cases", "not-an-archive.w3x"), "");
  assert.equal(unreadable.status, 1);
});

test("applyTranslations takes the translations in every form, and each gives the same new map", async () => {
  const path = join(fixtures, "cases", "report.w3x");
  const translations = translationsOf(path);
  const expected = await applyTranslations(readFileSync(path), translations);
  assert.equal(expected.status, 0, expected.message);
  const bytes = new TextEncoder().encode(translations);
  for (const input of [bytes, bytes.slice().buffer, new Blob([bytes]), new File([bytes], "names.jsonl")]) {
    const result = await applyTranslations(readFileSync(path), input);
    assert.deepEqual([result.status, result.message, result.map], [0, "", expected.map]);
  }
  // A translations file named as the map or the new map is named otherwise.
  for (const name of ["map.w3x", "map-translated.w3x"]) {
    const stale = await applyTranslations(readFileSync(path), new File(['{"id":"x","field":"unam","text":"y","translation":"z"}\n'], name));
    assert.match(stale.message, /^unitnames: translations\.jsonl:1: /, name);
  }
  for (const wrong of [[], [readFileSync(path)], [readFileSync(path), 7], [readFileSync(path), "", { timeLimit: 0 }]]) {
    await assert.rejects(applyTranslations(...wrong), TypeError);
  }
});

test("applyTranslations ends at the time limit, or when its signal aborts", async () => {
  const hang = readFileSync(join(fixtures, "hang.w3x"));
  const result = await applyTranslations(hang, "", { timeLimit: 1, name: "hang.w3x" });
  assert.deepEqual([result.status, result.message, result.map], [
    1,
    "unitnames: hang.w3x: cannot read the archive: damaged archive (reading took longer than 1 seconds)",
    null,
  ]);
  await assert.rejects(applyTranslations(hang, "", { timeLimit: null, signal: AbortSignal.timeout(300) }), {
    name: "TimeoutError",
  });
});
