#!/usr/bin/env node
// Splits the desktop build's generated resources into what the page needs before its first
// frame (the core, preloaded as game.data) and one package per story week (its songs' music
// and its figures' sheets), fetched when the player first opens that week. Pictures and music
// are re-encoded for the page on the way: PNGs to a 256-colour palette (pngquant; a picture it
// cannot keep close enough to stays as it is), music at a lower Vorbis quality (sox). The
// desktop build keeps its own files.
//
//   node stage.js RESOURCES CATALOGUE_H OUT [JOBS]
//
// OUT/core/          the core's files, for --preload-file
// OUT/encoded-KEY/   re-encoded files, kept between runs (redone only when the source is newer;
//                    KEY names the encoders' settings, so a change of them starts afresh)
// OUT/packages/      week-N.pkg, each its files back to back, and packages.json, their index:
//   {"packages": {"week-3": {"label": "Week 3", "file": "packages/week-3.<hash>.pkg", "bytes": N,
//    "sha256": HEX, "files": [[path under /resources, offset, size], ...]}}}
// A package's file name carries its content hash, so a build that changes a week never meets
// an old copy of it in a cache, and one that does not change it keeps the copy players have.
"use strict";
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { walk } = require("./files.js");
const { execFile } = require("node:child_process");

// The music's Vorbis quality for the page (sox -C): 0 is about 55 kbit/s on the generated songs,
// against about 102 for the desktop's, and still clean on a phone's speaker or earphones.
const kVorbisQuality = "0";
// pngquant's floor: below it the picture is kept as it was. Without dithering (--nofs) the
// art's flat fills and soft gradients quantise to about half the bytes of a dithered palette,
// with no visible bands at a phone's pixel size; dithering noise also defeats PNG's filters.
const kPaletteQuality = "65-100";
const kPngquant = ["--force", "--skip-if-larger", "--nofs", "--speed", "1", "--quality", kPaletteQuality];

// The weeks and their songs' titles and figure keys, in the catalogue's order (state/Catalogue.h).
function readCatalogue(file) {
  const text = fs.readFileSync(file, "utf8");
  const table = text.slice(text.indexOf("kWeeks{{"), text.indexOf("kSongCount"));
  const weeks = [];
  const entry = /\{"([^"]+)", (\d+), (?:"([^"]+)"\}|\{\{)/g;
  for (let m; (m = entry.exec(table));) {
    if (m[3] === undefined) weeks.push({ title: m[1], songs: [] });
    else weeks[weeks.length - 1].songs.push({ title: m[1], character: m[3] });
  }
  const count = Number((text.match(/kSongCount = (\d+)/) || [])[1]);
  const songs = weeks.reduce((sum, week) => sum + week.songs.length, 0);
  if (!weeks.length || songs !== count) throw new Error(`${file}: read ${songs} songs, the table says ${count}`);
  return weeks;
}

function run(program, args) {
  return new Promise((resolve) => execFile(program, args, (error) => resolve(error ? error.code ?? 1 : 0)));
}

// The page's form of one resource, made once and kept while the source is older.
async function encode(resources, encoded, relative) {
  const source = path.join(resources, relative);
  const target = path.join(encoded, relative);
  const extension = path.extname(relative);
  if (extension !== ".png" && extension !== ".ogg") return source;
  if (fs.existsSync(target) && fs.statSync(target).mtimeMs >= fs.statSync(source).mtimeMs) return target;
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const partial = `${target}.partial${extension}`;
  fs.rmSync(partial, { force: true });
  const status = extension === ".png"
    ? await run("pngquant", [...kPngquant, "--output", partial, source])
    : await run("sox", [source, "-C", kVorbisQuality, partial]);
  // pngquant's 98 and 99: larger, or not close enough. Either way the original is the answer.
  if (status === 0 && fs.existsSync(partial) && fs.statSync(partial).size < fs.statSync(source).size) fs.renameSync(partial, target);
  else if (extension === ".png" && (status === 98 || status === 99 || status === 0)) fs.copyFileSync(source, target);
  else throw new Error(`${relative}: ${extension === ".png" ? "pngquant" : "sox"} failed (status ${status})`);
  fs.rmSync(partial, { force: true });
  return target;
}

async function inParallel(items, jobs, work) {
  const results = new Array(items.length);
  let next = 0;
  await Promise.all(Array.from({ length: jobs }, async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await work(items[index]);
    }
  }));
  return results;
}

