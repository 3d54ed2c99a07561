// The page (web/) in headless Chromium, driven by playwright-core, against
// the native program's reports. tools/wasm-tests runs it with node --test:
//
//   UNITNAMES_WASM_BUILD  tools/build-wasm's BUILD_DIR: its web/ is served, and
//                         the screenshots go to its screenshots/
//   UNITNAMES_PROGRAM     the native program of the same sources
//   UNITNAMES_FIXTURES    the maps, written by module_fixtures
//   UNITNAMES_PLAYWRIGHT  the folder of the playwright-core package
//   UNITNAMES_CHROMIUM    the browser (Debian's chromium)
//   UNITNAMES_MAKE_BENCH_MAP  bench/make_bench_map of the same sources, for
//                         a map of a million units
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { folderFiles, newMapName, translationsOf } from "./translated.mjs";

const build = process.env.UNITNAMES_WASM_BUILD;
const program = process.env.UNITNAMES_PROGRAM;
const fixtures = process.env.UNITNAMES_FIXTURES;
const { chromium } = await import(pathToFileURL(join(process.env.UNITNAMES_PLAYWRIGHT, "index.mjs")).href);
const serveWeb = fileURLToPath(new URL("../../tools/serve-web", import.meta.url));
const screenshots = join(build, "screenshots");
mkdirSync(screenshots, { recursive: true });

function native(path, args = []) {
  const run = spawnSync(program, ["-o", "-", ...args, "--", basename(path)], { cwd: dirname(path) });
  return { report: new Uint8Array(run.stdout), stderr: run.stderr.toString() };
}

let server;
let browser;
let page;
const problems = [];

before(async () => {
  server = spawn(serveWeb, [build, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    server.stdout.once("data", (data) => resolve(/http:\/\/\S+/.exec(data.toString())[0]));
    server.once("exit", () => reject(new Error("serve-web ended")));
  });
  browser = await chromium.launch({
    executablePath: process.env.UNITNAMES_CHROMIUM,
    args: ["--disable-background-networking"],
  });
  page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1000, height: 800 } });
  // Nothing may fail to load, nor break the page's policy.
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("request", (request) => {
    if (!request.url().startsWith(url) && !request.url().startsWith("blob:")) problems.push(`request to ${request.url()}`);
  });
  await page.goto(url);
});

after(async () => {
  await browser?.close();
  server?.kill();
  if (large) rmSync(large.dir, { recursive: true, force: true });
});

// A map of a million units, 2,000,000 records: at 28 px a row, taller than
// Chromium lays out an element (about 33.5 million px). Written on first use.
let large = null;
function largeMap() {
  if (!large) {
    const dir = mkdtempSync(join(tmpdir(), "unitnames-page-"));
    const makeBenchMap = process.env.UNITNAMES_MAKE_BENCH_MAP;
    const run = spawnSync(makeBenchMap, ["1000000", "1", dir]);
    assert.equal(run.status, 0, `${makeBenchMap}: ${run.error?.message ?? run.stderr}`);
    const json = readFileSync(join(dir, "expected.json"));
    const lines = json.toString().split("\n");
    lines.pop();
    large = { dir, path: join(dir, "map.w3x"), json, lines };
  }
  return large;
}

// A record of the large map as its row reads: id, field and text, with marks.
function rowText(line) {
  const { id, field, text } = JSON.parse(line);
  return id + field + text.replace(/[\t\n\r]/g, (c) => ({ "\t": "\\t", "\n": "\\n", "\r": "\\r" })[c]);
}

// Waits for the page to be done with a map: a record count, or a failure.
async function settled() {
  await page.waitForFunction(() => document.getElementById("spinner").hidden, null, { timeout: 30_000 });
}

async function downloaded(id) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(`#${id}`)]);
  return { name: download.suggestedFilename(), bytes: new Uint8Array(readFileSync(await download.path())) };
}

async function expectDownloads(path, jsonName) {
  const report = await downloaded("download-report");
  assert.equal(report.name, "out.txt");
  assert.deepEqual(report.bytes, native(path).report);
  const json = await downloaded("download-json");
  assert.equal(json.name, jsonName);
  assert.deepEqual(json.bytes, native(path, ["--format=json"]).report);
}

