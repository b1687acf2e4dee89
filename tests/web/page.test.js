// The game in a real browser: Debian's chromium, headless, on the page scripts/web builds.
"use strict";
const assert = require("node:assert/strict");
const { after, before, describe, test } = require("node:test");
const { GamePage, launchBrowser, startPeer, startSite, waitFor } = require("./support.js");

let site;
let browser;

before(async () => {
  site = await startSite();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  site?.server.close();
});

// The colours of the page's pixels in a rectangle, read from a screenshot.
async function pixels(game, rect) {
  const png = (await game.page.screenshot()).toString("base64");
  return game.page.evaluate(async ({ png, rect }) => {
    const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const data = context.getImageData(rect.x, rect.y, rect.width, rect.height).data;
    const colours = [];
    for (let i = 0; i < data.length; i += 4) colours.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return colours;
  }, { png, rect });
}

describe("the browser page", () => {
  test("draws the start screen, letterboxed in a window wider than the view", async () => {
    const context = await browser.newContext({ viewport: { width: 900, height: 600 } });
    try {
      const game = await GamePage.open(context, site.url);
      const tagline = await game.waitForObject("Tagline", 60);
      assert.equal(tagline.text, "Four lanes. One beat. Don't miss.");
      await waitFor("a few frames", async () => (await game.frames()) > 3);
      // 600 pixels high holds 1366 layout units: the 768-unit view is 337 pixels wide, centred.
      const view = new Set(await pixels(game, { x: 300, y: 50, width: 300, height: 500 }));
      const bar = new Set(await pixels(game, { x: 0, y: 0, width: 250, height: 600 }));
      assert.ok(view.size > 100, `the view shows a picture (${view.size} colours)`);
      assert.equal(bar.size, 1, "the bar beside the view is one flat colour");
      assert.ok(Math.abs(tagline.x - 450) < 2, `the view is centred (tagline at x=${tagline.x})`);
      assert.ok(!game.lines.some((line) => line.startsWith("pageerror")), game.lines.join("\n"));
    } finally {
      await context.close();
    }
  });

  test("while the browser holds the sound back, a prompt asks for a tap, and that tap only starts the sound", async () => {
    const context = await browser.newContext({ viewport: { width: 405, height: 720 }, hasTouch: true });
    try {
      const game = await GamePage.open(context, site.url);
      await game.waitForObject("Tagline", 60);
      const audio = () => game.page.evaluate(() => Module.SDL2?.audioContext?.state);
      await waitFor("the game's sound to be open", async () => (await audio()) === "running", 30);
      const prompt = game.page.locator("#prompt");
      assert.equal(await prompt.isVisible(), false, "no prompt while the sound plays");

      // Chromium under automation lets sound start on its own whatever the autoplay policy,
      // so the test holds the sound back as a browser does before the first gesture.
      await game.page.evaluate(() => {
        window.canvasPresses = 0;
        Module.canvas.addEventListener("pointerdown", () => window.canvasPresses++);
        return Module.SDL2.audioContext.suspend();
      });
      await waitFor("the prompt", () => prompt.isVisible(), 60);
      assert.equal(await prompt.textContent(), "tap to start");

      const box = await prompt.boundingBox();
      await game.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await waitFor("the sound to start", async () => (await audio()) === "running", 60);
      await waitFor("the prompt to go", async () => !(await prompt.isVisible()), 60);
      assert.equal(await game.page.evaluate(() => window.canvasPresses), 0, "the tap went to the prompt, not to the game beneath it");
    } finally {
      await context.close();
    }
  });

  test("sound that cannot start is given 3 s after the tap, then the tutorial plays without it on the frame clock", async () => {
    const context = await browser.newContext({ viewport: { width: 405, height: 720 }, hasTouch: true });
    try {
      // A browser with no way to sound: every AudioContext stays suspended whatever is asked.
      await context.addInitScript(() => {
        const Real = window.AudioContext;
        window.AudioContext = window.webkitAudioContext = class extends Real {
          constructor(options) { super(options); Real.prototype.suspend.call(this); }
          resume() { return new Promise(() => {}); }
          get state() { return "suspended"; }
        };
      });
      const game = await GamePage.open(context, `${site.url}?autoplay=perfect`);
      const prompt = game.page.locator("#prompt");
      await waitFor("the prompt", () => prompt.isVisible(), 60);
      const box = await prompt.boundingBox();
      await game.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      const tapped = Date.now();
      const card = game.page.locator("#soundless");
      await waitFor("the card", () => card.isVisible(), 60);
      const waited = Date.now() - tapped;
      assert.ok(waited >= 2900, `not before 3 s (${waited} ms)`);
      assert.match(await card.textContent(), /^Sound could not start\./);
      assert.equal(await prompt.isVisible(), false);
      await card.locator("button").click();
      const result = JSON.parse(await game.waitForLine("arrowfall result ", 300));
      assert.equal(result.title, "Tutorial");
      assert.equal(result.won, true);
      assert.deepEqual(result.grades, [result.playerNotes, 0, 0, 0]);
      assert.equal(await card.isVisible(), false);
    } finally {
      await context.close();
    }
  });

  test("a page held up long enough to starve its sound grows the buffer, and the sound goes on without a fault", async () => {
    const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
    try {
      const game = await GamePage.open(context, site.url);
      await game.waitForObject("Tagline", 60);
      await waitFor("the game's sound to be open", () => game.page.evaluate(() => Module.SDL2?.audioContext?.state === "running"), 30);
      // The main thread busy for a buffer's time many times over, as on a slow phone: the
      // device's callbacks come late, and the game reopens the device with a longer buffer.
      const grown = () => game.lines.find((line) => line.includes("audio: buffer now"));
      await waitFor("the buffer to grow", async () => {
        await game.page.evaluate(() => { const end = performance.now() + 60; while (performance.now() < end); });
        return grown();
      }, 30);
      const frames = await game.frames();
      await waitFor("frames after the reopening", async () => (await game.frames()) > frames + 30, 30);
      assert.equal(await game.page.evaluate(() => Module.SDL2.audioContext.state), "running");
      assert.deepEqual(game.lines.filter((line) => line.startsWith("pageerror")), []);
    } finally {
      await context.close();
    }
  });

  test("a first start with ?autoplay=perfect wins the tutorial, logs the result, and its coins outlive a reload", async () => {
    const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
    try {
      const game = await GamePage.open(context, `${site.url}?autoplay=perfect`);
      const result = JSON.parse(await game.waitForLine("arrowfall result ", 300));
      assert.equal(result.title, "Tutorial");
      assert.equal(result.won, true);
      assert.equal(result.miss, 0);
      assert.ok(result.playerNotes > 0);
      assert.deepEqual(result.grades, [result.playerNotes, 0, 0, 0]);
      assert.ok(result.reward > 0, `a won tutorial pays coins (${result.reward})`);

      // The win overlay pays the coins on the way to the mode choice, which shows the wallet.
      const menu = await game.waitForObject("BtnMenu", 60);
      await game.page.mouse.click(menu.x, menu.y);
      await game.waitForObject("BtnStory", 60);
      const wallet = await game.probe("TxtCoin");
      assert.notEqual(wallet.text, "0");
      await game.waitForSavedData();

      await game.page.reload();
      await game.waitForObject("BtnStory", 60);   // the tutorial is not played again
      const after = await game.probe("TxtCoin");
      assert.equal(after.text, wallet.text);
    } finally {
      await context.close();
    }
  });

  test("a telemetry session goes where the host's settings.json says, and reaches the Socket.IO peer", async () => {
    const peer = await startPeer();
    const hosted = await startSite({ "/settings.json": JSON.stringify({ telemetryUrl: `http://127.0.0.1:${peer.port}` }) });
    const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
    try {
      await GamePage.open(context, hosted.url);
      const session = await waitFor("the session's first event at the peer", async () =>
        peer.seen.find((s) => s.type === "event" && s.name === "cs_init_session"), 60);
      const connection = peer.seen.find((s) => s.type === "connection" && s.id === session.id);
      assert.ok(connection, "the event came on a connection the peer saw open");
      assert.equal(connection.query.EIO, "4");
      assert.equal(connection.query.transport, "websocket");
    } finally {
      await context.close();
      await hosted.stop();
      peer.stop();
    }
  });

  test("the address chooses only what a link may: the rest is left out with its reason on the page", async () => {
    const peer = await startPeer();
    const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
    try {
      const choices = [
        [`set=${encodeURIComponent(`telemetryUrl=http://127.0.0.1:${peer.port}`)}`, '"telemetryUrl" is not a setting a link can choose'],
        ["set=", "a setting is written name=value"],
        ["set=audioOffsetMs%3D1e308", "not a value audioOffsetMs takes"],
        ["autoplay=random:99999999999999999999", "ignored ?autoplay=random:99999999999999999999: not one of"],
      ];
      const game = await GamePage.open(context, `${site.url}?${choices.map(([query]) => query).join("&")}`);
      const tagline = await game.waitForObject("Tagline", 60);   // the game runs all the same
      assert.equal(tagline.text, "Four lanes. One beat. Don't miss.");
      const notice = await game.page.locator("#notice").textContent();
      for (const [query, reason] of choices) assert.ok(notice.includes(reason), `${query}: ${notice}`);
      await game.page.waitForTimeout(5000);   // a session would have opened by now
      assert.deepEqual(peer.seen.filter((s) => s.type !== "listening"), [], "nothing reached the link's server");
    } finally {
      await context.close();
      peer.stop();
    }
  });

  test("on phone screens the canvas keeps clear of the notch and the home bar, and nothing scrolls or zooms during a play", async () => {
    // One page through every size (a page load per size would cost a minute each): portrait
    // phones from the smallest common to the largest, and one on its side, each with its notch
    // and home-bar insets as the browser reports them.
    const screens = [
      { width: 360, height: 640, insets: { top: 24, bottom: 0, left: 0, right: 0 } },
      { width: 375, height: 667, insets: { top: 20, bottom: 0, left: 0, right: 0 } },
      { width: 390, height: 844, insets: { top: 47, bottom: 34, left: 0, right: 0 } },
      { width: 412, height: 915, insets: { top: 32, bottom: 24, left: 0, right: 0 } },
      { width: 430, height: 932, insets: { top: 59, bottom: 34, left: 0, right: 0 } },
      { width: 844, height: 390, insets: { top: 0, bottom: 21, left: 47, right: 47 } },
    ];
    const context = await browser.newContext({ viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true });
    try {
      const game = await GamePage.open(context, site.url);
      const protocol = await context.newCDPSession(game.page);
      await game.waitForObject("Lane_left", 60);   // the first start's tutorial: a play
      for (const screen of screens) {
        const name = `${screen.width}x${screen.height}`;
        await protocol.send("Emulation.setSafeAreaInsetsOverride", { insets: screen.insets });
        await game.page.setViewportSize({ width: screen.width, height: screen.height });
        const safe = {
          left: screen.insets.left, top: screen.insets.top,
          right: screen.width - screen.insets.right, bottom: screen.height - screen.insets.bottom,
        };
        // The game has taken the new size: its drawing buffer is the canvas's box.
        const box = await waitFor(`the canvas at ${name}`, () => game.page.evaluate(() => {
          const rect = Module.canvas.getBoundingClientRect();
          const sized = Module.canvas.width === Math.round(rect.width) && Module.canvas.height === Math.round(rect.height);
          return sized && { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
        }), 30);
        for (const side of ["left", "top", "right", "bottom"])
          assert.ok(Math.abs(box[side] - safe[side]) <= 1, `${name}: the canvas's ${side} edge at ${box[side]}, the safe area's at ${safe[side]}`);
        const frames = await game.frames();
        await waitFor(`a frame drawn at ${name}`, async () => (await game.frames()) > frames + 2);
        for (const control of ["Lane_left", "Lane_down", "Lane_up", "Lane_right"]) {
          const at = await game.probe(control);
          assert.ok(at.found && at.active, `${name}: ${control} is on screen`);
          assert.ok(at.x >= safe.left && at.x <= safe.right && at.y >= safe.top && at.y <= safe.bottom,
            `${name}: ${control} at ${at.x.toFixed(0)},${at.y.toFixed(0)} lies inside the safe area ${JSON.stringify(safe)}`);
        }
        const page = await game.page.evaluate(() => {
          window.scrollTo(0, 200);
          const root = document.scrollingElement;
          return { scrollY: window.scrollY, wide: root.scrollWidth - innerWidth, tall: root.scrollHeight - innerHeight };
        });
        assert.deepEqual(page, { scrollY: 0, wide: 0, tall: 0 }, `${name}: the page has nothing to scroll`);
      }
      // A pinch and a double tap on the play leave the page at its own scale, and a swipe moves nothing.
      const middle = { x: 422, y: 195 };
      await protocol.send("Input.synthesizePinchGesture", { ...middle, scaleFactor: 2.5, gestureSourceType: "touch" });
      await game.page.touchscreen.tap(middle.x, middle.y);
      await game.page.touchscreen.tap(middle.x, middle.y);
      await protocol.send("Input.synthesizeScrollGesture", { ...middle, yDistance: -300, gestureSourceType: "touch" });
      await game.page.waitForTimeout(500);
      const view = await game.page.evaluate(() => ({ scale: visualViewport.scale, x: visualViewport.pageLeft, y: visualViewport.pageTop }));
      assert.deepEqual(view, { scale: 1, x: 0, y: 0 }, "no zoom and no scroll");
      assert.ok(!game.lines.some((line) => line.startsWith("pageerror")), game.lines.join("\n"));
    } finally {
      await context.close();
    }
  });

  test("touch taps on the lanes of a phone's screen are graded", async () => {
    const context = await browser.newContext({
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    try {
      const game = await GamePage.open(context, site.url);
      await game.waitForObject("Lane_left", 60);   // the first start's tutorial
      const canvas = await game.page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
      assert.deepEqual(canvas, [780, 1688], "the canvas fills the screen at the device's pixel ratio");
      const lanes = [];
      for (const name of ["left", "down", "up", "right"]) lanes.push(await game.probe(`Lane_${name}`));
      // A finger on each lane whose arrow is in reach, and now and then on one whose is not.
      let line;
      let taps = 0;
      while (!(line = game.lines.find((l) => l.startsWith("arrowfall result ")))) {
        const ready = JSON.parse(await game.page.evaluate(() => Module.ccall("arrowfall_hittable_lanes", "string", [], [])));
        for (const lane of ready) await game.page.touchscreen.tap(lanes[lane].x, lanes[lane].y);
        if (++taps % 40 === 0) await game.page.touchscreen.tap(lanes[0].x, lanes[0].y);
        await game.page.waitForTimeout(10);
      }
      const result = JSON.parse(line.slice("arrowfall result ".length));
      // How well they were timed is the machine's load; that they were judged is the page's.
      const judged = result.grades.reduce((sum, count) => sum + count, 0);
      assert.ok(judged > 0, `the taps were judged: ${JSON.stringify(result)}`);
    } finally {
      await context.close();
    }
  });
});
