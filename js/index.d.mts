// unitnames: the unit names of a map, by the program compiled to WebAssembly,
// and a new map with their translations, by its --apply.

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

/** The options that both calls take. */
export interface CallOptions {
  /**
   * Seconds that reading the map may take: a whole number from 1 to
   * 4294967295, or null for no limit. By default the program's own: for an
   * export 10 s plus 1 s per MiB, for an apply three times that.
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

export interface ExportOptions extends CallOptions {
  /** "text" (the default) or "json", as --format. */
  format?: "text" | "json";
  /** true: each record ends in a zero byte instead of a line feed, as -z. */
  null?: boolean;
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

/**
 * Translations as `unitnames --apply` reads them: JSON Lines, the records of
 * a JSON export with `translation` (or `translation_base64`) members added. A
 * string is written in UTF-8. A File's name names them in messages, else
 * "translations.jsonl".
 */
export type TranslationsInput = string | Uint8Array | ArrayBuffer | Blob;

/** One file of a new folder map: its path from the folder's name on, and its bytes. */
export interface NewMapFile {
  path: string;
  data: Uint8Array;
}

export interface ApplyResult {
  /**
   * The program's exit status: 0 the new map is made and checked, 1 it is
   * not (the map, the translations or a check failed), 64 the call was
   * refused as a usage error.
   */
  status: 0 | 1 | 64;
  /** The program's line on stderr, without its line feed; "" on success. */
  message: string;
  /**
   * The new map, with status 0: an archive's bytes, or for a folder map the
   * new folder's files, under a folder named as the map with "-translated"
   * before its extension (castle-translated.w3x), a form that exportUnitNames()
   * takes. null otherwise.
   */
  map: Uint8Array | NewMapFile[] | null;
}

/**
 * Makes a new map of `map` with `translations` put in, as `unitnames
 * --apply=TRANSLATIONS -o NEW MAP` does, in a Worker of its own. Resolves
 * with the outcome, also when no new map is made; throws only on a wrong
 * call, and rejects when `signal` aborts.
 */
export function applyTranslations(
  map: MapInput,
  translations: TranslationsInput,
  options?: CallOptions,
): Promise<ApplyResult>;
