// The browser tests' fixture: the built site served on 127.0.0.1, Debian's chromium through
// playwright-core, and a page whose console lines and frames the tests can wait on.
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const { spawn } = require("node:child_process");
const readline = require("node:readline");
const { chromium } = require("playwright-core");
const { serve } = require("../../app/web/serve.js");

const root = path.resolve(__dirname, "../..");
const site = process.env.ARROWFALL_WEB_SITE || path.join(root, "build-web/site");

// Waits for `probe` to give something truthy, polling; fails with `what` after `seconds`.
async function waitFor(what, probe, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) assert.fail(`gave up waiting for ${what} after ${seconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The built site (or `folder`) on a free port; `files` (path -> text) plays files the host adds, such as its
// settings.json. `asked` lists every path the server was asked for. stop() ends the server
// and every connection, as a lost network would.
async function startSite(files = {}, port = 0, folder = site) {
  return new Promise((resolve) => serve(folder, port, (server, url) => {
    const asked = [];
    server.on("request", (request) => asked.push(new URL(request.url, url).pathname));
    resolve({ server, url, asked, stop: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }) });
  }, { files }));
}

async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ARROWFALL_CHROMIUM || "/usr/bin/chromium",
    args: [
      "--no-sandbox", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--enable-unsafe-swiftshader",
      // Headless runs have nobody to tap: sound may start without the first gesture.
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
}

// Run inside the page (every engine's evaluate sends its source): what arrowfall_probe says of
// a named object (found, active, x and y, text), its place turned into the page's CSS pixels.
function probeInPage(objectName) {
  if (typeof Module !== "object" || !Module.arrowfallFrames) return { found: false };
  const answer = JSON.parse(Module.ccall("arrowfall_probe", "string", ["string"], [objectName]));
  const canvas = Module.canvas;
  const box = canvas.getBoundingClientRect();
  if (answer.found) {
    answer.x = box.left + (answer.x * box.width) / canvas.width;
    answer.y = box.top + (answer.y * box.height) / canvas.height;
  }
  return answer;
}

// One open page of the game: every console line it logged, and probes of the running game.
class GamePage {
  constructor(page) {
    this.page = page;
    this.lines = [];
    page.on("console", (message) => this.lines.push(message.text()));
    page.on("pageerror", (error) => this.lines.push(`pageerror: ${error.message} ${error.stack}`));
  }

  static async open(context, url) {
    const game = new GamePage(await context.newPage());
    await game.page.goto(url);
    return game;
  }

  frames() {
    return this.page.evaluate(() => (typeof Module === "object" && Module.arrowfallFrames) || 0);
  }

  // What arrowfall_probe says of a named object: found, active, x and y in CSS pixels, text.
  async probe(name) {
    return this.page.evaluate(probeInPage, name);
  }

  async waitForObject(name, seconds) {
    return waitFor(`${name} on screen`, async () => {
      const found = await this.probe(name);
      return found.found && found.active ? found : null;
    }, seconds);
  }

  async waitForLine(prefix, seconds) {
    const line = await waitFor(`a console line "${prefix}..."`, async () => this.lines.find((l) => l.startsWith(prefix)), seconds);
    return line.slice(prefix.length);
  }

  // The data folder has no write to IndexedDB in flight.
  async waitForSavedData() {
    await waitFor("the data folder written back", () =>
      this.page.evaluate(() => !!Module.arrowfallData && !Module.arrowfallData.busy && !Module.arrowfallData.again));
  }
}

// The Socket.IO test peer (tests/peers/server.js) on a free port, its report lines collected.
async function startPeer() {
  const child = spawn(process.execPath, [path.join(root, "tests/peers/server.js"), "--port", "0"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const seen = [];
  readline.createInterface({ input: child.stdout }).on("line", (line) => {
    try {
      seen.push(JSON.parse(line));
    } catch {
      // not a report line
    }
  });
  const listening = await waitFor("the Socket.IO peer to listen", async () => seen.find((s) => s.type === "listening"), 30);
  return { child, seen, port: listening.port, stop: () => child.kill() };
}

module.exports = { GamePage, launchBrowser, probeInPage, site, startPeer, startSite, waitFor };
