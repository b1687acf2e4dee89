// The operator's dashboard in Debian's chromium: the token is required, the plots are drawn from
// what the reference client sent, and a switch changed on the page reaches a connected client.
//
//   ARROWFALL_SERVER_BINARY=build/bin/arrowfall-server node --test tests/server/dashboard.test.js
//   ARROWFALL_DASHBOARD_SCREENSHOT=docs/dashboard.png  also saves a picture of the page
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const peers = path.join(__dirname, "..", "peers", "node_modules");
const { chromium } = require(path.join(peers, "playwright-core"));
const { io } = require(path.join(peers, "socket.io-client"));

const TOKEN = "operator-secret-token";

function startServer(folder) {
  const config = path.join(folder, "config.json");
  fs.writeFileSync(config, JSON.stringify({ operatorToken: TOKEN, remoteConfig: { coinUpdateLevelBase: 1 } }));
  const child = spawn(process.env.ARROWFALL_SERVER_BINARY, [
    "--listen", "127.0.0.1:0", "--dashboard", "127.0.0.1:0", "--data-dir", path.join(folder, "data"),
    "--config", config, "--config-poll-ms", "200",
  ], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      const entry = JSON.parse(line);
      if (entry.event === "listening") resolve({ child, port: entry.port, dashboard: entry.dashboardPort });
    });
    child.on("exit", (code) => reject(new Error("the server ended with " + code)));
  });
}

// A reference client that plays the part of a game: its session, then plays and ads.
function startClient(port, deviceId) {
  const socket = io(`http://127.0.0.1:${port}`, { path: "/publish/", transports: ["websocket"] });
  const events = [];
  socket.onAny((name, ...args) => events.push({ name, args }));
  const waitFor = (match) =>
    new Promise((resolve) => {
      const check = () => {
        const found = events.find(match);
        if (found) return resolve(found);
        setTimeout(check, 20);
      };
      check();
    });
  socket.emit("cs_init_session", { code: -1, deviceId, platform: "android", clientTime: Date.now() });
  return { socket, events, waitFor };
}

const emitStored = (socket, name, argument) => new Promise((resolve) => socket.emit(name, argument, resolve));

