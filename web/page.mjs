// The page: a map in, its unit names out, through the module (index.mjs);
// and with translations, the new map out.
import { applyTranslations, exportUnitNames, recordTable } from "./index.mjs";
import { storedZip } from "./stored-zip.mjs";

const $ = (id) => document.getElementById(id);
const fileInput = $("map-file");
const folderInput = $("map-folder");
const drop = $("drop");
const status = $("status");
const spinner = $("spinner");
const messageLine = $("message");
const results = $("results");
const filterBox = $("filter");
const count = $("record-count");
const table = $("records");
const spacer = table.querySelector(".spacer");
const rowsBox = table.querySelector(".rows");
const translationsInput = $("translations-file");
const newMapButton = $("download-new-map");
const saveFolderButton = $("save-new-folder");

// What is shown: the map, its records and the indexes that pass the filter.
let current = null;
let shown = [];
let running = 0;

function say(text, { error = false, busy = false } = {}) {
  messageLine.textContent = text;
  status.classList.toggle("error", error);
  spinner.hidden = !busy;
}

// A cell's text: valid UTF-8 as it is, with line breaks, tabs and other
// control bytes as visible marks, and bytes that are no UTF-8 as \xHH in
// their own colour; nothing is changed without a mark.
const controls = { 0x09: "\\t", 0x0a: "\\n", 0x0d: "\\r" };
function cell(bytes) {
  const span = document.createElement("span");
  let plain = "";
  const flush = () => {
    if (plain) span.append(plain);
    plain = "";
  };
  const mark = (text, className) => {
    flush();
    const part = document.createElement("span");
    part.className = className;
    part.textContent = text;
    span.append(part);
  };
  const decoder = new TextDecoder("utf-8", { fatal: true });
  for (let i = 0; i < bytes.length; ) {
    const byte = bytes[i];
    if (byte < 0x20 || byte === 0x7f) {
      mark(controls[byte] ?? `\\x${byte.toString(16).padStart(2, "0")}`, "mark");
      i += 1;
      continue;
    }
    const length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
    let text = null;
    if (length > 0 && i + length <= bytes.length) {
      try {
        text = decoder.decode(bytes.subarray(i, i + length));
      } catch {
        text = null;
      }
    }
    if (text === null) {
      mark(`\\x${byte.toString(16).padStart(2, "0").toUpperCase()}`, "raw");
      i += 1;
    } else {
      plain += text;
      i += length;
    }
  }
  flush();
  span.title = span.textContent;
  return span;
}

const rowHeight = () => parseFloat(getComputedStyle(table.querySelector(".head")).height) || 28;

// Browsers lay out an element only so tall (Chromium about 33.5 million px,
// Firefox about 17.9 million): a longer table scrolls over a spacer this
// tall, its scroll position scaled to the rows'.
const tallest = 8_000_000;

// Where the rows stand: `top` px of them lie above the rows in sight. It is
// kept, not read back from scrollTop, so that a step by keys lands on a row
// exactly however the scroll position is scaled.
let top = 0;
let scrollSet = -1;

function geometry() {
  const height = rowHeight();
  const inSight = Math.max(height, table.clientHeight - height);
  const full = shown.length * height;
  const laidOut = Math.min(full, tallest);
  return { height, inSight, laidOut, range: Math.max(0, full - inSight), scrollRange: Math.max(0, laidOut - inSight) };
}

// Only the rows in sight are in the document.
function render() {
  if (!current) return;
  const { height, inSight, laidOut } = geometry();
  spacer.style.height = `${laidOut}px`;
  const first = Math.max(0, Math.floor(top / height) - 5);
  const last = Math.min(shown.length, Math.ceil((top + inSight) / height) + 5);
  rowsBox.style.transform = `translateY(${table.scrollTop + first * height - top}px)`;
  const rows = [];
  for (let position = first; position < last; position++) {
    const index = shown[position];
    const row = document.createElement("div");
    row.className = "row";
    row.setAttribute("role", "row");
    row.setAttribute("aria-rowindex", String(position + 2));
    for (const bytes of [current.table.id(index), current.table.field(index), current.table.text(index)]) {
      const part = cell(bytes);
      part.setAttribute("role", "cell");
      row.append(part);
    }
    rows.push(row);
  }
  rowsBox.replaceChildren(...rows);
}
// Once a frame, however many scroll events come in it.
let frame = 0;
function renderSoon() {
  if (frame) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    render();
  });
}

// Puts `to` px of the rows above the ones in sight, within the table.
function scrollRows(to) {
  const { laidOut, range, scrollRange } = geometry();
  spacer.style.height = `${laidOut}px`;
  top = Math.min(Math.max(0, to), range);
  table.scrollTop = range > 0 ? top * (scrollRange / range) : 0;
  scrollSet = table.scrollTop;
  render();
}

