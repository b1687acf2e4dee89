#!/usr/bin/env node
// How closely the page judges a press at the moment it happened, in headless chromium (run
// after scripts/web; uses tests/web's playwright-core). Through the DevTools protocol, key
// presses (Input.dispatchKeyEvent) and finger taps (Input.dispatchTouchEvent) on the lanes of
// a first start's tutorial, each with the `timestamp` of the moment it is sent, so the browser
// gives the page's event that moment as its timeStamp whatever the page is busy with when
// the event reaches it.
//
// The truth of each press is the song clock at its event's timeStamp: the page keeps every
// frame's song clock and the moment it was read (Module.arrowfallClock), and between two
// frames the clock runs straight. Each judged press (arrowfall_judged_presses) is held against
// the nearest down or up event's truth; its error is what a player's judged offset is off by.
// A tutorial offers about 48 notes, so the presses asked for take a few first starts, each in
// a fresh browser context. Prints, for keys, touches and both, the count, the mean error (signed), the mean and the
// 99th percentile of its magnitude, in milliseconds.
//   node bench/web/input_timing_bench.js [PRESSES]
"use strict";
const { performance } = require("node:perf_hooks");
const { GamePage, launchBrowser, startSite } = require("../../tests/web/support.js");

const wanted = Number(process.argv[2] || 150);
const kLaneKeys = [["a", "KeyA", 65], ["s", "KeyS", 83], ["w", "KeyW", 87], ["d", "KeyD", 68]];
const kHoldMs = 25;
// A judged press further than this from every event is taken for some other press's (none
// should be; they are counted apart).
const kMatchMs = 60;

// The moment now, as the protocol's timestamps count it: seconds since the epoch.
const epochSeconds = () => (performance.timeOrigin + performance.now()) / 1000;

function interpolate(samples, at) {
  let high = samples.findIndex((s) => s[0] >= at);
  if (high <= 0) return null;   // before the first frame kept, or after the last
  const [p0, s0] = samples[high - 1];
  const [p1, s1] = samples[high];
  return s0 + ((at - p0) / (p1 - p0)) * (s1 - s0);
}

function figures(errors) {
  if (errors.length === 0) return "none judged";
  const magnitudes = errors.map(Math.abs).sort((a, b) => a - b);
  const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;
  const p99 = magnitudes[Math.min(magnitudes.length - 1, Math.floor(0.99 * magnitudes.length))];
  return `${errors.length} presses: error mean ${mean(errors).toFixed(3)} ms, |error| mean ${mean(magnitudes).toFixed(3)} ms, ` +
    `p99 ${p99.toFixed(3)} ms, max ${magnitudes[magnitudes.length - 1].toFixed(3)} ms`;
}

// One first start's tutorial, pressed on every note it offers up to `budget` presses; the
// error of each judged press, by kind.
async function playTutorial(browser, site, budget, errors) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  try {
    // Every down and up event's own timeStamp, as the page was given it.
    await context.addInitScript(() => {
      window.benchEvents = [];
      for (const type of ["keydown", "keyup", "touchstart", "touchend"])
        window.addEventListener(type, (event) => window.benchEvents.push([type, event.timeStamp]), { capture: true });
    });
    const game = await GamePage.open(context, site.url);
    const protocol = await context.newCDPSession(game.page);
    await game.waitForObject("Lane_left", 120);
    const lanes = [];
    for (const name of ["left", "down", "up", "right"]) lanes.push(await game.probe(`Lane_${name}`));

    let sent = 0;
    while (sent < budget && !game.lines.some((l) => l.startsWith("arrowfall result "))) {
      const ready = JSON.parse(await game.page.evaluate(() => Module.ccall("arrowfall_hittable_lanes", "string", [], [])));
      if (ready.length === 0) {
        await game.page.waitForTimeout(5);
        continue;
      }
      const lane = ready[0];
      if (sent % 2 === 0) {
        const [key, code, keyCode] = kLaneKeys[lane];
        const event = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
        await protocol.send("Input.dispatchKeyEvent", { type: "keyDown", text: key, ...event, timestamp: epochSeconds() });
        await game.page.waitForTimeout(kHoldMs);
        await protocol.send("Input.dispatchKeyEvent", { type: "keyUp", ...event, timestamp: epochSeconds() });
      } else {
        const point = { x: lanes[lane].x, y: lanes[lane].y, id: 1 };
        await protocol.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point], timestamp: epochSeconds() });
        await game.page.waitForTimeout(kHoldMs);
        await protocol.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [], timestamp: epochSeconds() });
      }
      ++sent;
      await game.page.waitForTimeout(40);
    }
    const { judged, samples, events } = await game.page.evaluate(() => ({
      judged: JSON.parse(Module.ccall("arrowfall_judged_presses", "string", [], [])),
      samples: Module.arrowfallClock || [],
      events: window.benchEvents,
    }));
    const truths = [];
    for (const [type, stamp] of events) {
      const songMs = interpolate(samples, stamp);
      if (songMs !== null) truths.push({ kind: type.startsWith("key") ? "key" : "touch", songMs });
    }
    // A press is held against the nearest down or up event: a long note is judged at its lift.
    let unmatched = 0;
    for (const ms of judged) {
      let best = null;
      for (const truth of truths) if (!best || Math.abs(truth.songMs - ms) < Math.abs(best.songMs - ms)) best = truth;
      if (!best || Math.abs(best.songMs - ms) > kMatchMs) ++unmatched;
      else errors[best.kind].push(ms - best.songMs);
    }
    console.log(`a tutorial: ${sent} presses sent, ${judged.length} judged` +
      (unmatched ? `, ${unmatched} with no event within ${kMatchMs} ms (left out)` : ""));
    return { sent, lines: game.lines };
  } finally {
    await context.close();
  }
}

(async () => {
  const site = await startSite();
  const browser = await launchBrowser();
  try {
    const errors = { key: [], touch: [] };
    let lines = [];
    for (let sent = 0; sent < wanted;) {
      const played = await playTutorial(browser, site, wanted - sent, errors);
      if (played.sent === 0) throw new Error("the tutorial offered no note to press");
      sent += played.sent;
      lines = played.lines;
    }
    console.log(`keys:    ${figures(errors.key)}`);
    console.log(`touches: ${figures(errors.touch)}`);
    console.log(`all:     ${figures(errors.key.concat(errors.touch))}`);
    const latency = lines.filter((l) => /latency/.test(l));
    if (latency.length) console.log(latency.join("\n"));
  } finally {
    await browser.close();
    site.server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
