// Three browser engines behind one small interface, for the tests that must hold in each:
// Debian's chromium (playwright-core), firefox-esr (puppeteer-core over WebDriver BiDi) and
// WebKitGTK's MiniBrowser (WebKitWebDriver, W3C WebDriver over plain HTTP). The services they
// need are started here, privately: a PulseAudio server with a null sink in a folder of its
// own (so every engine has a sound device to start), and Xvfb for MiniBrowser.
//
//   startServices()          the sound server (and the X display); stop() ends them
//   openEngine(name, ...)    a fresh profile of that engine on a phone-sized screen
//   Session: goto, reload, evaluate(fn, arg), screenshot() (PNG), tap(x, y), drag(points),
//            close()
"use strict";
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");

const kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

function waitUntil(what, probe, seconds) {
  const end = Date.now() + seconds * 1000;
  return (async () => {
    for (;;) {
      const value = await probe();
      if (value) return value;
      if (Date.now() > end) throw new Error(`gave up waiting for ${what} after ${seconds} s`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  })();
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

// A child that dies with the tests; its output is kept for a failure's message.
function child(program, args, env = {}) {
  const process_ = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  process_.output = "";
  const keep = (chunk) => { process_.output = (process_.output + chunk).slice(-4000); };
  process_.stdout.on("data", keep);
  process_.stderr.on("data", keep);
  return process_;
}

function stopChild(process_) {
  if (!process_ || process_.exitCode !== null || process_.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    process_.once("exit", resolve);
    process_.kill("SIGTERM");
    setTimeout(() => process_.kill("SIGKILL"), 3000).unref();
  });
}

// PulseAudio on a socket in a private folder, its default sink a null sink; Xvfb on a display it
// picks itself. Both are left to the environment when ARROWFALL_PULSE_SERVER / DISPLAY say so.
async function startServices({ display = false } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "arrowfall-web-services-"));
  const socket = path.join(folder, "native");
  const pulse = child("pulseaudio", ["-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
    "-L", `module-native-protocol-unix socket=${socket} auth-anonymous=1`, "-L", "module-null-sink sink_name=arrowfall"],
  { PULSE_RUNTIME_PATH: folder, PULSE_STATE_PATH: folder, HOME: folder });
  await waitUntil("the sound server's socket", () => fs.existsSync(socket) || pulse.exitCode !== null, 20);
  if (pulse.exitCode !== null) throw new Error(`pulseaudio ended: ${pulse.output}`);
  const services = { folder, env: { PULSE_SERVER: `unix:${socket}` }, processes: [pulse] };
  if (display) {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
      { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    let number = "";
    xvfb.stdio[3].on("data", (chunk) => { number += chunk; });
    await waitUntil("Xvfb's display", () => number.includes("\n") || xvfb.exitCode !== null, 20);
    if (xvfb.exitCode !== null) throw new Error("Xvfb ended at once");
    services.env.DISPLAY = `:${number.trim()}`;
    services.processes.push(xvfb);
  }
  services.stop = async () => {
    for (const p of services.processes.reverse()) await stopChild(p);
    fs.rmSync(folder, { recursive: true, force: true });
  };
  return services;
}

// ---------------------------------------------------------------------------------------------
// Chromium: one browser, a fresh context (profile) per session.
async function chromium(services, viewport) {
  const { chromium: launcher } = require("playwright-core");
  const browser = await launcher.launch({
    executablePath: process.env.ARROWFALL_CHROMIUM || "/usr/bin/chromium",
    env: { ...process.env, ...services.env },
    args: ["--no-sandbox", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--enable-unsafe-swiftshader"],
  });
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  return {
    name: "chromium",
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    screenshot: () => page.screenshot(),
    tap: (x, y) => page.touchscreen.tap(x, y),
    async drag(points) {
      const session = await context.newCDPSession(page);
      const touch = (type, [x, y]) => session.send("Input.dispatchTouchEvent", {
        type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
      await touch("touchStart", points[0]);
      for (const point of points.slice(1)) {
        await touch("touchMove", point);
        await new Promise((resolve) => setTimeout(resolve, 16));
      }
      await touch("touchEnd", points[points.length - 1]);
      await session.detach();
    },
    close: () => browser.close(),
  };
}

// Firefox: puppeteer-core over WebDriver BiDi, a fresh profile folder per session. Sound may
// start without a gesture, as the other two engines' settings let it.
async function firefox(services, viewport) {
  const puppeteer = require("puppeteer-core");
  const profile = fs.mkdtempSync(path.join(services.folder, "firefox-"));
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: process.env.ARROWFALL_FIREFOX || "/usr/bin/firefox-esr", headless: true,
    userDataDir: profile, env: { ...process.env, ...services.env },
    extraPrefsFirefox: { "media.autoplay.default": 0, "media.autoplay.blocking_policy": 0, "dom.serviceWorkers.testing.enabled": true },
  });
  const page = await browser.newPage();
  await page.setViewport({ ...viewport, hasTouch: true, isMobile: true });
  return {
    name: "firefox",
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    // A script sent while the page navigates (a reload, the game's own start) can fail with
    // the page it ran in; it is sent again to the page that follows, for a few seconds.
    async evaluate(fn, arg) {
      for (let attempt = 0; ; attempt++) {
        try {
          return await page.evaluate(fn, arg);
        } catch (error) {
          if (attempt >= 20) throw error;
          await new Promise((resolve) => setTimeout(resolve, 250));
        }
      }
    },
    screenshot: async () => Buffer.from(await page.screenshot()),
    tap: (x, y) => page.touchscreen.tap(x, y),
    async drag(points) {
      await page.touchscreen.touchStart(...points[0]);
      for (const point of points.slice(1)) await page.touchscreen.touchMove(...point);
      await page.touchscreen.touchEnd();
    },
    close: () => browser.close(),
  };
}

// WebKitGTK: MiniBrowser under WebKitWebDriver on the private X display, spoken to over HTTP.
async function webkit(services, viewport) {
  const port = await freePort();
  const driver = child("WebKitWebDriver", [`--port=${port}`], services.env);
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, route, body) => {
    const response = await fetch(`${base}${route}`, {
      method, headers: { "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${route}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  await waitUntil("WebKitWebDriver", async () => fetch(`${base}/status`).then((r) => r.ok, () => false), 20);
  const { sessionId } = await call("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: kMiniBrowser, args: ["--automation"] } } },
  });
  const session = `/session/${sessionId}`;
  // The window's outer frame is the toolbar's and the border's: grow it until the page itself
  // has the phone's size.
  await call("POST", `${session}/window/rect`, { width: viewport.width, height: viewport.height });
  for (let i = 0; i < 3; i++) {
    const inner = await call("POST", `${session}/execute/sync`, { script: "return [innerWidth, innerHeight]", args: [] });
    const rect = await call("GET", `${session}/window/rect`);
    if (inner[0] === viewport.width && inner[1] === viewport.height) break;
    await call("POST", `${session}/window/rect`, {
      width: rect.width + viewport.width - inner[0], height: rect.height + viewport.height - inner[1] });
  }
  const touchActions = (steps) => call("POST", `${session}/actions`, {
    actions: [{ type: "pointer", id: "finger", parameters: { pointerType: "touch" }, actions: steps }] });
  return {
    name: "webkit",
    goto: (url) => call("POST", `${session}/url`, { url }),
    reload: () => call("POST", `${session}/refresh`, {}),
    evaluate: async (fn, arg) => call("POST", `${session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
               Promise.resolve((${fn.toString()})(arguments[0])).then(done, (e) => done({ __error: String(e) }));`,
      args: [arg === undefined ? null : arg],
    }).then((value) => {
      if (value && value.__error) throw new Error(value.__error);
      return value;
    }),
    screenshot: async () => Buffer.from(await call("GET", `${session}/screenshot`), "base64"),
    tap: (x, y) => touchActions([
      { type: "pointerMove", x: Math.round(x), y: Math.round(y), duration: 0 },
      { type: "pointerDown", button: 0 }, { type: "pause", duration: 50 }, { type: "pointerUp", button: 0 }]),
    drag: (points) => touchActions([
      { type: "pointerMove", x: Math.round(points[0][0]), y: Math.round(points[0][1]), duration: 0 },
      { type: "pointerDown", button: 0 },
      ...points.slice(1).map(([x, y]) => ({ type: "pointerMove", x: Math.round(x), y: Math.round(y), duration: 16 })),
      { type: "pointerUp", button: 0 }]),
    close: async () => {
      await call("DELETE", session).catch(() => {});
      await stopChild(driver);
    },
  };
}

const engines = { chromium, firefox, webkit };

async function openEngine(name, services, viewport = { width: 390, height: 844 }) {
  return engines[name](services, viewport);
}

module.exports = { engineNames: Object.keys(engines), openEngine, startServices };
