// The package's own tests, `npm test` in its folder: the module on small
// maps that tiny-map.mjs writes, whose records are known from what they
// hold. tools/wasm-tests also compares the module with the native program
// (module.test.mjs) and the page in a browser.
import assert from "node:assert/strict";
import { test } from "node:test";
import { applyTranslations, exportUnitNames, recordTable } from "unitnames";
import { archive, stringTable, unitData } from "./tiny-map.mjs";

const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

// A text long enough that its entry is stored compressed.
const captain = Array.from({ length: 12 }, (_, i) => `Captain ${i} of the Guard`).join(", ");
const firstTable = [["hfoo\0\0\0\0", [["unam", "TRIGSTR_001"], ["uhpm", 450], ["upro", "Sir Aldric"]]]];
const secondTable = [["hpeaA000", [["unam", "TRIGSTR_7"], ["upro", "\xff\xfe smith"]]]];
const units = unitData(firstTable, secondTable);
const strings = stringTable({ 1: captain });
const map = archive({ "war3map.w3u": units, "war3map.wts": strings });

// The records of `map`: the table's text keeps the CR of its line, number 7
// is not in the table, and the last text is no UTF-8.
const expected = [
  { id: "hfoo", field: "unam", text: `${captain}\r`, trigstr: 1 },
  { id: "hfoo", field: "upro", text: "Sir Aldric" },
  { id: "hpeaA000", field: "unam", text: "", trigstr: 7, missing: true },
  { id: "hpeaA000", field: "upro", text: "\xff\xfe smith" },
];

const isUtf8 = (text) => !/[\x80-\xff]/.test(text);

function textLine({ id, field, text }) {
  return `"${id}": ${field}=${text}`;
}

// The JSON record: members in the program's order, no blanks.
function jsonLine({ id, field, text, trigstr, missing }) {
  const record = { id, field };
  if (isUtf8(text)) record.text = text;
  else record.text_base64 = btoa(text);
  if (trigstr !== undefined) record.trigstr = trigstr;
  if (missing) record.missing = true;
  return JSON.stringify(record);
}

function report(records, { format = "text", null: nullEnd = false } = {}) {
  const line = format === "json" ? jsonLine : textLine;
  return bytes(records.map((record) => line(record) + (nullEnd ? "\0" : "\n")).join(""));
}

// The record as the module gives it in `records`.
function moduleRecord({ id, field, text, trigstr, missing }) {
  const record = { id: bytes(id), field: bytes(field), text: bytes(text), idString: id };
  if (isUtf8(text)) record.textString = text;
  if (trigstr !== undefined) record.trigstr = trigstr;
  if (missing) record.missing = true;
  return record;
}

test("a map archive gives its records in every form", async () => {
  for (const options of [{}, { format: "json" }, { null: true }, { format: "json", null: true }]) {
    const where = JSON.stringify(options);
    const result = await exportUnitNames(map, options);
    assert.deepEqual([result.status, result.message], [0, ""], where);
    assert.deepEqual(result.report, report(expected, options), where);
    assert.deepEqual(result.records, expected.map(moduleRecord), where);
    const table = recordTable(result);
    assert.equal(table.count, expected.length, where);
    expected.forEach((record, index) => {
      assert.deepEqual(table.record(index), moduleRecord(record), `${where} ${index}`);
      assert.deepEqual([table.trigstr(index), table.missing(index)], [record.trigstr, Boolean(record.missing)]);
    });
  }
});

test("every form of input gives the same report", async () => {
  const entries = { "war3map.w3u": units, "war3map.wts": strings };
  const folder = (top) => Object.entries(entries).map(([name, data]) => ({ path: `${top}${name}`, data }));
  const inputs = {
    "an ArrayBuffer": map.slice().buffer,
    "a Blob": new Blob([map]),
    "a view into a larger buffer": Uint8Array.from([1, 2, ...map, 3]).subarray(2, 2 + map.length),
    "an archive of stored entries": archive(entries, { stored: Object.keys(entries) }),
    "a folder map": folder("castle.w3x/"),
    "a folder map's loose files": folder(""),
  };
  // Node 18 has no File of its own.
  if (typeof File === "function") {
    inputs["a File"] = new File([map], "castle.w3x");
    inputs["a folder map of Files"] = Object.entries(entries).map(([name, data]) => new File([data], name));
  }
  for (const [what, input] of Object.entries(inputs)) {
    const result = await exportUnitNames(input);
    assert.equal(result.status, 0, `${what}: ${result.message}`);
    assert.deepEqual(result.report, report(expected), what);
  }
});

