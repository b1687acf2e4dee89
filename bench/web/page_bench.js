#!/usr/bin/env node
// The browser page's figures, in headless chromium (run after scripts/web; uses tests/web's
// playwright-core): the download (script, wasm and data), the time from navigation to the
// first frame, and the time the game's frame takes during a dense song (week 1's first song
// on Hard, reached through the menus after the tutorial, autoplayed perfectly).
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

async function tap(game, name) {
  const at = await game.waitForObject(name, 60);
  await game.page.mouse.click(at.x, at.y);
  await game.page.waitForTimeout(300);
}

(async () => {
  const sizes = {};
  for (const file of ["game.js", "game.wasm", "game.data"]) sizes[file] = fs.statSync(path.join(site, file)).size;
  console.log("download (bytes):", JSON.stringify(sizes), "total", Object.values(sizes).reduce((a, b) => a + b, 0));

  const served = await startSite();
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
  const game = await GamePage.open(context, `${served.url}?autoplay=perfect`);
  await waitFor("the first frame", async () => (await game.frames()) > 0, 120);
  const firstFrame = await game.page.evaluate(() => Module.arrowfallFirstFrame);
  console.log(`first frame: ${firstFrame.toFixed(0)} ms after navigation`);

  await game.waitForLine("arrowfall result ", 300);
  await tap(game, "BtnMenu");
  await tap(game, "BtnStory");
  await tap(game, "BtnNextWeek");
  await tap(game, "BtnNextMode");
  await tap(game, "BtnNextMode");
  const mode = await game.probe("TxtMode");
  const week = await game.probe("TxtWeek");
  await tap(game, "BtnStart");
  await game.waitForObject("Lane_left", 60);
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
  console.log(`song: ${week.text}, ${mode.text}`);
  console.log("game frame (ms):", JSON.stringify(statistics(frameMs)));
  console.log("between animation frames (ms):", JSON.stringify(statistics(intervals.slice(1))));
  await browser.close();
  served.server.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
