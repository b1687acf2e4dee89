// The page's static server (app/web/serve.js) as a browser meets it: no browser needed.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { after, before, describe, test } = require("node:test");
const { serve } = require("../../app/web/serve.js");

let folder;
let site;

function get(pathname, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(`${site.url}${pathname.replace(/^\//, "")}`, { headers }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "serve-test-"));
  const script = "console.log('the game');\n".repeat(50);
  fs.writeFileSync(path.join(folder, "game.js"), script);
  fs.writeFileSync(path.join(folder, "game.js.br"), zlib.brotliCompressSync(script));
  fs.writeFileSync(path.join(folder, "game.js.gz"), zlib.gzipSync(script));
  fs.writeFileSync(path.join(folder, "plain.json"), "{}");
  site = await new Promise((resolve) =>
    serve(folder, 0, (server, url) => resolve({ server, url }), { files: { "/settings.json": '{"a":1}' } }));
});

after(() => {
  site?.server.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

describe("the page's server", () => {
  test("sends the precompressed twin the browser accepts, and the file itself otherwise", async () => {
    const cases = [
      { accept: "gzip, deflate, br", encoding: "br", decode: zlib.brotliDecompressSync },
      { accept: "gzip", encoding: "gzip", decode: zlib.gunzipSync },
      { accept: "br;q=0, gzip;q=0.5", encoding: "gzip", decode: zlib.gunzipSync },
      { accept: "", encoding: undefined, decode: (body) => body },
    ];
    const plain = fs.readFileSync(path.join(folder, "game.js"));
    for (const { accept, encoding, decode } of cases) {
      const answer = await get("/game.js", { "accept-encoding": accept });
      assert.equal(answer.status, 200, accept);
      assert.equal(answer.headers["content-encoding"], encoding, accept);
      assert.equal(answer.headers["content-type"], "text/javascript", accept);
      assert.equal(answer.headers.vary, "Accept-Encoding", accept);
      assert.equal(Number(answer.headers["content-length"]), answer.body.length, accept);
      assert.deepEqual(decode(answer.body), plain, accept);
    }
    // A file the build left uncompressed goes as it is, whatever the browser accepts.
    const json = await get("/plain.json", { "accept-encoding": "br, gzip" });
    assert.equal(json.headers["content-encoding"], undefined);
    assert.equal(json.body.toString(), "{}");
  });

  test("answers a malformed or hostile path with an error and goes on serving", async () => {
    const cases = [["/%E0%A4%A", 400], ["/%", 400], ["/..%2F..%2Fetc%2Fpasswd", 403], ["/missing.js", 404]];
    for (const [pathname, status] of cases) assert.equal((await get(pathname)).status, status, pathname);
    assert.equal((await get("/plain.json")).status, 200, "still serving");
  });

  test("answers a path the script gave it with that text", async () => {
    const answer = await get("/settings.json");
    assert.equal(answer.status, 200);
    assert.equal(answer.headers["content-type"], "application/json");
    assert.equal(answer.body.toString(), '{"a":1}');
  });
});
