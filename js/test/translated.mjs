// What the module's and the page's tests of translations share: translations
// made from a map's JSON export, the module's name of a new map, and a
// folder's files as the module gives a new folder map's.
import { readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";

// Translations of most records of a JSON export (`report`, its bytes): one
// text gets one translation however many records lead to it, "[fr] " before
// it; texts that are no UTF-8 get bytes, and a zero byte, which no text can
// hold, becomes a blank. Every third record is left as it is.
export function translationsOf(report) {
  const lines = new TextDecoder().decode(report).split("\n").slice(0, -1);
  const translated = lines.map((line, index) => {
    if (index % 3 === 2) return line;
    const record = JSON.parse(line);
    if (record.text !== undefined) record.translation = `[fr] ${record.text.replaceAll("\0", " ")}`;
    else record.translation_base64 = Buffer.concat([Buffer.from("[fr] "), Buffer.from(record.text_base64, "base64")]).toString("base64");
    return JSON.stringify(record);
  });
  return translated.map((line) => `${line}\n`).join("");
}

// The module's name of the new map of `name`: "-translated" before its extension.
export const newMapName = (name) => name.replace(/(\.[^.]*)?$/, (extension) => `-translated${extension}`);

// The files of the folder at `path`, as the module gives a new folder map's:
// {path, data}, the path from the folder's name on, in the order of their paths.
export function folderFiles(path, under = basename(path)) {
  const entries = readdirSync(path, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1));
  return entries.flatMap((entry) =>
    entry.isDirectory()
      ? folderFiles(join(path, entry.name), `${under}/${entry.name}`)
      : [{ path: `${under}/${entry.name}`, data: new Uint8Array(readFileSync(join(path, entry.name))) }]);
}
