#!/usr/bin/env node
// The browser page's figures, in headless chromium (run after scripts/web; uses tests/web's
// playwright-core): the bytes a first visit transfers before the first frame (as served by
// app/web/serve.js, compressed where the browser accepts it), each week package's bytes, the
// time from navigation to the first frame, and the time the game's frame takes during a dense song (week 2's song on Alt,
// bought in freeplay after the tutorial, autoplayed perfectly; the game's frame is the last
// 1200 frames the page kept).
//   node bench/web/page_bench.js [SECONDS-OF-PLAY]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { GamePage, launchBrowser, startSite, waitFor } = require("../../tests/web/support.js");

const site = process.env.ARROWFALL_WEB_SITE || path.resolve(__dirname, "../../build-web/site");
const playSeconds = Number(process.argv[2] || 30);

function statistics(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((sum, v) => sum + v, 0) / sorted.length;
  return { frames: sorted.length, mean: mean.toFixed(2), median: at(0.5).toFixed(2), p95: at(0.95).toFixed(2), max: sorted[sorted.length - 1].toFixed(2) };
}

// Taps `name` until `done()` holds: a tap while the loading overlay still covers a new screen
// does not count, and the overlay leaves the buttons under it findable.
async function tapUntil(game, name, done) {
  await waitFor(`the tap on ${name} to take`, async () => {
    const at = await game.probe(name);
    if (at.found && at.active) {
      await game.page.mouse.click(at.x, at.y);
      await game.page.waitForTimeout(500);
    }
    return done();
  }, 120);
}

async function tap(game, name) {
  const at = await game.waitForObject(name, 60);
  await game.page.mouse.click(at.x, at.y);
}

const shows = (game, name) => async () => {
  const found = await game.probe(name);
  return found.found && found.active;
};

const changes = async (game, name) => {
  const before = (await game.probe(name)).text;
  return async () => (await game.probe(name)).text !== before;
};

// Week 2's one song (1000 coins), whose Alt chart is among the densest the catalogue has.
const kRow = "2 0";
const kDifficulty = "Alt";

let shownGame;

(async () => {
  const index = path.join(site, "packages/packages.json");
  if (fs.existsSync(index)) {
    const packages = JSON.parse(fs.readFileSync(index, "utf8")).packages;
    console.log("week packages (bytes):", JSON.stringify(Object.fromEntries(Object.entries(packages).map(([name, p]) => [name, p.bytes]))));
  } else {
    console.log("week packages: none (every resource is in game.data)");
  }

  const served = await startSite();
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
  const game = await GamePage.open(context, `${served.url}?autoplay=perfect`);
  shownGame = game;
  await waitFor("the first frame", async () => (await game.frames()) > 0, 120);
  const firstFrame = await game.page.evaluate(() => Module.arrowfallFirstFrame);
  console.log(`first frame: ${firstFrame.toFixed(0)} ms after navigation`);
  // What came over the wire before that frame: the page and every file it had finished
  // fetching by then (transferSize: the body as sent, encoded, plus its headers).
  const transferred = await game.page.evaluate((before) => {
    const entries = [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")];
    const files = {};
    for (const entry of entries) {
      if (entry.responseEnd > before) continue;
      const name = new URL(entry.name).pathname.replace(/^\//, "") || "index.html";
      files[name] = (files[name] || 0) + entry.transferSize;
    }
    return files;
  }, firstFrame);
  const total = Object.values(transferred).reduce((a, b) => a + b, 0);
  console.log(`transferred before the first frame: ${total} bytes (${(total / 1e6).toFixed(2)} MB):`, JSON.stringify(transferred));

  await game.waitForLine("arrowfall result ", 300);
  // Coins for a song of week 2: the tutorial's reward five times over, through the win screen's
  // video; then the song bought in freeplay and played on its densest chart.
  const coins = async () => Number(((await game.probe("TxtCoinReward")).text || "").replace(/[^0-9]/g, ""));
  const reward = await waitFor("the win's reward", coins, 60);
  await tap(game, "BtnReward");
  await game.waitForObject("AdClose", 60);
  await game.page.waitForTimeout(7000);   // the video's length: closed before, it earns nothing
  await tap(game, "AdClose");
  await waitFor("the video's reward", async () => (await coins()) >= 5 * reward, 120);
  await tapUntil(game, "BtnMenu", shows(game, "BtnFreeplay"));
  await tapUntil(game, "BtnFreeplay", shows(game, `${kRow}/Backing`));
  await game.page.waitForTimeout(1000);   // the list's own entrance
  await tapUntil(game, `${kRow}/BtnUnlock`, shows(game, `${kRow}/BtnPlay`));
  while ((await game.probe(`${kRow}/BtnDifficultyLabel`)).text !== kDifficulty)
    await tapUntil(game, `${kRow}/BtnDifficulty`, await changes(game, `${kRow}/BtnDifficultyLabel`));
  const week = await game.probe(`${kRow}/Title`);
  await tapUntil(game, `${kRow}/BtnPlay`, shows(game, "Lane_left"));
  await game.page.waitForTimeout(3000);   // past the countdown
  await game.page.evaluate(() => { Module.arrowfallFrameMs.length = 0; });
  const intervals = await game.page.evaluate((seconds) => new Promise((resolve) => {
    const out = [];
    let last = performance.now();
    const end = last + seconds * 1000;
    const step = (now) => {
      out.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(step);
      else resolve(out);
    };
    requestAnimationFrame(step);
  }), playSeconds);
  const frameMs = await game.page.evaluate(() => Module.arrowfallFrameMs.slice());
  console.log(`song: ${week.text}, ${kDifficulty}`);
  console.log("game frame (ms):", JSON.stringify(statistics(frameMs)));
  console.log("between animation frames (ms):", JSON.stringify(statistics(intervals.slice(1))));
  await browser.close();
  served.server.close();
})().catch(async (error) => {
  console.error(error);
  if (shownGame) {
    const picture = path.join(require("node:os").tmpdir(), "page_bench_failure.png");
    await shownGame.page.screenshot({ path: picture }).catch(() => {});
    console.error(`the page as it stood: ${picture}`);
  }
  process.exit(1);
});
