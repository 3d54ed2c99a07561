// Runs uses.mts, as tsc compiled it into out/, on a small map that the
// package's own tests write, as an archive and as a folder's files.
import { archive, stringTable, unitData } from "./node_modules/unitnames/test/tiny-map.mjs";
import { useEveryCall } from "./out/uses.mjs";

const entries = {
  "war3map.w3u": unitData([["hfoo\0\0\0\0", [["unam", "TRIGSTR_1"], ["upro", "Sir Aldric"]]]]),
  "war3map.wts": stringTable({ 1: "Captain" }),
};
const folder = Object.entries(entries).map(([name, data]) => ({ path: `castle.w3x/${name}`, data }));
const count = await useEveryCall(archive(entries), folder);
if (count !== 2) throw new Error(`types-check: ${count} records, not 2`);
console.log("types-check: every declared call ran");