test("a map that cannot be read, or whose unit data ends early, resolves with the program's outcome", async () => {
  const cut = unitData(firstTable).length + 4;
  const cases = [
    {
      map: bytes("no archive"),
      options: { name: "castle.w3x" },
      status: 1,
      message: /^unitnames: castle\.w3x: cannot open the archive: not an archive$/,
      records: [],
    },
    {
      map: archive({ "war3map.w3u": units }),
      options: { name: "keep.w3x" },
      status: 1,
      message: /^unitnames: keep\.w3x: cannot open war3map\.wts: no such entry in the archive$/,
      records: [],
    },
    {
      map: archive({ "war3map.w3u": units.subarray(0, cut), "war3map.wts": strings }),
      status: 2,
      message: /^unitnames: map\.w3x: war3map\.w3u: unit data ends early at byte \d+ \(.+\)$/,
      records: expected.slice(0, 2),
    },
  ];
  for (const { map: input, options, status, message, records } of cases) {
    const result = await exportUnitNames(input, options);
    assert.equal(result.status, status, result.message);
    assert.match(result.message, message);
    assert.deepEqual(result.report, report(records));
    assert.equal(result.records.length, records.length);
  }
});

test("only a wrong call throws", async () => {
  const wrong = [
    [],
    [null],
    ["castle.w3x"],
    [[]],
    [map, { format: "xml" }],
    [map, { null: 1 }],
    [map, { timeLimit: 0 }],
    [map, { timeLimit: 1.5 }],
    [map, { signal: {} }],
    [map, { name: 7 }],
    [[{ path: "../war3map.w3u", data: units }]],
    [[{ path: "m/war3map.w3u", data: units }, { path: "m/war3map.w3u", data: units }]],
  ];
  for (const [index, args] of wrong.entries()) {
    await assert.rejects(exportUnitNames(...args), TypeError, `wrong call ${index}`);
  }
  await assert.rejects(exportUnitNames(map, { signal: AbortSignal.abort() }), { name: "AbortError" });
  // The options' whole range is no wrong call.
  for (const timeLimit of [1, 0xffffffff, null]) {
    const result = await exportUnitNames(map, { timeLimit, signal: new AbortController().signal, name: "" });
    assert.deepEqual(result.report, report(expected), `${timeLimit}`);
  }
});

test("translations make a new map whose records are the translations", async () => {
  // The JSON export is the template: a translation added to each record.
  const template = new TextDecoder().decode((await exportUnitNames(map, { format: "json" })).report);
  const records = template.split("\n").slice(0, -1).map((line) => JSON.parse(line));
  const translated = ["Capitaine", "Messire Aldric", "Paysan", "Forgeron"];
  records.forEach((record, index) => {
    record.translation = translated[index];
  });
  const translations = records.map((record) => `${JSON.stringify(record)}\n`).join("");
  const folder = [
    { path: "castle.w3x/war3map.w3u", data: units },
    { path: "castle.w3x/war3map.wts", data: strings },
  ];
  // The table's lines end in CR LF, and so do its new texts, the one that it
  // lacked added at its end.
  const expectedNew = expected.map((record, index) => ({
    ...record,
    text: record.trigstr !== undefined ? `${translated[index]}\r` : translated[index],
    missing: undefined,
  }));
  for (const input of [map, folder]) {
    const result = await applyTranslations(input, translations);
    assert.deepEqual([result.status, result.message], [0, ""]);
    if (input === folder) {
      assert.deepEqual(result.map.map((file) => file.path), ["castle-translated.w3x/war3map.w3u", "castle-translated.w3x/war3map.wts"]);
    }
    const again = await exportUnitNames(result.map);
    assert.deepEqual(again.report, report(expectedNew));
  }
  // A record whose text is no longer the map's changes nothing, and says so.
  const stale = translations.replace('"text":"Sir Aldric"', '"text":"Sir Aldrik"');
  const refused = await applyTranslations(map, new Blob([stale]));
  assert.deepEqual([refused.status, refused.map], [1, null]);
  assert.match(refused.message, /^unitnames: translations\.jsonl:2: hfoo upro: no value of the map's unit data is "Sir Aldrik" now$/);
  await assert.rejects(applyTranslations(map, 7), TypeError);
  await assert.rejects(applyTranslations(map, translations, { signal: AbortSignal.abort() }), { name: "AbortError" });
});
