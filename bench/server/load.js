#!/usr/bin/env node
// The server's load benchmark (not a test): many concurrent game sessions on loopback, each
// sending play and ad logs, against one node with SQLite, then against two nodes behind HAProxy
// on one PostgreSQL with one node killed halfway. It prints, for each: sessions held,
// messages per second, p50/p99 from send to stored, and the messages lost.
//
//   node bench/server/load.js [--sessions 10000] [--seconds 30] [--interval-ms 2000]
//        [--workers 8] [--haproxies 2] [--only single|cluster] [--server build/bin/arrowfall-server]
//
// A session is the reference Socket.IO client from tests/peers: it connects, sends
// cs_init_session, and once it has its code sends one log every interval, cycling through
// cs_level_log, cs_ad_log and cs_update_ad_log, each with a unique clientTime. It asks for an
// acknowledgement, which the server sends once the message is committed: send-to-ack is
// send-to-stored. A message not acknowledged when its connection drops is sent again after the
// session restarts on whichever node HAProxy picks, so "lost" counts messages never stored;
// the store is read at the end (distinct clientTime per table) to count them, and a resent
// message the dead node had already stored shows as a duplicate, not twice.
//
// Needs the descriptors for the connections: run as root or with `ulimit -n` raised (the
// workers and HAProxy each hold thousands of sockets).
"use strict";

const { spawn, spawnSync, fork } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const root = path.resolve(__dirname, "..", "..");
const peers = path.join(root, "tests", "peers", "node_modules");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------------------------------------
// A worker: its share of the sessions.

