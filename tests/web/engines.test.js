// The page in all three engines a phone's browser may be (tests/web/engines.js): a phone-sized
// screen, touch only, a real sound server behind each. In each: the start screen drawn, taps on
// the lanes graded, the tutorial won by ?autoplay=perfect with the server gone after one visit,
// its coins kept over a reload, and the freeplay list dragged to its last row by a finger.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");
const { engineNames, openEngine, startServices } = require("./engines.js");
const { probeInPage, startSite, waitFor } = require("./support.js");

const chosen = (process.env.ARROWFALL_WEB_ENGINES || engineNames.join(",")).split(",").filter(Boolean);
// Where the start screen's picture from each engine goes, when asked (docs/ keeps them).
const screenshots = process.env.ARROWFALL_WEB_SCREENSHOTS;

let services;

before(async () => {
  services = await startServices({ display: chosen.includes("webkit") });
});

after(async () => {
  await services?.stop();
});

// What the game's probe says of an object, its place in the page's CSS pixels.
function probe(session, name) {
  return session.evaluate(probeInPage, name);
}

async function waitForObject(session, name, seconds = 60) {
  return waitFor(`${name} on screen in ${session.name}`, async () => {
    const found = await probe(session, name);
    return found.found && found.active ? found : null;
  }, seconds);
}

const lines = (session) => session.evaluate(() => (typeof Module === "object" && Module.arrowfallLines ? Module.arrowfallLines.slice() : []));

async function waitForLine(session, prefix, seconds) {
  const line = await waitFor(`"${prefix}..." in ${session.name}`, async () => (await lines(session)).find((l) => l.startsWith(prefix)), seconds);
  return line.slice(prefix.length);
}

// The first gesture sound needs, where the engine asks for one: a tap on the prompt.
async function startSound(session) {
  await waitFor(`the sound in ${session.name}`, async () => {
    const state = await session.evaluate(() => {
      const context = Module.SDL2 && Module.SDL2.audioContext;
      const prompt = document.getElementById("prompt");
      if (!context) return { ready: false };
      const box = prompt.getBoundingClientRect();
      return { ready: context.state === "running", prompt: prompt.classList.contains("shown"), x: box.width / 2, y: box.height * 0.8 };
    });
    if (state.ready) return true;
    if (state.prompt) await session.tap(state.x, state.y);
    return false;
  }, 30);
}

// How many distinct colours a rectangle of the page's screenshot holds.
async function colours(session, rect) {
  const png = (await session.screenshot()).toString("base64");
  return session.evaluate(async ({ png, rect }) => {
    const image = new Image();
    await new Promise((resolve, reject) => { image.onload = resolve; image.onerror = reject; image.src = `data:image/png;base64,${png}`; });
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const scale = image.width / innerWidth;   // a screenshot may be at the device's pixel ratio
    const data = context.getImageData(rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return seen.size;
  }, { png, rect });
}

for (const engine of chosen) {
  describe(`the page in ${engine}`, () => {
    test("draws the start screen, and grades taps on the lanes of the tutorial", async () => {
      const site = await startSite();
      const session = await openEngine(engine, services);
      try {
        await session.goto(site.url);
        const tagline = await waitForObject(session, "Tagline");
        assert.equal(tagline.text, "Four lanes. One beat. Don't miss.");
        await waitFor("a few frames", () => session.evaluate(() => Module.arrowfallFrames > 3), 30);
        assert.ok(await colours(session, { x: 20, y: 100, width: 350, height: 600 }) > 100, "the view shows a picture");
        if (screenshots) fs.writeFileSync(path.join(screenshots, `start-390x844-${engine}.png`), await session.screenshot());

        await startSound(session);
        const lanes = [];
        for (const name of ["left", "down", "up", "right"]) lanes.push(await waitForObject(session, `Lane_${name}`, 60));
        if (screenshots) {
          await new Promise((resolve) => setTimeout(resolve, 4000));
          fs.writeFileSync(path.join(screenshots, `play-390x844-${engine}.png`), await session.screenshot());
        }
        const score = async () => (await probe(session, "Score")).text;
        const before = await score();
        // A finger on each lane whose arrow is in reach, until one of them scores.
        await waitFor(`a graded tap in ${engine}`, async () => {
          const ready = JSON.parse(await session.evaluate(() => Module.ccall("arrowfall_hittable_lanes", "string", [], [])));
          for (const lane of ready) await session.tap(lanes[lane].x, lanes[lane].y);
          return (await score()) !== before;
        }, 90);
      } finally {
        await session.close();
        await site.stop();
      }
    });

    test("wins the tutorial with the server gone after one visit, keeps its coins over a reload, and drags freeplay to its end", async () => {
      const site = await startSite();
      const session = await openEngine(engine, services);
      try {
        await session.goto(site.url);
        await waitForObject(session, "Tagline");
        await session.evaluate(() => navigator.serviceWorker.ready.then(() => true));
        await site.stop();

        await session.goto(`${site.url}?autoplay=perfect`);
        await waitForObject(session, "Tagline");
        await startSound(session);
        // The tutorial is about 70 s of music; WebKit drawing in software on a busy machine can
        // starve its sound, and the song then runs slower than the clock (300 s were seen short).
        const result = JSON.parse(await waitForLine(session, "arrowfall result ", 600));
        assert.equal(result.title, "Tutorial");
        assert.equal(result.won, true);
        assert.equal(result.miss, 0);
        assert.deepEqual(result.grades, [result.playerNotes, 0, 0, 0]);

        const menu = await waitForObject(session, "BtnMenu", 60);
        await session.tap(menu.x, menu.y);
        await waitForObject(session, "BtnStory", 60);
        const wallet = (await probe(session, "TxtCoin")).text;
        assert.notEqual(wallet, "0");
        await waitFor("the data folder written back", () => session.evaluate(() =>
          !!Module.arrowfallData && !Module.arrowfallData.busy && !Module.arrowfallData.again), 30);
        await session.reload();
        await waitForObject(session, "BtnStory", 60);   // the tutorial is not played again
        assert.equal((await probe(session, "TxtCoin")).text, wallet);

        // The freeplay list under a finger: drags up until the list stops, the last row in view.
        await waitFor("the tap on Freeplay to take", async () => {
          const button = await probe(session, "BtnFreeplay");
          if (button.found && button.active) await session.tap(button.x, button.y);
          await new Promise((resolve) => setTimeout(resolve, 500));
          const row = await probe(session, "9 3");
          return row.found && row.active;
        }, 60);
        await new Promise((resolve) => setTimeout(resolve, 1500));   // the list's entrance and the overlay
        const height = await session.evaluate(() => innerHeight);
        let list = (await probe(session, "List")).y;
        for (let drag = 0; drag < 30; drag++) {
          const points = [];
          for (let step = 0; step <= 10; step++) points.push([195, height * 0.8 - step * height * 0.05]);
          await session.drag(points);
          await new Promise((resolve) => setTimeout(resolve, 1200));
          const now = (await probe(session, "List")).y;
          if (Math.abs(now - list) < 1) break;
          list = now;
        }
        const last = await probe(session, "9 3");
        assert.ok(last.y > 0 && last.y < height, `the last song's row is in view (at ${last.y} of ${height})`);
        assert.ok(await waitForObject(session, "BtnBack", 5), "still on the freeplay screen: no row was pressed");
        if (screenshots) fs.writeFileSync(path.join(screenshots, `freeplay-390x844-${engine}.png`), await session.screenshot());
      } finally {
        await session.close();
        await site.stop();
      }
    });
  });
}