// A scroll that the page did not make itself (the scroll bar, a touch) moves
// the rows in proportion.
table.addEventListener("scroll", () => {
  if (Math.abs(table.scrollTop - scrollSet) < 1) return;
  const { range, scrollRange } = geometry();
  top = scrollRange > 0 ? table.scrollTop * (range / scrollRange) : 0;
  scrollSet = -1;
  renderSoon();
});
addEventListener("resize", () => requestAnimationFrame(() => current && scrollRows(top)));

// The keys move by rows whatever the scale: a row, a page of rows, the ends.
table.addEventListener("keydown", (event) => {
  if (event.target !== table || event.altKey || event.ctrlKey || event.metaKey || !current) return;
  const { height, inSight } = geometry();
  const page = Math.max(1, Math.floor(inSight / height) - 1) * height;
  const steps = {
    ArrowDown: height,
    ArrowUp: -height,
    PageDown: page,
    PageUp: -page,
    " ": event.shiftKey ? -page : page,
    Home: -Infinity,
    End: Infinity,
  };
  if (!(event.key in steps)) return;
  event.preventDefault();
  scrollRows(top + steps[event.key]);
});

// The wheel, too, where the scroll position is scaled: a turn moves the
// rows as far as it would in a short table.
table.addEventListener(
  "wheel",
  (event) => {
    const { height, inSight, range, scrollRange } = geometry();
    if (event.ctrlKey || !current || scrollRange >= range) return;
    event.preventDefault();
    const unit = [1, height, inSight][event.deltaMode] ?? 1;
    scrollRows(top + event.deltaY * unit);
  },
  { passive: false },
);

function showCount() {
  const total = current.table.count;
  const noun = total === 1 ? "record" : "records";
  count.textContent = shown.length === total ? `${total} ${noun}` : `${shown.length} of ${total} ${noun}`;
}

// The filter looks at the id and the text as they read, case ignored.
let searchable = null;
function applyFilter() {
  if (!current) return;
  const needle = filterBox.value.toLowerCase();
  const { table: records } = current;
  if (!needle) {
    shown = Array.from({ length: records.count }, (_, i) => i);
  } else {
    if (!searchable) {
      const decoder = new TextDecoder();
      searchable = new Array(records.count);
      for (let i = 0; i < records.count; i++) {
        searchable[i] = `${decoder.decode(records.id(i))}\u0000${decoder.decode(records.text(i))}`.toLowerCase();
      }
    }
    shown = [];
    for (let i = 0; i < records.count; i++) if (searchable[i].includes(needle)) shown.push(i);
  }
  showCount();
  scrollRows(0);
}
let filterTimer = 0;
filterBox.addEventListener("input", () => {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(applyFilter, 150);
});

async function exportMap(map, name) {
  const call = ++running;
  // The last map's table and downloads go, so that none is taken for this one's.
  current = null;
  results.hidden = true;
  showNewMap(null);
  say(`Reading ${name}…`, { busy: true });
  fileInput.disabled = folderInput.disabled = true;
  const started = performance.now();
  try {
    const result = await exportUnitNames(map, { name });
    if (call !== running) return;
    if (result.status !== 0 && result.status !== 2) {
      current = null;
      results.hidden = true;
      say(result.message, { error: true });
      return;
    }
    current = { map, name, result, table: recordTable(result), json: null };
    searchable = null;
    filterBox.value = "";
    results.hidden = false;
    applyFilter();
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    if (result.status === 2) say(`${result.message} (the records before it are shown)`, { error: true });
    else say(`${name}: ${current.table.count} records in ${seconds} s.`);
    document.body.dataset.shownAfterMs = String(Math.round(performance.now() - started));
  } catch (error) {
    say(`unitnames: ${name}: ${error.message}`, { error: true });
  } finally {
    fileInput.disabled = folderInput.disabled = false;
  }
}

// Offers `bytes`, or the parts of a Blob, as a file of that name.
function download(bytes, fileName, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob(Array.isArray(bytes) ? bytes : [bytes], { type }));
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

$("download-report").addEventListener("click", () => {
  if (current) download(current.result.report, "out.txt", "text/plain");
});
// The JSON Lines are written once for a map and kept with it; they stay its
// own when another map is chosen meanwhile, and the status line is then the
// other map's.
$("download-json").addEventListener("click", async () => {
  const shownMap = current;
  if (!shownMap) return;
  const { map, name } = shownMap;
  if (!shownMap.json) {
    say(`Writing the JSON Lines of ${name}…`, { busy: true });
    shownMap.json = exportUnitNames(map, { name, format: "json" }).then(({ status, message, report }) => ({ status, message, report }));
  }
  const written = shownMap.json;
  let result;
  try {
    result = await written;
  } catch (error) {
    result = { status: 1, message: `unitnames: ${name}: ${error.message}` };
  }
  // A map that cannot be read this time (a file changed or gone on disk) gives
  // no file, and is not kept, so that the next click reads it again.
  if (result.status !== 0 && result.status !== 2) {
    if (shownMap.json === written) shownMap.json = null;
    if (current === shownMap) say(result.message, { error: true });
    return;
  }
  // Damaged unit data: the records before the damage, as the text report keeps them.
  if (current === shownMap) {
    if (result.status === 2) say(`${result.message} (the records before it are written)`, { error: true });
    else say(`${name}: ${shownMap.table.count} records.`);
  }
  download(result.report, `${name.replace(/\.[^.]*$/, "")}.jsonl`, "application/x-ndjson");
});