function worker() {
  const { io } = require(path.join(peers, "socket.io-client"));
  let settings = null;
  const latencies = [];
  let sent = 0, acked = 0, resent = 0, reconnects = 0, stopSending = false, going = false;
  const sessions = [];

  function startSession(index) {
    const state = { socket: null, started: false, pending: new Map(), seq: 0, code: -1 };
    const socket = io(settings.url, {
      path: "/publish/",
      transports: ["websocket"],
      query: { version: "bench", platform: "android", code: "-1" },
      reconnectionDelay: 500,
      reconnectionDelayMax: 3000,
      timeout: 20000,
    });
    state.socket = socket;
    const send = (id) => {
      const message = state.pending.get(id);
      socket.emit(message.name, message.argument, () => {
        if (!state.pending.delete(id)) return;
        acked++;
        latencies.push(Date.now() - message.firstSent);
      });
    };
    socket.on("connect", () => {
      if (state.connectedOnce) reconnects++;
      state.connectedOnce = true;
      state.started = false;
      socket.emit("cs_init_session", { code: state.code, deviceId: `bench-${settings.run}-${index}`, platform: "android", appVersion: "bench", clientTime: 0 });
    });
    socket.on("sc_init_session", (message) => {
      state.code = message.code;
      if (state.started) return;
      state.started = true;
      for (const id of state.pending.keys()) {
        resent++;
        send(id);
      }
    });
    socket.on("disconnect", () => (state.started = false));
    const kinds = ["cs_level_log", "cs_ad_log", "cs_update_ad_log"];
    const tick = () => {
      if (stopSending) return;
      if (state.started) {
        const seq = state.seq++;
        const id = settings.base + index * 100000 + seq;
        const name = kinds[seq % 3];
        const argument =
          name === "cs_level_log" ? { level: 1 + (index % 20), difficulty: "normal", duration: 60 + (seq % 60), status: seq % 2 ? "pass" : "fail", where: "freeplay", clientTime: id }
          : name === "cs_ad_log" ? { sessionId: `ad-${index}-${seq}`, type: "Interstitial", adId: "bench", adSource: "local", adName: "bench", adWhere: "win", level: 1, clientTime: id }
          : { sessionId: `ad-${index}-${seq - 1}`, status: "Success", clientTime: id };
        state.pending.set(id, { name, argument, firstSent: Date.now() });
        sent++;
        send(id);
      }
      state.timer = setTimeout(tick, settings.intervalMs);
    };
    state.go = () => (state.timer = setTimeout(tick, Math.random() * settings.intervalMs));
    if (going) state.go();
    sessions.push(state);
  }

  const progress = () => ({
    connected: sessions.filter((s) => s.socket.connected).length,
    started: sessions.filter((s) => s.started).length,
    sent, acked, resent, reconnects,
    pending: sessions.reduce((n, s) => n + s.pending.size, 0),
  });

  process.on("message", async (message) => {
    if (message.type === "start") {
      settings = message;
      const report = setInterval(() => process.send({ type: "progress", ...progress() }), 500);
      report.unref();
      // Open the sessions a few at a time, as players arrive, rather than all in one burst.
      for (let i = 0; i < settings.count; i += 25) {
        for (let j = i; j < Math.min(settings.count, i + 25); j++) startSession(settings.first + j);
        await sleep(10);
      }
    } else if (message.type === "go") {
      going = true;
      for (const s of sessions) s.go();
    } else if (message.type === "stop-sending") {
      stopSending = true;
    } else if (message.type === "finish") {
      const deadline = Date.now() + message.drainMs;
      while (Date.now() < deadline && sessions.some((s) => s.pending.size > 0)) await sleep(100);
      const final = progress();
      for (const s of sessions) s.socket.close();
      process.send({ type: "done", ...final, latencies });
      setTimeout(() => process.exit(0), 200);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// The driver.

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function startServer(binary, args, label) {
  const child = spawn(binary, args, { stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    lines.on("line", (line) => {
      let entry;
      try { entry = JSON.parse(line); } catch { return; }
      if (entry.event === "listening") resolve({ child, port: entry.port, dashboardPort: entry.dashboardPort, label });
      if (entry.level === "error" || entry.level === "critical") console.error(`[${label}] ${line}`);
    });
    child.on("exit", (code, signal) => reject(new Error(`${label} ended (${code ?? signal}) before listening`)));
  });
}

function stopProcess(child, signal = "SIGTERM") {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    child.once("exit", (code) => resolve(code));
    child.kill(signal);
  });
}

function percentile(sorted, p) {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function runLoad({ url, sessions, workers, seconds, intervalMs, run, midway }) {
  const children = [];
  const progress = new Map();
  const base = 1_000_000_000;  // clientTime ids: base + session * 100000 + seq
  const connectMs = 120000;
  let peakStarted = 0;
  const done = [];
  for (let w = 0; w < workers; w++) {
    const count = Math.floor(sessions / workers) + (w < sessions % workers ? 1 : 0);
    const first = w * Math.floor(sessions / workers) + Math.min(w, sessions % workers);
    const child = fork(__filename, ["--worker"], { stdio: ["ignore", "inherit", "inherit", "ipc"] });
    child.on("message", (m) => {
      if (m.type === "progress") progress.set(w, m);
      if (m.type === "done") done.push(m);
    });
    child.send({ type: "start", url, count, first, intervalMs, run, base });
    children.push(child);
  }
  const sum = (key) => [...progress.values()].reduce((n, p) => n + p[key], 0);
  const line = (began) =>
    process.stderr.write(`  ${((Date.now() - began) / 1000).toFixed(0)}s: ${sum("connected")} connected, ${sum("started")} in session, ` +
                         `${sum("acked")} stored, ${sum("pending")} waiting\n`);
  // Every session connects and starts before the measured part, within a bound.
  const connecting = Date.now();
  while (Date.now() < connecting + connectMs && !(progress.size === workers && sum("started") === sessions)) {
    await sleep(1000);
    line(connecting);
  }
  const heldAtStart = sum("started");
  const connectSeconds = +((Date.now() - connecting) / 1000).toFixed(1);
  for (const child of children) child.send({ type: "go" });
  const began = Date.now();
  const sendUntil = began + seconds * 1000;
  let killedAt = null;
  let heldAtEnd = 0;
  peakStarted = heldAtStart;
  while (Date.now() < sendUntil) {
    await sleep(1000);
    peakStarted = Math.max(peakStarted, sum("started"));
    line(began);
    if (midway && !killedAt && Date.now() >= began + (seconds * 1000) / 2) {
      killedAt = Date.now();
      await midway();
    }
  }
  heldAtEnd = sum("started");
  const sendingSeconds = (Date.now() - began) / 1000;
  for (const child of children) child.send({ type: "stop-sending" });
  for (const child of children) child.send({ type: "finish", drainMs: 60000 });
  while (done.length < workers) await sleep(100);
  const latencies = done.flatMap((d) => d.latencies).sort((a, b) => a - b);
  const total = (key) => done.reduce((n, d) => n + d[key], 0);
  return {
    sessions, heldAtStart, connectSeconds, peakSessions: peakStarted, sessionsAtEnd: heldAtEnd,
    sent: total("sent"), acked: total("acked"), resent: total("resent"), reconnects: total("reconnects"),
    unacked: total("pending"),
    messagesPerSecond: Math.round(total("acked") / sendingSeconds),
    p50: percentile(latencies, 50), p99: percentile(latencies, 99),
    runSeconds: +(sendingSeconds.toFixed(1)),
  };
}

const TABLES = ["level_log", "ad_log", "update_ad_log"];
const countSql = TABLES.map((t) => `SELECT '${t}', COUNT(*), COUNT(DISTINCT client_time) FROM ${t}`).join(" UNION ALL ");

function storeCounts(output) {
  let rows = 0, distinct = 0;
  for (const line of output.trim().split("\n")) {
    const [, count, unique] = line.split("|");
    rows += Number(count);
    distinct += Number(unique);
  }
  return { rows, distinct };
}

function benchConfig(folder) {
  const file = path.join(folder, "config.json");
  fs.writeFileSync(file, JSON.stringify({ operatorToken: "bench", limits: { messagesPerSecond: 50, burst: 100, maxInFlight: 512 } }));
  return file;
}

async function single(options) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "arrowfall-bench-single-"));
  const node = await startServer(options.server, ["--listen", "127.0.0.1:0", "--data-dir", folder, "--config", benchConfig(folder), "--node", "one"], "one");
  const result = await runLoad({ ...options, url: `http://127.0.0.1:${node.port}`, run: "single" });
  await stopProcess(node.child);
  const counted = spawnSync("sqlite3", [path.join(folder, "server.sqlite3"), countSql], { encoding: "utf8" });
  if (counted.status !== 0) throw new Error("sqlite3: " + counted.stderr);
  fs.rmSync(folder, { recursive: true, force: true });
  return { ...result, ...storeCounts(counted.stdout) };
}