// Each column heading stands over its column: their left edges within 1 px.
async function expectHeadingsOverColumns() {
  const { headings, cells } = await page.evaluate(() => {
    const left = (element) => element.getBoundingClientRect().left;
    return {
      headings: [...document.querySelectorAll("#records [role=columnheader]")].map(left),
      cells: [...document.querySelector("#records .rows .row").children].map(left),
    };
  });
  assert.equal(headings.length, 3);
  headings.forEach((x, i) => assert.ok(Math.abs(x - cells[i]) <= 1, `heading ${i} at ${x} px, its column at ${cells[i]} px`));
}

// The rows wholly in sight below the headings, once the table is still: the
// record index of each and its text.
async function rowsInSight() {
  let last = "";
  for (let tries = 0; tries < 50; tries++) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const rows = await page.evaluate(() => {
      const table = document.getElementById("records");
      const top = table.querySelector(".head").getBoundingClientRect().bottom;
      const bottom = table.getBoundingClientRect().top + table.clientTop + table.clientHeight;
      return [...table.querySelectorAll(".rows .row")]
        .filter((row) => {
          const box = row.getBoundingClientRect();
          return box.top >= top - 0.5 && box.bottom <= bottom + 0.5;
        })
        .map((row) => ({ index: Number(row.getAttribute("aria-rowindex")) - 2, text: row.textContent }));
    });
    const now = JSON.stringify(rows);
    if (now === last) return rows;
    last = now;
  }
  throw new Error("the table did not come to rest");
}

function recordCount(path) {
  return native(path, ["-z"]).report.filter((byte) => byte === 0).length;
}

test("a map file: its table and the downloaded bytes", async () => {
  const path = join(fixtures, "cases", "bytes.w3x");
  await page.setInputFiles("#map-file", path);
  await settled();
  const count = recordCount(path);
  assert.equal(await page.textContent("#record-count"), `${count} records`);
  assert.equal(await page.locator("#records .rows .row").count(), count);
  // Texts as they are, with marks for what cannot be shown plainly.
  const first = await page.locator("#records .rows .row").first().textContent();
  assert.equal(first, "h\\xE9\\xE9\\xE9A001unamline one\\r\\nline two");
  await page.fill("#filter", "trigstr");
  await page.waitForFunction(() => document.getElementById("record-count").textContent.startsWith("1 of"));
  await page.fill("#filter", "");
  await page.waitForFunction((n) => document.getElementById("record-count").textContent === `${n} records`, count);
  await expectHeadingsOverColumns();
  await expectDownloads(path, "bytes.jsonl");
  await page.screenshot({ path: join(screenshots, "map-file.png"), fullPage: true });
});

test("a folder map through the folder input", async () => {
  const path = join(fixtures, "cases", "folder.w3x");
  await page.setInputFiles("#map-folder", path);
  await settled();
  assert.equal(await page.textContent("#record-count"), `${recordCount(path)} records`);
  await expectDownloads(path, "folder.jsonl");
  await page.screenshot({ path: join(screenshots, "map-folder.png"), fullPage: true });
});

test("a map that fails, and the next map after it", async () => {
  const failing = join(fixtures, "cases", "not-an-archive.w3x");
  await page.setInputFiles("#map-file", failing);
  await settled();
  assert.equal(`${await page.textContent("#message")}\n`, native(failing).stderr);
  assert.ok(await page.locator("#status.error").isVisible());
  assert.ok(await page.locator("#results").isHidden());
  await page.screenshot({ path: join(screenshots, "failure.png"), fullPage: true });

  const next = join(fixtures, "cases", "report.w3x");
  await page.setInputFiles("#map-file", next);
  await settled();
  assert.equal(await page.textContent("#record-count"), "2 records");
  assert.ok(await page.locator("#status.error").isHidden());
  await page.screenshot({ path: join(screenshots, "after-failure.png"), fullPage: true });
});

