// tools/serve-web on a page folder of its own, on 127.0.0.1: a request that
// names no file it may serve gets 400 or 404, and the server goes on.
// tools/wasm-tests runs it with node --test.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";

const serveWeb = fileURLToPath(new URL("../../tools/serve-web", import.meta.url));
const build = mkdtempSync(join(tmpdir(), "serve-web-"));
const web = join(build, "web");
mkdirSync(web);
writeFileSync(join(web, "index.html"), "<!doctype html><title>page</title>\n");

after(() => rmSync(build, { recursive: true, force: true }));

// A server of the test's own, ended with it; `ended` says why it ended early.
async function serve(t) {
  const server = spawn(serveWeb, [build, "0"], { stdio: ["ignore", "pipe", "pipe"] });
  const state = { port: 0, ended: null };
  let stderr = "";
  server.stderr.on("data", (data) => (stderr += data));
  server.once("exit", (code, signal) => (state.ended = `serve-web ended (${code ?? signal}): ${stderr}`));
  t.after(() => server.kill());
  state.port = await new Promise((resolve, reject) => {
    server.stdout.once("data", (data) => resolve(Number(/:(\d+)\//.exec(data.toString())[1])));
    server.once("exit", () => reject(new Error(state.ended)));
  });
  return state;
}

// The status and body of GET `path`, sent as it is (no encoding by the client).
function get(port, path) {
  return new Promise((resolve, reject) => {
    const call = request({ host: "127.0.0.1", port, path, timeout: 5_000 }, (response) => {
      let body = "";
      response.on("data", (data) => (body += data));
      response.on("end", () => resolve({ status: response.statusCode, body }));
      response.on("error", reject);
    });
    call.on("timeout", () => call.destroy(new Error(`GET ${path}: no answer in 5 s`)));
    call.on("error", reject);
    call.end();
  });
}

test("a path that maps to no file: 400 or 404, and the page still served", async (t) => {
  const cases = [
    ["/%ff", 400],
    ["/%e9t%e9.html", 400],
    ["/%00", 400],
    ["/index.html%00.txt", 400],
    ["/%2e%2e/%2e%2e/etc/passwd", 404],
    ["/missing.html", 404],
    ["/index.html/", 404],
  ];
  for (const [path, status] of cases) {
    const server = await serve(t);
    assert.equal((await get(server.port, path)).status, status, path);
    const page = await get(server.port, "/");
    assert.equal(page.status, 200, `/ after ${path}`);
    assert.match(page.body, /<title>page<\/title>/);
    assert.equal(server.ended, null, `after ${path}`);
  }
});

test("a file that comes and goes while it is asked for", async (t) => {
  const server = await serve(t);
  // Renamed away and back all the while, so that it goes between the server's
  // steps: found, then gone before it is opened or read.
  const file = join(web, "coming.txt");
  const away = join(build, "away.txt");
  writeFileSync(file, "x".repeat(100_000));
  const mover = spawn(process.execPath, [
    "-e",
    `const fs = require("node:fs");
     const end = Date.now() + 20_000;
     while (Date.now() < end) { fs.renameSync(${JSON.stringify(file)}, ${JSON.stringify(away)});
       fs.renameSync(${JSON.stringify(away)}, ${JSON.stringify(file)}); }`,
  ]);
  try {
    const seen = new Map();
    for (let i = 0; i < 2_000 && server.ended === null; i++) {
      const { status, body } = await get(server.port, "/coming.txt").catch(() => ({ status: "no answer" }));
      const what = status === 200 && body.length !== 100_000 ? `200 with ${body.length} bytes` : status;
      seen.set(what, (seen.get(what) ?? 0) + 1);
    }
    assert.equal(server.ended, null);
    // Both outcomes met, and no other.
    assert.deepEqual([...seen.keys()].sort(), [200, 404], JSON.stringify([...seen]));
  } finally {
    mover.kill();
  }
  assert.equal((await get(server.port, "/")).status, 200);
});
