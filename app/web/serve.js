#!/usr/bin/env node
// Serves a folder (the built site) on 127.0.0.1 as a real static host would: the types a
// browser needs to stream WebAssembly, and a file's precompressed twin (FILE.br, FILE.gz, made
// by the build) sent with Content-Encoding when the browser accepts it.
//   node serve.js DIR [PORT]   (port 0: any free one; prints "serving URL")
// From a script, serve(DIR, PORT, onListening, {files}) also answers the paths of `files`
// (path -> text) with that text, so a test can play the host's own settings.json.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".png": "image/png", ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};

// Brotli first: it is the smaller of the two for everything the build writes.
const encodings = [["br", ".br"], ["gzip", ".gz"]];

function accepted(request) {
  const header = String(request.headers["accept-encoding"] || "");
  const names = new Set();
  for (const part of header.split(",")) {
    const [name, ...parameters] = part.trim().split(";");
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith("q="));
    if (name && !(q && Number(q.slice(2)) === 0)) names.add(name.toLowerCase());
  }
  return names;
}

function statFile(file) {
  return new Promise((resolve) => fs.stat(file, (error, stat) => resolve(!error && stat.isFile() ? stat : null)));
}

function serve(root, port, onListening, { files = {} } = {}) {
  const base = path.resolve(root);
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let name;
    try {
      name = decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname);
    } catch {
      response.writeHead(400).end();   // a malformed percent-escape
      return;
    }
    if (Object.hasOwn(files, name)) {
      const body = Buffer.from(files[name]);
      response.writeHead(200, {
        "Content-Type": types[path.extname(name)] || "application/octet-stream",
        "Content-Length": body.length, "Cache-Control": "no-cache",
      });
      response.end(body);
      return;
    }
    const file = path.join(base, name);
    if (!file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    const stat = await statFile(file);
    if (!stat) {
      response.writeHead(404).end();
      return;
    }
    const headers = {
      "Content-Type": types[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
      "Vary": "Accept-Encoding",
    };
    let sent = file;
    let size = stat.size;
    const wanted = accepted(request);
    for (const [encoding, suffix] of encodings) {
      if (!wanted.has(encoding)) continue;
      const twin = await statFile(file + suffix);
      if (!twin) continue;
      sent = file + suffix;
      size = twin.size;
      headers["Content-Encoding"] = encoding;
      break;
    }
    headers["Content-Length"] = size;
    response.writeHead(200, headers);
    if (request.method === "HEAD") {
      response.end();
      return;
    }
    fs.createReadStream(sent).pipe(response);
  });
  server.listen(port, "127.0.0.1", () => onListening(server, `http://127.0.0.1:${server.address().port}/`));
  return server;
}

module.exports = { serve };

if (require.main === module) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error("usage: serve.js DIR [PORT]");
    process.exit(2);
  }
  serve(root, Number(port || 8080), (server, url) => console.log(`serving ${url}`));
}
