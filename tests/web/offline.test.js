// The page's downloads and its offline start, in Debian's chromium: the story weeks fetched when
// first opened and kept, a failed download that says so and is never kept, the site kept by the
// service worker so the game starts with the server gone, and a new build taking over.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, describe, test } = require("node:test");
const { GamePage, launchBrowser, site: builtSite, startSite, waitFor } = require("./support.js");

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const packages = () => JSON.parse(fs.readFileSync(path.join(builtSite, "packages/packages.json"), "utf8")).packages;

// Asks the page's package keeper for a package until it is here (0) or failed for good.
async function requirePackage(game, name, label, seconds = 60) {
  return waitFor(`${label} in place`, () => game.page.evaluate(([n, l]) => Module.arrowfallPackages.require(n, l) === 0, [name, label]), seconds);
}

// Every text the download card showed, from now on.
async function recordCard(game) {
  await game.page.evaluate(() => {
    window.cardTexts = [];
    const card = document.getElementById("download");
    new MutationObserver(() => window.cardTexts.push(card.querySelector(".text").textContent))
      .observe(card, { subtree: true, childList: true, characterData: true });
  });
}

const cachedPackages = (game) => game.page.evaluate(async () =>
  (await (await caches.open("arrowfall-packages")).keys()).map((request) => new URL(request.url).pathname));

describe("the page's downloads", () => {
  test("a week is fetched when first asked for, with its progress shown, kept, and not fetched again", async () => {
    const served = await startSite();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
    try {
      const fetched = () => served.asked.filter((asked) => asked.endsWith(".pkg"));
      const game = await GamePage.open(context, served.url);
      await game.waitForObject("Tagline", 60);
      assert.deepEqual(fetched(), [], "no week before it is opened");
      const week = packages()["week-1"];
      await recordCard(game);
      await requirePackage(game, "week-1", "Week 1");
      assert.deepEqual(fetched(), [`/${week.file}`]);
      const total = (week.bytes / 1e6).toFixed(1);
      const texts = await game.page.evaluate(() => window.cardTexts);
      assert.ok(texts.some((t) => t === `Week 1: ${total} of ${total} MB`), JSON.stringify(texts));
      for (const [file, , size] of week.files)
        assert.equal(await game.page.evaluate((f) => FS.stat(f).size, file), size, file);
      assert.equal(await game.page.locator("#download").isVisible(), false, "the card goes once the week is here");
      assert.deepEqual(await cachedPackages(game), [`/${week.file}`]);

      await game.page.reload();
      await game.waitForObject("Tagline", 60);
      await requirePackage(game, "week-1", "Week 1");
      assert.equal(fetched().length, 1, "the second visit takes the week from the page's cache");
    } finally {
      await context.close();
      await served.stop();
    }
  });

  test("a download cut short says so, keeps nothing, and a retry brings it whole", async () => {
    const served = await startSite();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
    try {
      const week = packages()["week-2"];
      await context.route(`**/${week.file}`, async (route) => {
        const response = await route.fetch();
        await route.fulfill({ response, body: (await response.body()).subarray(0, week.bytes >> 1) });
      });
      const game = await GamePage.open(context, served.url);
      await game.waitForObject("Tagline", 60);
      assert.equal(await game.page.evaluate(() => Module.arrowfallPackages.require("week-2", "Week 2")), 1);
      const card = game.page.locator("#download");
      await waitFor("the failure on the card", async () => (await card.textContent()).includes("could not be downloaded"), 30);
      assert.match(await card.locator(".text").textContent(), /^Week 2 could not be downloaded \(.+\)\.$/);
      assert.equal(await game.page.evaluate(() => Module.arrowfallPackages.require("week-2", "Week 2")), 1, "still waited for");
      assert.deepEqual(await cachedPackages(game), [], "nothing half-kept");
      assert.equal(await game.page.evaluate((f) => !!FS.analyzePath(f).exists, week.files[0][0]), false, "nothing half-installed");

      await context.unroute(`**/${week.file}`);
      await card.locator(".retry").click();
      await requirePackage(game, "week-2", "Week 2");
      assert.deepEqual(await cachedPackages(game), [`/${week.file}`]);

      // Giving up is answered once, so the game goes back, and a later ask starts afresh.
      await context.route("**/week-3.*.pkg", (route) => route.abort());
      assert.equal(await game.page.evaluate(() => Module.arrowfallPackages.require("week-3", "Week 3")), 1);
      await waitFor("the failure on the card", async () => (await card.textContent()).includes("could not be downloaded"), 30);
      await card.locator(".back").click();
      assert.equal(await game.page.evaluate(() => Module.arrowfallPackages.require("week-3", "Week 3")), 2);
      assert.equal(await card.isVisible(), false);
    } finally {
      await context.close();
      await served.stop();
    }
  });

  test("after one visit the game starts with the server gone, and plays its downloaded week", async () => {
    const served = await startSite();
    const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
    try {
      const game = await GamePage.open(context, served.url);
      await game.waitForObject("Tagline", 60);
      await requirePackage(game, "week-1", "Week 1");
      await game.page.evaluate(() => navigator.serviceWorker.ready);
      await served.stop();

      await game.page.goto(`${served.url}?autoplay=perfect`);
      const result = JSON.parse(await game.waitForLine("arrowfall result ", 300));
      assert.equal(result.title, "Tutorial");
      assert.equal(result.won, true);
      await requirePackage(game, "week-1", "Week 1", 10);
    } finally {
      await context.close();
    }
  });

  test("a newly served build replaces the one the service worker kept", async () => {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "arrowfall-site-"));
    fs.cpSync(builtSite, copy, { recursive: true });
    const served = await startSite({}, 0, copy);
    const context = await browser.newContext({ viewport: { width: 405, height: 720 } });
    try {
      const game = await GamePage.open(context, served.url);
      await game.waitForObject("Tagline", 60);
      await game.page.evaluate(() => navigator.serviceWorker.ready);
      const siteCaches = () => game.page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith("arrowfall-site-")));
      const [first] = await waitFor("the site kept", async () => { const k = await siteCaches(); return k.length === 1 && k; }, 30);

      // The next build: another page and another worker version, precompressed copies gone.
      for (const twin of ["index.html.br", "index.html.gz", "sw.js.br", "sw.js.gz"]) fs.rmSync(path.join(copy, twin), { force: true });
      const page = fs.readFileSync(path.join(copy, "index.html"), "utf8");
      fs.writeFileSync(path.join(copy, "index.html"), page.replace("<title>", '<meta name="build" content="next"><title>'));
      const worker = fs.readFileSync(path.join(copy, "sw.js"), "utf8");
      fs.writeFileSync(path.join(copy, "sw.js"), worker.replace(/const kVersion = "([^"]+)"/, 'const kVersion = "$1-next"'));

      await game.page.reload();
      await waitFor("the new build kept, the old one gone", async () => {
        const kept = await siteCaches();
        return kept.length === 1 && kept[0] === `${first}-next`;
      }, 60);
      await game.page.reload();
      await game.waitForObject("Tagline", 60);
      assert.equal(await game.page.locator('meta[name="build"]').getAttribute("content"), "next");
    } finally {
      await context.close();
      await served.stop();
      fs.rmSync(copy, { recursive: true, force: true });
    }
  });
});
