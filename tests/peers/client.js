#!/usr/bin/env node
// A scriptable reference Socket.IO client for the server's tests and benchmark.
//
//   node client.js --url URL [--query JSON] [--insecure]
//
// Everything it sees goes to stdout as one JSON object per line:
//   {"type":"ready"}                                   (reading commands)
//   {"type":"connect","id":ID}  {"type":"disconnect","reason":R}  {"type":"connect_error","message":M}
//   {"type":"event","name":NAME,"args":[...]}          (every event the server sent)
//   {"type":"ack","tag":TAG,"args":[...]}              (an emit's acknowledgement)
//   {"type":"done","cmd":CMD}                          (after each command below)
// Commands arrive on stdin, one JSON object per line:
//   {"cmd":"connect"}                                  open (again) with --query
//   {"cmd":"emit","name":NAME,"args":[...],"ack":TAG}  an event; with "ack", asks for an acknowledgement
//   {"cmd":"raw","frame":TEXT}                         one raw WebSocket text frame
//   {"cmd":"drop"}                                     close the transport without a goodbye
//   {"cmd":"disconnect"}                               the client's own disconnect
//   {"cmd":"exit"}
"use strict";

const readline = require("readline");
const { io } = require("socket.io-client");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const print = (object) => process.stdout.write(JSON.stringify(object) + "\n");

const url = option("--url", "http://127.0.0.1:3000");
const query = JSON.parse(option("--query", "{}"));
const socket = io(url, {
  path: "/publish/",
  transports: ["websocket"],
  autoConnect: false,
  query,
  rejectUnauthorized: !process.argv.includes("--insecure"),
  reconnection: !process.argv.includes("--no-reconnect"),
  reconnectionDelay: 100,
  reconnectionDelayMax: 200,
});

socket.on("connect", () => print({ type: "connect", id: socket.id }));
socket.on("disconnect", (reason) => print({ type: "disconnect", reason }));
socket.on("connect_error", (error) =>
  print({ type: "connect_error", message: error.message, cause: String((error.description && error.description.message) || error.description || "") }),
);
socket.onAny((name, ...args) => print({ type: "event", name, args }));

const commands = readline.createInterface({ input: process.stdin });
commands.on("line", (line) => {
  if (!line.trim()) return;
  const command = JSON.parse(line);
  switch (command.cmd) {
    case "connect":
      socket.connect();
      break;
    case "emit":
      if (command.ack !== undefined) {
        socket.emit(command.name, ...command.args, (...args) => print({ type: "ack", tag: command.ack, args }));
      } else {
        socket.emit(command.name, ...command.args);
      }
      break;
    case "raw":
      socket.io.engine.transport.ws.send(command.frame);
      break;
    case "drop":
      socket.io.engine.transport.ws.close();
      break;
    case "disconnect":
      socket.disconnect();
      break;
    case "exit":
      socket.disconnect();
      print({ type: "done", cmd: "exit" });
      process.exit(0);
  }
  print({ type: "done", cmd: command.cmd });
});
commands.on("close", () => process.exit(0));
print({ type: "ready" });