// The new map made of the map shown, with the translations chosen: its name,
// and its bytes or, for a folder map, its files.
let translated = null;
function showNewMap(made) {
  translated = made;
  const folder = Array.isArray(made?.map);
  newMapButton.hidden = !made;
  newMapButton.textContent = made ? `Download ${made.name}${folder ? ".zip" : ""}` : "";
  saveFolderButton.hidden = !folder || typeof showDirectoryPicker !== "function";
}

// The module's name of the new map: the map's, with "-translated" before its extension.
function newMapName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? `${name.slice(0, dot)}-translated${name.slice(dot)}` : `${name}-translated`;
}

// Makes the new map of the map shown with the translations in `file`; the
// outcome shows only while that map is shown.
async function translate(file) {
  const shownMap = current;
  if (!shownMap) return;
  showNewMap(null);
  say(`Writing the new map of ${shownMap.name} with ${file.name}…`, { busy: true });
  translationsInput.disabled = true;
  let result;
  try {
    result = await applyTranslations(shownMap.map, file, { name: shownMap.name });
  } catch (error) {
    result = { status: 1, message: `unitnames: ${shownMap.name}: ${error.message}`, map: null };
  } finally {
    translationsInput.disabled = false;
  }
  if (current !== shownMap) return;
  if (result.status !== 0) {
    say(result.message, { error: true });
    return;
  }
  const name = Array.isArray(result.map) ? result.map[0].path.split("/")[0] : newMapName(shownMap.name);
  showNewMap({ name, map: result.map });
  say(`${name}: the new map of ${shownMap.name} with the translations of ${file.name}, made and checked.`);
}

translationsInput.addEventListener("change", () => {
  const [file] = translationsInput.files;
  if (file) translate(file);
  translationsInput.value = "";
});

newMapButton.addEventListener("click", () => {
  if (!translated) return;
  if (Array.isArray(translated.map)) download(storedZip(translated.map), `${translated.name}.zip`, "application/zip");
  else download(translated.map, translated.name, "application/octet-stream");
});

// Where the browser has a directory picker, the new folder map goes into the
// folder chosen, as a new folder: one already there under its name is left
// as it is, and nothing is written.
saveFolderButton.addEventListener("click", async () => {
  const made = translated;
  if (!made || !Array.isArray(made.map)) return;
  let root;
  try {
    root = await showDirectoryPicker({ id: "unitnames-new-map", mode: "readwrite" });
  } catch (error) {
    if (error.name !== "AbortError") say(`unitnames: ${made.name}: ${error.message}`, { error: true });
    return;
  }
  try {
    const taken = await root.getDirectoryHandle(made.name).then(() => true, (error) => {
      if (error.name === "NotFoundError") return false;
      if (error.name === "TypeMismatchError") return true;
      throw error;
    });
    if (taken) {
      say(`unitnames: ${made.name}: is in ${root.name} already; the new map is not written over it`, { error: true });
      return;
    }
    const top = await root.getDirectoryHandle(made.name, { create: true });
    for (const file of made.map) {
      const parts = file.path.split("/").slice(1);
      let folder = top;
      for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part, { create: true });
      const writable = await (await folder.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await writable.write(file.data);
      await writable.close();
    }
    say(`${made.name}: written into ${root.name}.`);
  } catch (error) {
    say(`unitnames: ${made.name}: cannot write the new folder into ${root.name}: ${error.message}`, { error: true });
  }
});

fileInput.addEventListener("change", () => {
  const [file] = fileInput.files;
  if (file) exportMap(file, file.name);
  fileInput.value = "";
});

folderInput.addEventListener("change", () => {
  const files = [...folderInput.files];
  if (files.length) exportMap(files, files[0].webkitRelativePath.split("/")[0]);
  folderInput.value = "";
});

// A dropped folder is read through its entry; a file is a map archive.
async function folderFiles(entry, prefix, files) {
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return files;
    for (const child of batch) {
      if (child.isDirectory) await folderFiles(child, `${prefix}${child.name}/`, files);
      else files.push({ path: `${prefix}${child.name}`, data: await new Promise((resolve, reject) => child.file(resolve, reject)) });
    }
  }
}
// The drop area is a tab stop: Enter or Space there chooses a map file, as on a button.
drop.addEventListener("keydown", (event) => {
  if (event.target !== drop || (event.key !== "Enter" && event.key !== " ")) return;
  event.preventDefault();
  fileInput.click();
});
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", async (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  const item = event.dataTransfer.items[0];
  const entry = item?.webkitGetAsEntry?.();
  if (entry?.isDirectory) exportMap(await folderFiles(entry, `${entry.name}/`, []), entry.name);
  else if (event.dataTransfer.files[0]) exportMap(event.dataTransfer.files[0], event.dataTransfer.files[0].name);
});