test("JSON Lines of a map file that changed on disk since it was shown: no file, the failure, a new try", async () => {
  const original = join(fixtures, "cases", "bytes.w3x");
  const dir = mkdtempSync(join(tmpdir(), "unitnames-page-"));
  const path = join(dir, "bytes.w3x");
  // The file as it was shown: its bytes and its time, which the browser checks before it reads.
  const restore = () => assert.equal(spawnSync("cp", ["-p", original, path]).status, 0);
  // Gone, the browser cannot read it; overwritten with its size and time kept,
  // it reads other bytes, and they are no archive.
  const changes = [
    ["removed", () => rmSync(path), (message) => assert.match(message, /^unitnames: bytes\.w3x: \S/)],
    [
      "overwritten",
      () => {
        writeFileSync(path, Buffer.alloc(statSync(original).size, "x"));
        assert.equal(spawnSync("touch", ["-r", original, path]).status, 0);
      },
      (message) => assert.equal(`${message}\n`, native(path).stderr),
    ],
  ];
  try {
    for (const [how, change, expectMessage] of changes) {
      restore();
      await page.setInputFiles("#map-file", path);
      await settled();
      assert.equal(await page.textContent("#record-count"), `${recordCount(original)} records`, how);
      change();
      const download = page.waitForEvent("download", { timeout: 1_000 }).catch(() => null);
      await page.click("#download-json");
      await settled();
      const made = await download;
      assert.equal(made, null, `${how}: a download of ${made && readFileSync(await made.path()).length} bytes`);
      assert.ok(await page.locator("#status.error").isVisible(), how);
      expectMessage(await page.textContent("#message"));
      // Readable again, the next click writes the JSON Lines anew.
      restore();
      const json = await downloaded("download-json");
      assert.equal(json.name, "bytes.jsonl", how);
      assert.deepEqual(json.bytes, native(original, ["--format=json"]).report, how);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a read that loops for ever ends at the program's time limit", async () => {
  const hang = join(fixtures, "hang.w3x");
  await page.setInputFiles("#map-file", hang);
  await page.waitForTimeout(500);
  assert.ok(await page.locator("#spinner").isVisible());
  await page.screenshot({ path: join(screenshots, "reading.png"), fullPage: true });
  await settled();
  assert.equal(
    await page.textContent("#message"),
    "unitnames: hang.w3x: cannot read the archive: damaged archive (reading took longer than 10 seconds)",
  );
  await page.screenshot({ path: join(screenshots, "time-limit.png"), fullPage: true });
});

test("keys: Enter or Space on the drop area chooses a map file", async () => {
  // Choosers are caught from before the first key on: the browser is told so
  // with no answer awaited, so the first wait alone could come too late.
  const caught = () => {};
  page.on("filechooser", caught);
  try {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    for (const key of ["Enter", "Space"]) {
      await page.focus("#drop");
      const [chooser] = await Promise.all([
        page.waitForEvent("filechooser", { timeout: 5_000 }),
        page.keyboard.press(key),
      ]);
      assert.equal(await chooser.element().evaluate((input) => input.id), "map-file", key);
    }
  } finally {
    page.off("filechooser", caught);
  }
});

test("a table taller than the browser lays out: every record in reach, by keys from its one tab stop", async () => {
  const map = largeMap();
  await page.setInputFiles("#map-file", map.path);
  await settled();
  assert.equal(await page.textContent("#record-count"), `${map.lines.length} records`);
  const last = map.lines.length - 1;
  const sight = async () => {
    const rows = await rowsInSight();
    assert.ok(rows.length > 5, `${rows.length} rows in sight`);
    for (const row of rows) assert.equal(row.text, rowText(map.lines[row.index]), `row ${row.index}`);
    return rows;
  };
  const perPage = (await sight()).length;
  // By keys, from the table's own tab stop, the one after the buttons.
  await page.focus("#download-json");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "records");
  await page.keyboard.press("Tab");
  assert.ok(
    await page.evaluate(() => !document.getElementById("records").contains(document.activeElement)),
    "a second tab stop in the table",
  );
  await page.keyboard.press("Shift+Tab");
  const keys = [
    ["End", (rows) => rows.at(-1).index === last],
    ["Home", (rows) => rows[0].index === 0],
    ["ArrowDown", (rows) => rows[0].index === 1],
    ["ArrowDown", (rows) => rows[0].index === 2],
    ["PageDown", (rows) => rows[0].index > 2 + perPage / 2 && rows[0].index <= 2 + perPage],
    ["ArrowUp", (rows, before) => rows[0].index === before[0].index - 1],
    ["PageUp", (rows, before) => rows[0].index < before[0].index - perPage / 2 && rows.at(-1).index >= before[0].index - 1],
    ["End", (rows) => rows.at(-1).index === last],
    ["ArrowUp", (rows) => rows.at(-1).index === last - 1],
  ];
  let before = await sight();
  for (const [key, reached] of keys) {
    await page.keyboard.press(key);
    const rows = await sight();
    assert.ok(reached(rows, before), `${key} after rows ${before[0].index}-${before.at(-1).index}: rows ${rows[0].index}-${rows.at(-1).index}`);
    before = rows;
  }
  // By the scroll bar: its end, its middle.
  const scrollTo = (fraction) =>
    page.evaluate((fraction) => {
      const table = document.getElementById("records");
      const scroller = [table, ...table.querySelectorAll("*")].find((element) =>
        ["auto", "scroll"].includes(getComputedStyle(element).overflowY));
      scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) * fraction;
    }, fraction);
  await scrollTo(1);
  assert.equal((await sight()).at(-1).index, last);
  await scrollTo(0.5);
  const middle = await sight();
  assert.ok(Math.abs(middle[0].index - (last - perPage) / 2) < perPage, `rows ${middle[0].index}- at the middle`);
  // A turn of the wheel moves the rows by a few, as in a short table.
  const box = await page.locator("#records").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 100);
  const wheeled = await sight();
  const moved = wheeled[0].index - middle[0].index;
  assert.ok(moved >= 1 && moved <= perPage / 2, `the wheel moved ${moved} rows`);
  await page.screenshot({ path: join(screenshots, "large-map.png"), fullPage: true });
});

