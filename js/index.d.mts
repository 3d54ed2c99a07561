// unitnames: the unit names of a map, by the program compiled to WebAssembly.

/** One file of a folder map: its path below the folder, and its bytes. */
export interface FolderMapFile {
  path: string;
  data: Uint8Array | ArrayBuffer | Blob;
}

/**
 * A map: an archive's bytes, or a folder map as a list of files with their
 * relative paths (`File`s with `webkitRelativePath`, or `{path, data}`). Paths
 * under one top folder name that folder; loose files form a folder of their own.
 * A list that no folder can be, with a path twice or a file inside another
 * file's path, is a wrong call (a TypeError).
 */
export type MapInput = Uint8Array | ArrayBuffer | Blob | ReadonlyArray<File | FolderMapFile>;

export interface ExportOptions {
  /** "text" (the default) or "json", as --format. */
  format?: "text" | "json";
  /** true: each record ends in a zero byte instead of a line feed, as -z. */
  null?: boolean;
  /**
   * Seconds that reading the map may take: a whole number from 1 to
   * 4294967295, or null for no limit. By default the program's own: 10 s
   * plus 1 s per MiB.
   */
  timeLimit?: number | null;
  /** Ends the call: it then rejects with the signal's reason. */
  signal?: AbortSignal;
  /**
   * The map's name in messages, of any length; by default the File's name,
   * else "map.w3x".
   */
  name?: string;
}

/** One record: the bytes of the unit's id, the field and the text. */
export interface UnitNameRecord {
  id: Uint8Array;
  /** "unam" or "upro". */
  field: Uint8Array;
  text: Uint8Array;
  /** The id as a string, where its bytes are valid UTF-8. */
  idString?: string;
  /** The text as a string, where its bytes are valid UTF-8. */
  textString?: string;
  /** The string table's number, where the value was a reference (TRIGSTR_N). */
  trigstr?: number;
  /** true where the string table holds nothing under that number. */
  missing?: true;
}

export interface ExportResult {
  /** The program's exit status: 0 complete, 1 the map could not be read, 2 the unit data ends early. */
  status: 0 | 1 | 2;
  /** The program's line on stderr, without its line feed; "" on success. */
  message: string;
  /**
   * Exactly what `unitnames -o -` writes in that form: the Linux bytes, line
   * feeds and never CR LF, on every system. With status 2, the records before
   * the damage; with status 1, empty.
   */
  report: Uint8Array;
  /** The records, in the order of the report; made on first use. */
  readonly records: UnitNameRecord[];
}

/**
 * Exports the unit names of `map`, in a Worker of its own. Resolves with the
 * outcome, also when the map cannot be read (status 1); throws only on a
 * wrong call, and rejects when `signal` aborts.
 */
export function exportUnitNames(map: MapInput, options?: ExportOptions): Promise<ExportResult>;

/** The records of a result, packed, for many of them: cheaper than `records`. */
export class RecordTable {
  /** recordTable() gives a result's table; none is made otherwise. */
  private constructor();
  readonly count: number;
  id(index: number): Uint8Array;
  field(index: number): Uint8Array;
  text(index: number): Uint8Array;
  trigstr(index: number): number | undefined;
  missing(index: number): boolean;
  record(index: number): UnitNameRecord;
}

/** The packed records of a result of exportUnitNames(). */
export function recordTable(result: ExportResult): RecordTable;
