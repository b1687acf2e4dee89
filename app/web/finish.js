#!/usr/bin/env node
// The site's last step, after the link: the page's own files and the week packages copied in,
// the app's icons drawn, the service worker stamped with the build's version and the list of
// files it keeps, and beside every file that compresses a FILE.br and a FILE.gz for the server
// to send with Content-Encoding (app/web/serve.js; the README has the same for nginx).
//
//   node finish.js SOURCE_DIR STAGE_DIR SITE_DIR
"use strict";
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { walk } = require("./files.js");
const zlib = require("node:zlib");

// What the service worker keeps for an offline start (the packages it keeps as they come).
const kSiteFiles = ["index.html", "page.js", "game.js", "game.wasm", "game.data", "packages/packages.json",
  "manifest.webmanifest", "icon-192.png", "icon-512.png"];
// A twin that saves less than this is not worth a second copy: pictures and music are
// compressed already.
const kWorthwhile = 0.95;

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function png(width, height, pixel) {
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    rows[y * (width * 4 + 1)] = 0;
    for (let x = 0; x < width; x++) rows.set(pixel(x / width, y / height), y * (width * 4 + 1) + 1 + x * 4);
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);   // 8-bit RGBA
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// The icon: four lane arrows in the lanes' colours on a dark tile (its corners left to the
// launcher's mask, so the whole square is filled).
const kLaneColours = [[0xc2, 0x4b, 0x99], [0x00, 0xff, 0xff], [0x12, 0xfa, 0x05], [0xf9, 0x39, 0x3f]];
function iconPixel(u, v) {
  const lane = Math.min(3, Math.floor(u * 4));
  const cx = (lane + 0.5) / 4;
  const dx = (u - cx) * 4 * 2;   // -1..1 across the lane
  const dy = (v - 0.5) / 0.3;    // -1..1 over the arrow's height
  const rotations = [[-1, 0], [0, 1], [0, -1], [1, 0]];   // left, down, up, right
  const [rx, ry] = rotations[lane];
  // Along the arrow's direction and across it.
  const along = rx * dx + ry * dy;
  const across = Math.abs(-ry * dx + rx * dy);
  const inside = Math.abs(dx) < 0.9 && Math.abs(dy) < 0.9 && ((along > 0 && across < 0.8 - along * 0.8) ||
    (along <= 0 && along > -0.8 && across < 0.28));
  if (inside) return [...kLaneColours[lane], 255];
  const shade = 24 + Math.round(20 * (1 - v));
  return [shade, shade, shade + 18, 255];
}

function copyInto(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

function precompress(site) {
  for (const relative of walk(site)) {
    // A week's package is pictures and music, already compressed: its size is what is sent.
    if (/\.(br|gz|pkg)$/.test(relative)) continue;
    const file = path.join(site, relative);
    const stat = fs.statSync(file);
    const twins = [
      [`${file}.br`, (body) => zlib.brotliCompressSync(body, {
        params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } })],
      [`${file}.gz`, (body) => zlib.gzipSync(body, { level: 9 })],
    ];
    let body = null;
    for (const [twin, compress] of twins) {
      if (fs.existsSync(twin) && fs.statSync(twin).mtimeMs >= stat.mtimeMs) continue;
      body ??= fs.readFileSync(file);
      const packed = compress(body);
      fs.rmSync(twin, { force: true });
      if (packed.length < body.length * kWorthwhile) fs.writeFileSync(twin, packed);
    }
  }
}

function main() {
  const [source, stage, site] = process.argv.slice(2);
  if (!site) {
    console.error("usage: finish.js SOURCE_DIR STAGE_DIR SITE_DIR");
    process.exit(2);
  }
  for (const name of ["index.html", "page.js", "manifest.webmanifest"]) copyInto(path.join(source, name), path.join(site, name));
  // The packages of this build only: one left from an earlier build is nobody's.
  fs.rmSync(path.join(site, "packages"), { recursive: true, force: true });
  for (const relative of walk(path.join(stage, "packages"))) copyInto(path.join(stage, "packages", relative), path.join(site, "packages", relative));
  for (const size of [192, 512]) {
    const file = path.join(site, `icon-${size}.png`);
    if (!fs.existsSync(file)) fs.writeFileSync(file, png(size, size, iconPixel));
  }

  const version = crypto.createHash("sha256");
  for (const name of kSiteFiles) version.update(name).update(fs.readFileSync(path.join(site, name)));
  const stamp = version.digest("hex").slice(0, 16);
  const worker = fs.readFileSync(path.join(source, "sw.js"), "utf8")
    .replace("@VERSION@", stamp).replace('"@FILES@"', JSON.stringify(kSiteFiles));
  fs.writeFileSync(path.join(site, "sw.js"), worker);
  precompress(site);
  console.log(`finish: site version ${stamp}`);
}

main();