test("JSON Lines asked for, and another map chosen while they are written", async () => {
  const map = largeMap();
  // The next map shown before the JSON Lines are done, and one still read then.
  for (const [next, shownFirst] of [[join("cases", "bytes.w3x"), true], ["hang.w3x", false]]) {
    await page.setInputFiles("#map-file", map.path);
    await settled();
    const written = page.waitForEvent("download", { timeout: 30_000 });
    await page.click("#download-json");
    await page.setInputFiles("#map-file", join(fixtures, next));
    if (shownFirst) await settled();
    const download = await written;
    assert.equal(download.suggestedFilename(), "map.jsonl", next);
    assert.ok(readFileSync(await download.path()).equals(map.json), `the JSON Lines of map.w3x, after ${next}`);
    if (shownFirst) {
      assert.match(await page.textContent("#message"), /^bytes\.w3x: /);
      await expectDownloads(join(fixtures, next), "bytes.jsonl");
    } else {
      // The status line stays the next map's: still read, or read no more.
      assert.match(await page.textContent("#message"), /^(Reading hang\.w3x…|unitnames: hang\.w3x: )/);
      await settled();
    }
  }
});

// The native program's --apply of the map at `path` with `translations`,
// in `dir`: its status, its line, and the new map's path there.
function nativeApply(dir, path, translations, translationsName) {
  const name = basename(path);
  spawnSync("cp", ["-R", path, join(dir, name)]);
  writeFileSync(join(dir, translationsName), translations);
  const run = spawnSync(program, [`--apply=${translationsName}`, "-o", newMapName(name), "--", name], { cwd: dir });
  return { status: run.status, stderr: run.stderr.toString(), path: join(dir, newMapName(name)) };
}