function pgTool(bin, tool, args) {
  const command = path.join(bin, tool);
  const asRoot = process.getuid && process.getuid() === 0;
  const result = asRoot ? spawnSync("runuser", ["-u", "postgres", "--", command, ...args], { encoding: "utf8" })
                        : spawnSync(command, args, { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`${tool}: ${result.stdout}${result.stderr}`);
  return result.stdout;
}

async function cluster(options) {
  const bin = ["/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"].find((b) => fs.existsSync(path.join(b, "initdb")));
  if (!bin) throw new Error("PostgreSQL is not installed (apt-get install postgresql)");
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "arrowfall-bench-cluster-"));
  if (process.getuid() === 0) spawnSync("chown", ["postgres:", folder]);
  const pgPort = await freePort();
  pgTool(bin, "initdb", ["-D", path.join(folder, "pg"), "-U", "arrowfall", "-A", "trust", "--no-sync", "-E", "UTF8", "--locale=C"]);
  pgTool(bin, "pg_ctl", ["-D", path.join(folder, "pg"), "-l", path.join(folder, "pg.log"), "-w", "start", "-o",
    `-p ${pgPort} -k ${folder} -c listen_addresses=127.0.0.1 -c max_connections=50 -c shared_buffers=256MB`]);
  const store = `postgres://arrowfall@127.0.0.1:${pgPort}/postgres`;
  const config = benchConfig(folder);
  const [portA, dashA, portB, dashB, front] = await Promise.all([freePort(), freePort(), freePort(), freePort(), freePort()]);
  const a = await startServer(options.server, ["--listen", `127.0.0.1:${portA}`, "--dashboard", `127.0.0.1:${dashA}`, "--store", store, "--config", config, "--node", "a", "--data-dir", folder], "a");
  const b = await startServer(options.server, ["--listen", `127.0.0.1:${portB}`, "--dashboard", `127.0.0.1:${dashB}`, "--store", store, "--config", config, "--node", "b", "--data-dir", folder], "b");
  const haproxyConfig = path.join(folder, "haproxy.cfg");
  fs.writeFileSync(haproxyConfig, [
    "global", "  maxconn 9000", "defaults", "  mode http", "  timeout connect 5s", "  timeout client 60s",
    "  timeout server 60s", "  timeout tunnel 1h", "  timeout check 5s", "  retries 3", "  option redispatch",
    "frontend telemetry", `  bind 127.0.0.1:${front}`, "  default_backend nodes",
    "backend nodes", "  balance leastconn", "  option httpchk GET /healthz",
    `  server a 127.0.0.1:${portA} check port ${dashA} inter 1s fall 2 rise 2 maxconn 30000`,
    `  server b 127.0.0.1:${portB} check port ${dashB} inter 1s fall 2 rise 2 maxconn 30000`, "",
  ].join("\n"));
  // One HAProxy process holds two descriptors a connection; where the descriptor limit cannot
  // be raised past 20000 (as in some containers), several processes share the frontend's port
  // (SO_REUSEPORT, HAProxy's default on Linux) and the kernel spreads the connections over them.
  const haproxies = [];
  for (let i = 0; i < options.haproxies; i++)
    haproxies.push(spawn("haproxy", ["-db", "-f", haproxyConfig], { stdio: ["ignore", "ignore", "inherit"] }));
  await sleep(1500);
  let killed = false;
  const result = await runLoad({
    ...options, url: `http://127.0.0.1:${front}`, run: "cluster",
    midway: async () => {
      process.stderr.write("  killing node a (SIGKILL)\n");
      killed = true;
      await stopProcess(a.child, "SIGKILL");
    },
  });
  await stopProcess(b.child);
  if (!killed) await stopProcess(a.child);
  for (const haproxy of haproxies) await stopProcess(haproxy);
  const counted = spawnSync("psql", [store, "-qAt", "-F", "|", "-c", countSql], { encoding: "utf8" });
  const nodes = spawnSync("psql", [store, "-qAt", "-F", "|", "-c", "SELECT node, COUNT(*) FROM sessions GROUP BY node ORDER BY node"], { encoding: "utf8" });
  pgTool(bin, "pg_ctl", ["-D", path.join(folder, "pg"), "-m", "fast", "-w", "stop"]);
  fs.rmSync(folder, { recursive: true, force: true });
  if (counted.status !== 0) throw new Error("psql: " + counted.stderr);
  return { ...result, ...storeCounts(counted.stdout), sessionsByNode: nodes.stdout.trim().split("\n").join(", ") };
}

