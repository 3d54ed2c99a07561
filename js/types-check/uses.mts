// Every call, option and member that index.d.mts declares, used as a program
// would: tsc checks the uses against the declarations, and tools/wasm-tests
// runs the compiled file on a map, so the module must have what they declare.
import {
  applyTranslations,
  exportUnitNames,
  recordTable,
  RecordTable,
  type ApplyResult,
  type CallOptions,
  type ExportOptions,
  type ExportResult,
  type FolderMapFile,
  type MapInput,
  type NewMapFile,
  type TranslationsInput,
  type UnitNameRecord,
} from "unitnames";

function expect(holds: boolean, what: string): void {
  if (!holds) throw new Error(`types-check: ${what}`);
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, index) => byte === b[index]);
}

function describe(record: UnitNameRecord): string {
  const id: Uint8Array = record.id;
  const field: Uint8Array = record.field;
  const text: Uint8Array = record.text;
  const idString: string | undefined = record.idString;
  const textString: string | undefined = record.textString;
  const trigstr: number | undefined = record.trigstr;
  const missing: true | undefined = record.missing;
  return [id.length, field.length, text.length, idString, textString, trigstr, missing].join(" ");
}

function tableRecords(table: RecordTable): string[] {
  const lines: string[] = [];
  for (let index = 0; index < table.count; index++) {
    const parts: Uint8Array[] = [table.id(index), table.field(index), table.text(index)];
    const trigstr: number | undefined = table.trigstr(index);
    const missing: boolean = table.missing(index);
    const record: UnitNameRecord = table.record(index);
    expect(sameBytes(parts[0]!, record.id) && trigstr === record.trigstr && missing === (record.missing === true),
      `record ${index} of the table`);
    lines.push(describe(record));
  }
  return lines;
}

// Runs every call on `map`, an archive's bytes, whose records `folder`
// (the same map as a folder's files) gives too. Bytes backed by an
// ArrayBuffer, as a Blob takes them.
type Bytes = Uint8Array<ArrayBuffer>;
export async function useEveryCall(map: Bytes, folder: { path: string; data: Bytes }[]): Promise<number> {
  const options: ExportOptions = { format: "json", null: true, timeLimit: 60, name: "castle.w3x" };
  const result: ExportResult = await exportUnitNames(map, options);
  const status: 0 | 1 | 2 = result.status;
  const message: string = result.message;
  const report: Uint8Array = result.report;
  expect(status === 0 && message === "" && report.length > 0, `status ${status}: ${message}`);
  const records: UnitNameRecord[] = result.records;
  expect(tableRecords(recordTable(result)).join("\n") === records.map(describe).join("\n"), "the table's records");

  const controller = new AbortController();
  const files: FolderMapFile[] = folder;
  const inputs: MapInput[] = [
    map.slice().buffer,
    new Blob([map]),
    files,
    folder.map((file) => new File([file.data], file.path.split("/").at(-1)!)),
  ];
  for (const input of inputs) {
    const again = await exportUnitNames(input, { format: "text", timeLimit: null, signal: controller.signal });
    expect(again.status === 0 && again.records.length === records.length, `status ${again.status}: ${again.message}`);
  }
  const unreadable = await exportUnitNames(new Uint8Array(0));
  expect(unreadable.status === 1 && unreadable.message.startsWith("unitnames: "), unreadable.message);

  // Every record translated, in every form the translations take, into the
  // archive and the folder map.
  const lines = new TextDecoder().decode((await exportUnitNames(map, { format: "json" })).report).split("\n");
  const jsonLines = lines.filter((line) => line !== "").map((line) => {
    const record: { text?: string; translation?: string } = JSON.parse(line);
    record.translation = `${(record.text ?? "").replace(/\r$/, "")} (fr)`;
    return JSON.stringify(record);
  }).join("\n") + "\n";
  const encoded: Bytes = new TextEncoder().encode(jsonLines);
  const translations: TranslationsInput[] = [jsonLines, encoded, encoded.slice().buffer, new Blob([encoded])];
  const applyOptions: CallOptions = { timeLimit: 60, signal: controller.signal, name: "castle.w3x" };
  for (const [index, input] of translations.entries()) {
    const applied: ApplyResult = await applyTranslations(index % 2 === 0 ? map : files, input, applyOptions);
    const applyStatus: 0 | 1 | 64 = applied.status;
    expect(applyStatus === 0 && applied.message === "", `apply ${index}: ${applied.status}: ${applied.message}`);
    const made: Uint8Array | NewMapFile[] | null = applied.map;
    expect(made !== null, `apply ${index}: no new map`);
    const again = await exportUnitNames(made!, { format: "json" });
    expect(again.records.every((record) => record.textString?.includes(" (fr)") === true), `apply ${index}: the new map's records`);
  }
  const refused = await applyTranslations(map, '{"id":"hfoo","field":"upro","text":"Sir","translation":"Messire"}\n');
  expect(refused.status === 1 && refused.map === null && refused.message.startsWith("unitnames: translations.jsonl:1: "),
    refused.message);
  return records.length;
}

// Uses that the declarations refuse, each an error that tsc must find; never
// run.
export async function wrongUses(map: Uint8Array): Promise<void> {
  // @ts-expect-error: a misspelt option
  await exportUnitNames(map, { formt: "json" });
  // @ts-expect-error: a format the program lacks
  await exportUnitNames(map, { format: "xml" });
  // @ts-expect-error: seconds as a string
  await exportUnitNames(map, { timeLimit: "10" });
  // @ts-expect-error: a path is no map
  await exportUnitNames("castle.w3x");
  const result = await exportUnitNames(map);
  // @ts-expect-error: no such status
  expect(result.status === 64, "status");
  // @ts-expect-error: only recordTable() makes a table
  expect(new RecordTable().count === 0, "table");
  // @ts-expect-error: translations are no number
  await applyTranslations(map, 7);
  // @ts-expect-error: an apply has no record form
  await applyTranslations(map, "", { format: "json" });
  const applied = await applyTranslations(map, "");
  // @ts-expect-error: an apply has no status 2
  expect(applied.status === 2, "status");
  // @ts-expect-error: the new map may be missing
  expect(applied.map.length > 0, "map");
}