// Chooses a map, by the file or the folder input, then translations made of
// its export; the new map downloaded, its export is the native new map's, in
// which the translations stand. A folder map comes as a zip of the new
// folder, and through the directory picker as that folder.
test("translations after a map: the new map downloaded, and its export the translations", async () => {
  const dir = mkdtempSync(join(tmpdir(), "unitnames-page-"));
  // The directory picker answers with the page's own private folder, where
  // the test reads back what the page wrote.
  await page.evaluate(() => {
    window.showDirectoryPicker = () => navigator.storage.getDirectory();
  });
  // The native program's new folder map.
  let nativeFolder = null;
  try {
    for (const [input, map] of [["#map-file", "bytes.w3x"], ["#map-folder", "folder.w3x"]]) {
      const path = join(fixtures, "cases", map);
      await page.setInputFiles(input, path);
      await settled();
      const translations = translationsOf(native(path, ["--format=json"]).report);
      const translationsPath = join(dir, `${map}.jsonl`);
      writeFileSync(translationsPath, translations);
      const expected = nativeApply(mkdtempSync(join(dir, "native-")), path, translations, `${map}.jsonl`);
      assert.equal(expected.status, 0, expected.stderr);
      await page.setInputFiles("#translations-file", translationsPath);
      await settled();
      const name = newMapName(map);
      assert.ok(await page.locator("#status.error").isHidden(), await page.textContent("#message"));
      assert.match(await page.textContent("#message"), new RegExp(`^${name.replace(".", "\\.")}: `));
      const made = await downloaded("download-new-map");
      const unpacked = mkdtempSync(join(dir, "page-"));
      let newMap = join(unpacked, name);
      if (input === "#map-folder") {
        assert.equal(made.name, `${name}.zip`);
        writeFileSync(join(unpacked, made.name), made.bytes);
        const unzip = spawnSync("unzip", ["-q", made.name], { cwd: unpacked });
        assert.equal(unzip.status, 0, unzip.stderr?.toString());
        assert.deepEqual(folderFiles(newMap), folderFiles(expected.path));
        nativeFolder = expected.path;
        await page.screenshot({ path: join(screenshots, "new-folder-map.png"), fullPage: true });
      } else {
        assert.equal(made.name, name);
        writeFileSync(newMap, made.bytes);
        assert.deepEqual(made.bytes, new Uint8Array(readFileSync(expected.path)));
        await page.screenshot({ path: join(screenshots, "new-map.png"), fullPage: true });
      }
      const report = native(newMap, ["--format=json"]).report;
      assert.deepEqual(report, native(expected.path, ["--format=json"]).report, map);
      const texts = new TextDecoder().decode(report).split("\n").slice(0, -1).map((line) => JSON.parse(line));
      const asked = translations.split("\n").slice(0, -1).map((line) => JSON.parse(line));
      asked.forEach((record, index) => {
        if (record.translation) assert.ok(texts[index].text.startsWith("[fr] "), `${map}: record ${index}`);
      });
    }
    // The new folder through the picker, once; a second time it is there already.
    assert.ok(await page.locator("#save-new-folder").isVisible());
    const name = newMapName("folder.w3x");
    const written = async () => page.evaluate(async (name) => {
      const files = [];
      const walk = async (folder, under) => {
        for await (const [entry, handle] of folder.entries()) {
          if (handle.kind === "directory") await walk(handle, `${under}/${entry}`);
          else files.push({ path: `${under}/${entry}`, data: [...new Uint8Array(await (await handle.getFile()).arrayBuffer())] });
        }
      };
      await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle(name), name);
      return files.sort((a, b) => (a.path < b.path ? -1 : 1));
    }, name);
    await page.click("#save-new-folder");
    await page.waitForFunction(() => /written into|unitnames: /.test(document.getElementById("message").textContent));
    assert.match(await page.textContent("#message"), new RegExp(`^${name.replace(".", "\\.")}: written into `));
    const saved = (await written()).map((file) => ({ path: file.path, data: Uint8Array.from(file.data) }));
    assert.deepEqual(saved, folderFiles(nativeFolder));
    await page.click("#save-new-folder");
    await page.waitForFunction(() => document.getElementById("status").classList.contains("error"));
    assert.match(await page.textContent("#message"), /the new map is not written over it$/);
  } finally {
    await page.evaluate(async () => {
      delete window.showDirectoryPicker;
      const root = await navigator.storage.getDirectory();
      for await (const entry of root.keys()) await root.removeEntry(entry, { recursive: true });
    });
    rmSync(dir, { recursive: true, force: true });
  }
});

test("translations that the map refuses: the program's line, and no new map", async () => {
  const dir = mkdtempSync(join(tmpdir(), "unitnames-page-"));
  try {
    const path = join(fixtures, "cases", "report.w3x");
    await page.setInputFiles("#map-file", path);
    await settled();
    // The map's text changed since the export.
    const stale = '{"id":"aaaaA001","field":"unam","text":"Captian\\r","trigstr":12,"translation":"Capitaine"}\n';
    const expected = nativeApply(dir, path, stale, "names.jsonl");
    assert.equal(expected.status, 1);
    await page.setInputFiles("#translations-file", join(dir, "names.jsonl"));
    await settled();
    assert.equal(`${await page.textContent("#message")}\n`, expected.stderr);
    assert.ok(await page.locator("#status.error").isVisible());
    assert.ok(await page.locator("#download-new-map").isHidden());
    await page.screenshot({ path: join(screenshots, "translations-refused.png"), fullPage: true });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a narrow window, and nothing failed to load", async () => {
  await page.setViewportSize({ width: 360, height: 740 });
  await page.setInputFiles("#map-file", join(fixtures, "cases", "bytes.w3x"));
  await settled();
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than the window`);
  await expectHeadingsOverColumns();
  await page.screenshot({ path: join(screenshots, "narrow.png"), fullPage: true });
  assert.deepEqual(problems, []);
});