function print(label, r) {
  const lost = r.sent - r.distinct;
  console.log(`${label}:`);
  console.log(`  sessions held          ${r.heldAtStart} of ${r.sessions} in session after ${r.connectSeconds} s of connecting, ${r.sessionsAtEnd} at the end of sending`);
  console.log(`  messages               ${r.sent} sent, ${r.acked} acknowledged, ${r.resent} sent again after a reconnect (${r.reconnects} reconnects)`);
  console.log(`  messages per second    ${r.messagesPerSecond} stored over ${r.runSeconds} s`);
  console.log(`  send to stored         p50 ${r.p50} ms, p99 ${r.p99} ms`);
  console.log(`  in the store           ${r.distinct} distinct messages in ${r.rows} rows (${r.rows - r.distinct} duplicates)`);
  console.log(`  messages lost          ${lost}`);
  if (r.sessionsByNode) console.log(`  sessions by node       ${r.sessionsByNode}`);
  return lost;
}

async function main() {
  const options = {
    sessions: Number(option("--sessions", "10000")),
    seconds: Number(option("--seconds", "30")),
    intervalMs: Number(option("--interval-ms", "2000")),
    workers: Number(option("--workers", "8")),
    haproxies: Number(option("--haproxies", "2")),
    server: path.resolve(option("--server", path.join(root, "build", "bin", "arrowfall-server"))),
  };
  const only = option("--only", "");
  let lost = 0;
  if (only !== "cluster") {
    console.error(`one node, SQLite: ${options.sessions} sessions for ${options.seconds} s`);
    lost += print("one node, SQLite", await single(options));
  }
  if (only !== "single") {
    console.error(`two nodes behind HAProxy, PostgreSQL, node a killed halfway: ${options.sessions} sessions for ${options.seconds} s`);
    lost += print("two nodes behind HAProxy, PostgreSQL, one killed halfway", await cluster(options));
  }
  process.exit(lost === 0 ? 0 : 1);
}

if (process.argv.includes("--worker")) worker();
else main().catch((error) => {
  console.error(error);
  process.exit(2);
});
