#!/usr/bin/env node
// The game in a window (under a private Xvfb) against a telemetry server that floods
// "sc_init_session", the answer that makes the client store the account code. Two figures:
//   screenshot   a screenshot due 10 s of the game's clock after start: how long it really took
//   SIGTERM      after 5 s of flood, from SIGTERM until the process has gone (killed at 90 s)
// Each with no flood, at 5,000 messages a second, and as fast as the server can send.
//
//   node bench/telemetry/flood_game.js BUILD/bin/arrowfall [SECONDS_DUE [RATES]]
//   RATES: which runs, comma-separated from "none", "5000", "max" (default: all three)
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");

const game = path.resolve(process.argv[2] || "build/bin/arrowfall");
const due = Number(process.argv[3] || 10);
const server = path.join(__dirname, "..", "..", "tests", "peers", "server.js");
const killAfterMs = 90000;
const rates = (process.argv[4] || "none,5000,max").split(",");

function lines(stream, onLine) {
  readline.createInterface({ input: stream }).on("line", onLine);
}

function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    x.on("error", reject);
    x.stdio[3].once("data", (d) => resolve({ x, display: ":" + String(d).trim() }));
  });
}

function startPeer() {
  return new Promise((resolve) => {
    const peer = spawn("node", [server, "--quiet"], { stdio: ["pipe", "pipe", "inherit"] });
    const waiters = [];
    peer.on_ = (predicate) => new Promise((r) => waiters.push({ predicate, r }));
    lines(peer.stdout, (line) => {
      const message = JSON.parse(line);
      if (message.type === "listening") resolve({ peer, port: message.port });
      for (let i = waiters.length - 1; i >= 0; i--) {
        if (waiters[i].predicate(message)) waiters.splice(i, 1)[0].r(message);
      }
    });
    peer.command = (c) => peer.stdin.write(JSON.stringify(c) + "\n");
  });
}

// One run: the game starts, its first "connection" gets a session, then the flood (if any).
async function run(display, flood, { screenshot, sigtermAfterMs }) {
  const { peer, port } = await startPeer();
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "flood-game-"));
  const picture = path.join(data, "shot.png");
  const args = ["--data-dir", data, "--set", `telemetryUrl=http://127.0.0.1:${port}/publish/`];
  if (screenshot) args.push("--screenshot", picture, "--screenshot-after", String(due));
  const started = Date.now();
  const child = spawn(game, args, { env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: "dummy" }, stdio: "ignore" });
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal, at: Date.now() })));
  await peer.on_((m) => m.type === "connection");
  peer.command({ cmd: "emit", name: "sc_init_session", args: [{ code: 42 }] });
  if (flood !== null) peer.command({ cmd: "flood", name: "sc_init_session", args: [{ code: 42 }], perSecond: flood });
  let result;
  const killer = setTimeout(() => child.kill("SIGKILL"), killAfterMs);
  if (sigtermAfterMs !== undefined) {
    await new Promise((r) => setTimeout(r, sigtermAfterMs));
    const sent = Date.now();
    child.kill("SIGTERM");
    const end = await exited;
    result = { sigtermToExitS: (end.at - sent) / 1000, killed: end.signal === "SIGKILL" };
  } else {
    const end = await exited;
    result = { screenshotAfterS: (end.at - started) / 1000, saved: fs.existsSync(picture), killed: end.signal === "SIGKILL" };
  }
  clearTimeout(killer);
  peer.command({ cmd: "exit" });
  fs.rmSync(data, { recursive: true, force: true });
  return result;
}

(async () => {
  const { x, display } = await startXvfb();
  try {
    const runs = { none: ["no flood", null], 5000: ["5000/s", 5000], max: ["unthrottled", 0] };
    for (const [label, flood] of rates.map((rate) => runs[rate])) {
      const shot = await run(display, flood, { screenshot: true });
      const term = await run(display, flood, { sigtermAfterMs: 5000 });
      console.log(JSON.stringify({ flood: label, due, ...shot, ...term }));
    }
  } finally {
    x.kill();
  }
})();
