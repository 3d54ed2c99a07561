// The page (web/) in headless Chromium, driven by playwright-core, against
// the native program's reports. tools/wasm-tests runs it with node --test:
//
//   UNITNAMES_WASM_BUILD  tools/build-wasm's BUILD_DIR: its web/ is served, and
//                         the screenshots go to its screenshots/
//   UNITNAMES_PROGRAM     the native program of the same sources
//   UNITNAMES_FIXTURES    the maps, written by module_fixtures
//   UNITNAMES_PLAYWRIGHT  the folder of the playwright-core package
//   UNITNAMES_CHROMIUM    the browser (Debian's chromium)
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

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
});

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

test("a narrow window, and nothing failed to load", async () => {
  await page.setViewportSize({ width: 360, height: 740 });
  await page.setInputFiles("#map-file", join(fixtures, "cases", "bytes.w3x"));
  await settled();
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than the window`);
  await page.screenshot({ path: join(screenshots, "narrow.png"), fullPage: true });
  assert.deepEqual(problems, []);
});