async function main() {
  const [resources, catalogueFile, out, jobsText] = process.argv.slice(2);
  if (!out) {
    console.error("usage: stage.js RESOURCES CATALOGUE_H OUT [JOBS]");
    process.exit(2);
  }
  const jobs = Math.max(1, Number(jobsText) || 4);
  const weeks = readCatalogue(catalogueFile);
  const owner = new Map();   // resource path -> package name
  weeks.forEach((week, index) => {
    if (index === 0) return;   // the tutorial is played before anything could be fetched
    const name = `week-${index}`;
    for (const song of week.songs) {
      owner.set(`Music/${song.title}.ogg`, name);
      for (const who of ["opponent", "player"])
        for (const suffix of [".png", ".atlas.json"]) owner.set(`Sprites/Characters/${song.character}/${who}${suffix}`, name);
    }
  });

  const files = walk(resources);
  fs.mkdirSync(out, { recursive: true });
  const settings = crypto.createHash("sha256").update(JSON.stringify([kVorbisQuality, kPngquant])).digest("hex").slice(0, 8);
  const encodedRoot = path.join(out, `encoded-${settings}`);
  for (const old of fs.readdirSync(out)) if (old.startsWith("encoded") && old !== `encoded-${settings}`) fs.rmSync(path.join(out, old), { recursive: true, force: true });
  const encoded = await inParallel(files, jobs, (relative) => encode(resources, encodedRoot, relative));

  const core = path.join(out, "core");
  fs.rmSync(core, { recursive: true, force: true });
  const contents = new Map();
  files.forEach((relative, index) => {
    const name = owner.get(relative);
    if (!name) {
      fs.mkdirSync(path.dirname(path.join(core, relative)), { recursive: true });
      fs.copyFileSync(encoded[index], path.join(core, relative));
      return;
    }
    if (!contents.has(name)) contents.set(name, []);
    contents.get(name).push([relative, encoded[index]]);
  });

  const packagesDir = path.join(out, "packages");
  fs.rmSync(packagesDir, { recursive: true, force: true });
  fs.mkdirSync(packagesDir, { recursive: true });
  const index = { packages: {} };
  weeks.forEach((week, number) => {
    const name = `week-${number}`;
    if (!contents.has(name)) return;
    const parts = [];
    const table = [];
    let offset = 0;
    for (const [relative, file] of contents.get(name)) {
      const bytes = fs.readFileSync(file);
      table.push([`/resources/${relative}`, offset, bytes.length]);
      parts.push(bytes);
      offset += bytes.length;
    }
    const body = Buffer.concat(parts);
    const sha256 = crypto.createHash("sha256").update(body).digest("hex");
    const file = `packages/${name}.${sha256.slice(0, 12)}.pkg`;
    fs.writeFileSync(path.join(out, file), body);
    index.packages[name] = { label: `Week ${number}`, title: week.title, file, bytes: body.length, sha256, files: table };
  });
  fs.writeFileSync(path.join(packagesDir, "packages.json"), JSON.stringify(index));
  const coreBytes = walk(core).reduce((sum, relative) => sum + fs.statSync(path.join(core, relative)).size, 0);
  console.log(`stage: core ${(coreBytes / 1e6).toFixed(2)} MB; ` +
    Object.entries(index.packages).map(([name, p]) => `${name} ${(p.bytes / 1e6).toFixed(2)} MB`).join(", "));
}

main().catch((error) => {
  console.error(`stage: ${error.message}`);
  process.exit(1);
});
