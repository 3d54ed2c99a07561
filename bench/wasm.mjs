// bench/wasm.mjs WASM_BUILD NATIVE ROUNDS MAP...: times the WebAssembly
// builds (tools/build-wasm) against the native program on each MAP: the
// module's exportUnitNames() under Node, with the map in memory, and
// `npx unitnames -o FILE` (the package's program.mjs), each against the
// native `unitnames -o FILE` in the same rounds, which take turns. Every
// report is checked against the native one first. Prints the table's rows,
// and with BENCH_PLAYWRIGHT (playwright-core's folder) and BENCH_CHROMIUM,
// the page's time from choosing the map to its records shown.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [build, native, roundsText, ...maps] = process.argv.slice(2);
const rounds = Number(roundsText);
const { exportUnitNames } = await import(pathToFileURL(join(build, "package", "index.mjs")).href);
const scratch = mkdtempSync(join(tmpdir(), "unitnames-wasm-bench-"));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

function timed(program, args) {
  const started = performance.now();
  const run = spawnSync(program, args, { stdio: ["ignore", "ignore", "inherit"] });
  assert.equal(run.status, 0, `${program} ${args.join(" ")}`);
  return (performance.now() - started) / 1000;
}

async function apiTimed(bytes) {
  const started = performance.now();
  const result = await exportUnitNames(bytes);
  const seconds = (performance.now() - started) / 1000;
  assert.equal(result.status, 0, result.message);
  return { seconds, report: result.report };
}

console.log("| map | units | native -o FILE | API export | API / native | npx -o FILE | npx / native |");
console.log("|:---|---:|---:|---:|---:|---:|---:|");
for (const map of maps) {
  const bytes = readFileSync(map);
  const out = (name) => join(scratch, name);
  const program = join(build, "package", "program.mjs");
  timed(native, ["-o", out("native.txt"), map]);
  timed("node", [program, "-o", out("npx.txt"), map]);
  const expected = readFileSync(out("native.txt"));
  assert.ok(readFileSync(out("npx.txt")).equals(expected), "npx's report differs");
  const first = await apiTimed(bytes);
  assert.ok(Buffer.from(first.report).equals(expected), "the API's report differs");
  const times = { native: [], api: [], npx: [] };
  for (let round = 0; round < rounds; round++) {
    times.native.push(timed(native, ["-o", out("native.txt"), map]));
    times.api.push((await apiTimed(bytes)).seconds);
    times.npx.push(timed("node", [program, "-o", out("npx.txt"), map]));
  }
  const [n, a, x] = [median(times.native), median(times.api), median(times.npx)];
  const units = /map-(\d+)/.exec(map)?.[1] ?? "-";
  console.log(`| ${basename(map)} (${mib(bytes.length)}) | ${units} | ${(n * 1000).toFixed(0)} ms | ` +
    `${(a * 1000).toFixed(0)} ms | ${(a / n).toFixed(2)} | ${(x * 1000).toFixed(0)} ms | ${(x / n).toFixed(2)} |`);
}

if (process.env.BENCH_PLAYWRIGHT) {
  const { chromium } = await import(pathToFileURL(join(process.env.BENCH_PLAYWRIGHT, "index.mjs")).href);
  const serveWeb = fileURLToPath(new URL("../tools/serve-web", import.meta.url));
  const server = spawn(serveWeb, [build, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve) =>
    server.stdout.once("data", (data) => resolve(/http:\/\/\S+/.exec(data.toString())[0])));
  const browser = await chromium.launch({
    executablePath: process.env.BENCH_CHROMIUM,
    args: ["--disable-background-networking"],
  });
  const page = await browser.newPage();
  await page.goto(url);
  console.log();
  console.log("| map | records shown after (page's own clock) | with the browser's file input |");
  console.log("|:---|---:|---:|");
  for (const map of maps) {
    const started = performance.now();
    await page.setInputFiles("#map-file", map);
    await page.waitForFunction(() => document.getElementById("spinner").hidden &&
      document.body.dataset.shownAfterMs, null, { timeout: 600_000 });
    const total = performance.now() - started;
    const shown = await page.evaluate(() => {
      const ms = document.body.dataset.shownAfterMs;
      delete document.body.dataset.shownAfterMs;
      return `${ms} ms, ${document.getElementById("record-count").textContent}`;
    });
    console.log(`| ${basename(map)} (${mib(statSync(map).size)}) | ${shown} | ${total.toFixed(0)} ms |`);
  }
  await browser.close();
  server.kill();
}
rmSync(scratch, { recursive: true, force: true });
