#!/usr/bin/env node
// A scriptable Socket.IO server for the net tests and benchmarks.
//
//   node server.js [--port N] [--ping-interval MS] [--ping-timeout MS] [--max-payload BYTES]
//                  [--reject MESSAGE] [--quiet] [--tls-cert FILE --tls-key FILE]
//
// Everything it sees goes to stdout as one JSON object per line:
//   {"type":"listening","port":N}
//   {"type":"tls","servername":NAME|false}                 (with TLS: the client's server name indication)
//   {"type":"connection","id":ID,"url":RAW_URL,"query":{...}}
//   {"type":"event","id":ID,"name":NAME,"args":[...],"raw":TEXT}
//                                                          (raw: the Socket.IO packet as it arrived,
//                                                          2["name",...], member order and all;
//                                                          with --quiet only "bench_flush" events,
//                                                          with "count": events seen so far)
//   {"type":"disconnect","id":ID,"reason":REASON}
//   {"type":"done","cmd":CMD}                               (after each command below)
// Commands arrive on stdin, one JSON object per line, and apply to every connected client:
//   {"cmd":"emit","name":NAME,"args":[...]}   a Socket.IO event
//   {"cmd":"raw","frames":[TEXT,...]}         raw WebSocket text frames, sent as they are
//   {"cmd":"rawBinary","bytes":N}             one binary WebSocket frame of N bytes
//   {"cmd":"flood","name":NAME,"args":[...],"perSecond":N,"seconds":S}
//                                             the event over and over: N a second (0: as fast
//                                             as the server can), for S seconds (0: until
//                                             "stopFlood"); then {"type":"flooded","count":SENT}
//   {"cmd":"stopFlood"}
//   {"cmd":"stopPing"}                        stop sending heartbeats (the client must notice)
//   {"cmd":"disconnect"}                      the server's own namespace disconnect
//   {"cmd":"drop"}                            close the transport without a goodbye
//   {"cmd":"exit"}                            stop listening and end the process
"use strict";

const fs = require("fs");
const readline = require("readline");
const { Server } = require("socket.io");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const flag = (name) => process.argv.includes(name);
const print = (object) => process.stdout.write(JSON.stringify(object) + "\n");

const port = Number(option("--port", "0"));
const quiet = flag("--quiet");
const rejectMessage = option("--reject", null);
const tlsCert = option("--tls-cert", null);
const tlsKey = option("--tls-key", null);

const httpServer = tlsCert
  ? require("https").createServer({ cert: fs.readFileSync(tlsCert), key: fs.readFileSync(tlsKey) })
  : require("http").createServer();

const io = new Server(httpServer, {
  path: "/publish/",
  transports: ["websocket"],
  pingInterval: Number(option("--ping-interval", "25000")),
  pingTimeout: Number(option("--ping-timeout", "20000")),
  maxHttpBufferSize: Number(option("--max-payload", "1000000")),
  serveClient: false,
});

if (tlsCert) {
  httpServer.on("secureConnection", (tls) => print({ type: "tls", servername: tls.servername || false }));
}

if (rejectMessage !== null) {
  io.use((socket, next) => next(new Error(rejectMessage)));
}

let eventCount = 0;
io.on("connection", (socket) => {
  print({ type: "connection", id: socket.id, url: socket.request.url, query: socket.handshake.query });
  // Each event packet's text, taken before it is decoded; the events come out of them in order.
  const rawEvents = [];
  socket.conn.on("packet", (packet) => {
    if (!quiet && packet.type === "message" && typeof packet.data === "string" && packet.data[0] === "2") {
      rawEvents.push(packet.data);
    }
  });
  socket.onAny((name, ...args) => {
    eventCount += 1;
    if (!quiet) print({ type: "event", id: socket.id, name, args, raw: rawEvents.shift() });
    else if (name === "bench_flush") print({ type: "event", id: socket.id, name, args, count: eventCount });
  });
  socket.on("disconnect", (reason) => print({ type: "disconnect", id: socket.id, reason }));
});

function eachEngineSocket(fn) {
  for (const socket of io.of("/").sockets.values()) fn(socket, socket.conn);
}

let flood = null;
function endFlood() {
  if (!flood) return;
  clearInterval(flood.timer);
  clearImmediate(flood.immediate);
  print({ type: "flooded", count: flood.count });
  flood = null;
}
function startFlood(c) {
  endFlood();
  const args = c.args || [];
  const perSecond = Number(c.perSecond || 0);
  const until = c.seconds ? Date.now() + Number(c.seconds) * 1000 : Infinity;
  const state = { count: 0, timer: null, immediate: null };
  flood = state;
  const send = (n) => {
    for (let i = 0; i < n; i++) io.emit(c.name, ...args);
    state.count += n;
  };
  if (perSecond > 0) {
    // In ticks of 10 ms, the fraction carried over so the rate holds at any N.
    let owed = 0;
    state.timer = setInterval(() => {
      if (Date.now() >= until) return endFlood();
      owed += perSecond / 100;
      const n = Math.floor(owed);
      owed -= n;
      send(n);
    }, 10);
  } else {
    // Batches between turns of the event loop, so commands (and stopFlood) still get through.
    const batch = () => {
      if (flood !== state) return;
      if (Date.now() >= until) return endFlood();
      send(500);
      state.immediate = setImmediate(batch);
    };
    batch();
  }
}

const commands = {
  flood: startFlood,
  stopFlood: endFlood,
  emit: (c) => io.emit(c.name, ...(c.args || [])),
  raw: (c) => eachEngineSocket((s, conn) => c.frames.forEach((f) => conn.transport.socket.send(f))),
  rawBinary: (c) => eachEngineSocket((s, conn) => conn.transport.socket.send(Buffer.alloc(c.bytes, 7))),
  stopPing: () =>
    eachEngineSocket((s, conn) => {
      clearTimeout(conn.pingIntervalTimer);
      conn.pingIntervalTimer = null;
    }),
  disconnect: () => io.disconnectSockets(true),
  drop: () => eachEngineSocket((s, conn) => conn.close()),
  exit: () => {
    io.close();
    process.exit(0);
  },
};

readline.createInterface({ input: process.stdin }).on("line", (line) => {
  if (!line.trim()) return;
  let command;
  try {
    command = JSON.parse(line);
  } catch (e) {
    print({ type: "error", message: "bad command: " + line });
    return;
  }
  const run = commands[command.cmd];
  if (!run) {
    print({ type: "error", message: "unknown command: " + command.cmd });
    return;
  }
  run(command);
  print({ type: "done", cmd: command.cmd });
});
process.stdin.on("end", () => process.exit(0));

httpServer.listen(port, "127.0.0.1", () => print({ type: "listening", port: httpServer.address().port }));
