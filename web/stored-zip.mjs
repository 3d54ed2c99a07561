// A zip archive of files stored as they are, without compression: the page
// hands a new folder map over as one download. Names are UTF-8 (flag bit 11),
// every entry a file; folders follow from the paths.

const crcTable = new Uint32Array(256);
for (let n = 0; n < 256; n++) {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  crcTable[n] = c >>> 0;
}

// The CRC-32 of `bytes`, as zip's headers give it.
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// `date` in the DOS form of the headers: local time, to 2 s, from 1980 on.
function dosTime(date) {
  const year = Math.max(1980, date.getFullYear());
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    day: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// The zip of `files` ({path, data}, data a Uint8Array), each dated `date`, as
// the parts of a Blob: without zip64, so at most 65535 files and 4 GiB less a
// little in all.
export function storedZip(files, date = new Date()) {
  const { time, day } = dosTime(date);
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const file of files) {
    const name = encoder.encode(file.path);
    const crc = crc32(file.data);
    const size = file.data.length;
    // The fields that the local header and the central directory share.
    const common = (view, at) => {
      view.setUint16(at, 20, true);  // version needed: 2.0
      view.setUint16(at + 2, 0x0800, true);  // names in UTF-8
      view.setUint16(at + 4, 0, true);  // stored
      view.setUint16(at + 6, time, true);
      view.setUint16(at + 8, day, true);
      view.setUint32(at + 10, crc, true);
      view.setUint32(at + 14, size, true);
      view.setUint32(at + 18, size, true);
      view.setUint16(at + 22, name.length, true);
    };
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    common(local, 4);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    // Made by 2.0 on Unix, so that an unzip takes the names as they are and
    // gives each file the mode rw-r--r--.
    entry.setUint16(4, (3 << 8) | 20, true);
    common(entry, 6);
    entry.setUint32(38, (0o100644 << 16) >>> 0, true);
    entry.setUint32(42, offset, true);
    parts.push(new Uint8Array(local.buffer), name, file.data);
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + size;
    if (offset > 0xffffffff) throw new RangeError("the folder is too large for a zip without zip64");
  }
  if (files.length > 0xffff) throw new RangeError("the folder holds too many files for a zip without zip64");
  const centralSize = central.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  if (offset + centralSize > 0xffffffff) throw new RangeError("the folder is too large for a zip without zip64");
  return [...parts, ...central, new Uint8Array(end.buffer)];
}