test("the dashboard asks for the token, plots what was stored, and its switches reach a connected client", async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "arrowfall-dashboard-"));
  const server = await startServer(folder);
  const browser = await chromium.launch({
    executablePath: process.env.ARROWFALL_CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
  });
  t.after(async () => {
    await browser.close();
    server.child.kill("SIGTERM");
    fs.rmSync(folder, { recursive: true, force: true });
  });

  const player = startClient(server.port, "device-dashboard");
  await player.waitFor((e) => e.name === "sc_init_session");
  const plays = [
    [1, "easy", 95, "pass"], [1, "easy", 31, "fail"], [1, "easy", 33, "fail"], [1, "hard", 60, "fail"],
    [2, "normal", 120, "pass"], [2, "normal", 118, "repass"],
  ];
  player.socket.emit("cs_no_such_log", {});  // one refusal to show, counted before the stored ones that follow
  for (const [level, difficulty, duration, status] of plays)
    await emitStored(player.socket, "cs_level_log", { level, difficulty, duration, status, where: "freeplay", clientTime: Date.now() });
  for (const [id, placement, outcome] of [["a1", "win", "Success"], ["a2", "win", "Fail"], ["a3", "lose", "Success"]]) {
    await emitStored(player.socket, "cs_ad_log", { sessionId: id, type: "RewardedVideo", adId: "x", adSource: "local", adName: "n", adWhere: placement, level: 1, clientTime: 1 });
    await emitStored(player.socket, "cs_update_ad_log", { sessionId: id, status: outcome, clientTime: 2 });
  }

  const base = `http://127.0.0.1:${server.dashboard}`;
  const refused = await fetch(base + "/api/report");
  assert.equal(refused.status, 401, "the report needs the token");
  const wrong = await fetch(base + "/api/report", { headers: { Authorization: "Bearer not-it" } });
  assert.equal(wrong.status, 401);

  // The operations endpoints need no token.
  const health = await fetch(base + "/healthz");
  assert.equal(health.status, 200);
  assert.deepEqual(await health.json(), { status: "ok" });
  const metrics = await (await fetch(base + "/metrics")).text();
  for (const line of ['arrowfall_messages_total{kind="cs_level_log"} 6', 'arrowfall_messages_total{kind="cs_update_ad_log"} 3',
                      'arrowfall_refusals_total{reason="unknown_event"} 1', "arrowfall_connections 1"])
    assert.ok(metrics.split("\n").includes(line), line + " in\n" + metrics);
  assert.match(metrics, /^arrowfall_store_latency_milliseconds_count [1-9]/m);

  const page = await browser.newPage({ viewport: { width: 1280, height: 1180 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(base + "/");
  assert.equal(await page.isVisible("#login"), true);
  assert.equal(await page.isVisible("#board"), false, "nothing is shown before the token");
  await page.fill("#token", "not-it");
  await page.click("#login button");
  await page.waitForSelector("#login-error:not([hidden])");
  assert.equal(await page.isVisible("#board"), false);

  await page.fill("#token", TOKEN);
  await page.click("#login button");
  await page.waitForSelector("body[data-drawn=yes]");
  // Wait for the refusal, flushed to the store about once a second, to appear.
  await page.waitForFunction(() => Chart.getChart("refusals").data.labels.includes("unknown_event"), null, { timeout: 15000 });

  const drawn = await page.evaluate(() => {
    const chart = (id) => Chart.getChart(id);
    return {
      days: chart("days").data.datasets.map((d) => d.data),
      plays: { labels: chart("plays").data.labels, counts: chart("plays").data.datasets[0].data, rates: chart("plays").data.datasets[1].data },
      losses: chart("losses").data.datasets[0].data,
      ads: { labels: chart("ads").data.labels, shown: chart("ads").data.datasets[0].data, completed: chart("ads").data.datasets[1].data },
      pixels: ["days", "plays", "losses", "ads", "refusals"].map((id) => {
        const canvas = document.getElementById(id);
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let painted = 0;
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
        return painted;
      }),
    };
  });
  assert.deepEqual(drawn.days, [[1], [1]], "one player, one session today");
  assert.deepEqual(drawn.plays.labels, ["song 1 easy", "song 1 hard", "song 2 normal"]);
  assert.deepEqual(drawn.plays.counts, [3, 1, 2]);
  assert.deepEqual(drawn.plays.rates, [33, 0, 100]);
  // Song 1 is 95 s long (its finished play); its lost plays end at 31, 33 and 60 s.
  assert.equal(drawn.losses.length, 96);
  assert.equal(drawn.losses[31] + drawn.losses[33] + drawn.losses[60], 3);
  assert.equal(drawn.losses.reduce((a, b) => a + b, 0), 3);
  assert.deepEqual(drawn.ads.labels, ["lose (RewardedVideo)", "win (RewardedVideo)"]);
  assert.deepEqual(drawn.ads.shown, [1, 2]);
  assert.deepEqual(drawn.ads.completed, [1, 1]);
  for (const painted of drawn.pixels) assert.ok(painted > 500, "every plot is painted on its canvas");

  if (process.env.ARROWFALL_DASHBOARD_SCREENSHOT) await page.screenshot({ path: process.env.ARROWFALL_DASHBOARD_SCREENSHOT, fullPage: true });

  // A change that the client could not take is refused whole, and nothing is sent.
  const countConfigs = () => player.events.filter((e) => e.name === "sc_client_config").length;
  const configsBefore = countConfigs();
  for (const body of [{ switches: { logAds: false } }, { switches: { logAd: "off" } }, { remoteConfig: { coinUpdateLevelBase: [1] } }, { other: 1 }]) {
    const response = await fetch(base + "/api/settings", {
      method: "PUT", headers: { Authorization: "Bearer " + TOKEN, "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
    assert.equal(response.status, 400, JSON.stringify(body));
  }
  const unauthorized = await fetch(base + "/api/settings", { method: "PUT", body: JSON.stringify({ switches: { logAd: false } }) });
  assert.equal(unauthorized.status, 401);
  await new Promise((resolve) => setTimeout(resolve, 500));  // more than the settings' read-back interval
  assert.equal(countConfigs(), configsBefore);

  // The operator turns the level log off and changes the remote configuration: the connected
  // client hears both at once, and so does a client that connects afterwards.
  const before = player.events.filter((e) => e.name === "sc_client_config").length;
  await page.uncheck("#switches input[name=logLevel]");
  await page.fill("#remote-config", JSON.stringify({ coinUpdateLevelBase: 3.5 }));
  await page.click("#save");
  await page.waitForSelector("#settings-result:text('saved and sent')");
  const pushed = await player.waitFor((e, i) => e.name === "sc_client_config" && player.events.filter((x) => x.name === "sc_client_config").indexOf(e) >= before);
  assert.equal(pushed.args[0].logLevel, false);
  assert.equal(pushed.args[0].logAd, true);
  const remote = await player.waitFor((e) => e.name === "sc_remote_config" && e.args[0].remoteConfigData.coinUpdateLevelBase === 3.5);
  assert.deepEqual(remote.args[0].mapKeyValue, { coinUpdateLevelBase: 3.5 });

  const late = startClient(server.port, "device-late");
  const lateConfig = await late.waitFor((e) => e.name === "sc_client_config");
  assert.equal(lateConfig.args[0].logLevel, false);
  late.socket.close();
  player.socket.close();
  assert.deepEqual(errors, []);
});
