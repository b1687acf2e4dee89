#pragma once
// arrowfall-server: the other end of the game's telemetry.
//
//   ServerOptions        what the command line sets
//   RunServer            serves until SIGTERM or SIGINT, then finishes what it received; the
//                        exit status
//
// Inside (server/):
//   Config               the operator's file: token, switches, remote configuration, limits
//   Store, *Database     accounts, sessions, the log tables and the settings, in SQLite or PostgreSQL
//   StoreWorker          the one thread that talks to the store, in batched transactions
//   LogKinds             every client message: its class, its table, the answer it expects
//   Connection           one client: Engine.IO v4 and Socket.IO v5 over WebSocket, its bounds
//   Hub                  the connections, the switches they were sent, the counters
//   Dashboard            the operator's page, /healthz and /metrics
#include <filesystem>
#include <optional>
#include <string>

namespace server {

struct ServerOptions {
    std::string listen = "127.0.0.1:3000";
    std::string store;                 // empty: sqlite: in the data folder
    std::string config;                // the operator's file; empty: the defaults
    std::string dashboard;             // HOST:PORT; empty: no dashboard
    std::string cert, key;             // both set: wss on --listen (and https on the dashboard)
    std::filesystem::path dataFolder;  // where the default store lives
    std::string node;                  // this process's name in the sessions table
    std::filesystem::path dashboardFiles;  // the page and its scripts
    int configPollMs = 1000;           // how often the store's switches are read back
};

int RunServer(const ServerOptions& options);

}  // namespace server
