// Small maps for the package's own tests (api.test.mjs): unit object data,
// a string table, and an MPQ archive (format version 1) that holds them.
// Written here, so that the package carries a few lines instead of maps.
import { deflateSync } from "node:zlib";

const latin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

function concat(parts) {
  const out = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function words(...values) {
  const out = new Uint8Array(values.length * 4);
  const view = new DataView(out.buffer);
  values.forEach((value, index) => view.setUint32(index * 4, value >>> 0, true));
  return out;
}

// Unit object data (war3map.w3u) of leading word 2: two object tables, each
// object its eight identity bytes and its modifications, given as
// [field, value]: a string value, or a number for an integer one.
// Strings are bytes, one per character (latin1).
export function unitData(firstTable, secondTable = []) {
  const table = (objects) => [
    words(objects.length),
    ...objects.flatMap(([identity, modifications]) => [
      latin1(identity),
      words(modifications.length),
      ...modifications.flatMap(([field, value]) =>
        typeof value === "number"
          ? [latin1(field), words(0, value, 0)]
          : [latin1(field), words(3), latin1(value), new Uint8Array(1), words(0)]),
    ]),
  ];
  return concat([words(2), ...table(firstTable), ...table(secondTable)]);
}

// A string table (war3map.wts) as map editors save it: a byte-order mark,
// CR LF line ends, a comment; `strings` maps numbers to one-line texts.
export function stringTable(strings) {
  const blocks = Object.entries(strings).map(([number, text]) =>
    `STRING ${number}\r\n// a comment\r\n{\r\n${text}\r\n}\r\n\r\n`);
  return concat([Uint8Array.of(0xef, 0xbb, 0xbf), latin1(blocks.join(""))]);
}

// The archives' encryption table, and the hash of a name that it gives.
const cryptTable = (() => {
  const table = new Uint32Array(0x500);
  let seed = 0x00100001;
  for (let index = 0; index < 0x100; index++) {
    for (let i = 0; i < 5; i++) {
      seed = (seed * 125 + 3) % 0x2aaaab;
      const high = (seed & 0xffff) << 16;
      seed = (seed * 125 + 3) % 0x2aaaab;
      table[index + i * 0x100] = high | (seed & 0xffff);
    }
  }
  return table;
})();

function hash(name, kind) {
  let seed1 = 0x7fed7fed;
  let seed2 = 0xeeeeeeee;
  for (const c of name.toUpperCase().replaceAll("/", "\\")) {
    const ch = c.charCodeAt(0);
    seed1 = (cryptTable[kind * 0x100 + ch] ^ (seed1 + seed2)) >>> 0;
    seed2 = (ch + seed1 + seed2 + (seed2 << 5) + 3) >>> 0;
  }
  return seed1;
}

// The hash and block tables are stored encrypted, each with its own key.
function encrypted(bytes, key) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let seed1 = key;
  let seed2 = 0xeeeeeeee;
  for (let at = 0; at < bytes.length; at += 4) {
    seed2 = (seed2 + cryptTable[0x400 + (seed1 & 0xff)]) >>> 0;
    const word = view.getUint32(at, true);
    view.setUint32(at, (word ^ (seed1 + seed2)) >>> 0, true);
    seed1 = (((~seed1 << 21) + 0x11111111) | (seed1 >>> 11)) >>> 0;
    seed2 = (word + seed2 + (seed2 << 5) + 3) >>> 0;
  }
  return bytes;
}

const sectorSize = 4096;
const fileExists = 0x80000000;
const fileCompressed = 0x00000200;

// An entry's stored bytes: its sectors, each zlib-compressed where that is
// smaller (a mask byte, then the stream), after the table of their offsets.
function compressedEntry(data) {
  const sectors = [];
  for (let at = 0; at < Math.max(data.length, 1); at += sectorSize) {
    const sector = data.subarray(at, at + sectorSize);
    const packed = concat([Uint8Array.of(0x02), deflateSync(sector)]);
    sectors.push(packed.length < sector.length ? packed : sector);
  }
  const offsets = [(sectors.length + 1) * 4];
  for (const sector of sectors) offsets.push(offsets.at(-1) + sector.length);
  return concat([words(...offsets), ...sectors]);
}

// An archive that holds `entries`, {name: bytes}: each entry compressed,
// or stored as it is where `stored` names it.
export function archive(entries, { stored = [] } = {}) {
  const names = Object.keys(entries);
  const hashSlots = 16;
  const headerSize = 32;
  const data = [];
  const blocks = [];
  let at = headerSize;
  for (const name of names) {
    const plain = entries[name];
    const kept = stored.includes(name) ? plain : compressedEntry(plain);
    blocks.push([at, kept.length, plain.length, fileExists | (kept === plain ? 0 : fileCompressed)]);
    data.push(kept);
    at += kept.length;
  }
  const slots = Array.from({ length: hashSlots }, () => [0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff]);
  names.forEach((name, index) => {
    let slot = hash(name, 0) % hashSlots;
    while (slots[slot][3] !== 0xffffffff) slot = (slot + 1) % hashSlots;
    slots[slot] = [hash(name, 1), hash(name, 2), 0, index];
  });
  const hashTable = encrypted(words(...slots.flat()), hash("(hash table)", 3));
  const blockTable = encrypted(words(...blocks.flat()), hash("(block table)", 3));
  const hashTableAt = at;
  const blockTableAt = hashTableAt + hashTable.length;
  const size = blockTableAt + blockTable.length;
  const header = concat([
    latin1("MPQ\x1a"),
    words(headerSize, size),
    Uint8Array.of(0, 0, 3, 0),  // format version 0 (the first), sectors of 512 << 3 bytes
    words(hashTableAt, blockTableAt, hashSlots, blocks.length),
  ]);
  return concat([header, ...data, hashTable, blockTable]);
}
