// The page: a map in, its unit names out, through the module (index.mjs).
import { exportUnitNames, recordTable } from "./index.mjs";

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
const viewport = table.querySelector(".viewport");
const spacer = table.querySelector(".spacer");
const rowsBox = table.querySelector(".rows");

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

// Only the rows in sight are in the document.
function render() {
  if (!current) return;
  const height = rowHeight();
  spacer.style.height = `${shown.length * height}px`;
  const first = Math.max(0, Math.floor(viewport.scrollTop / height) - 5);
  const last = Math.min(shown.length, first + Math.ceil(viewport.clientHeight / height) + 10);
  rowsBox.style.transform = `translateY(${first * height}px)`;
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
viewport.addEventListener("scroll", () => requestAnimationFrame(render));
addEventListener("resize", () => requestAnimationFrame(render));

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
  viewport.scrollTop = 0;
  showCount();
  render();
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

function download(bytes, fileName, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

$("download-report").addEventListener("click", () => {
  if (current) download(current.result.report, "out.txt", "text/plain");
});
$("download-json").addEventListener("click", async () => {
  if (!current) return;
  if (!current.json) {
    const { map, name } = current;
    say(`Writing the JSON Lines of ${name}…`, { busy: true });
    const result = await exportUnitNames(map, { name, format: "json" });
    current.json = result.report;
    say(`${name}: ${current.table.count} records.`);
  }
  download(current.json, `${current.name.replace(/\.[^.]*$/, "")}.jsonl`, "application/x-ndjson");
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
