// arrowfall-server [--listen HOST:PORT] [--store URL] [--config FILE] [--dashboard HOST:PORT]
//                  [--cert FILE --key FILE] [--data-dir DIR] [--node NAME]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "server/Log.h"
#include "server/Server.h"

namespace {

// A variable that is set but empty counts as unset; otherwise the path would come out relative to
// the working directory.
std::filesystem::path DefaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "arrowfall-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "arrowfall-server";
    return std::filesystem::current_path() / "arrowfall-server-data";
}

// Follows the link Linux keeps to the running program, so the dashboard's files are found beside
// it whatever directory it was started from.
std::filesystem::path ExecutableFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// Every connection is a descriptor: take the whole hard limit the system allows this process.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Raising the soft limit up to the hard one needs no privilege. A failure is ignored, and the
    // server then runs with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    std::string dataDir;
    CLI::App app{"arrowfall-server: the game's telemetry server and the operator's dashboard"};
    app.add_option("--listen", options.listen, "HOST:PORT for the game's clients (port 0: any free one)")
        ->capture_default_str();
    app.add_option("--store", options.store, "sqlite:PATH or postgres://... (default: sqlite: in the data folder)");
    app.add_option("--config", options.config, "the operator's JSON file: token, switches, remote configuration, limits");
    app.add_option("--dashboard", options.dashboard, "HOST:PORT of the operator's dashboard (default: none)");
    app.add_option("--cert", options.cert, "PEM certificate chain: serve wss (and https on the dashboard)");
    app.add_option("--key", options.key, "PEM private key of --cert");
    app.add_option("--data-dir", dataDir, "the server's data folder (default: $XDG_DATA_HOME/arrowfall-server)");
    app.add_option("--node", options.node, "this process's name in the sessions table (default: host:pid)");
    app.add_option("--config-poll-ms", options.configPollMs, "how often the switches are read back from the store")
        ->capture_default_str();
    // A flag given twice counts once, the last time (scripts/server passes defaults before yours).
    for (CLI::Option* option : app.get_options()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The macro returns from main by itself, both for --help and for a bad flag, so nothing below
    // runs in those cases.
    CLI11_PARSE(app, argc, argv);

    options.dataFolder = dataDir.empty() ? DefaultDataFolder() : std::filesystem::path(dataDir);
    options.dashboardFiles = ExecutableFolder() / "dashboard";
    if (options.node.empty()) {
        // The buffer starts zeroed and gethostname gets one byte less than its size, so even a
        // name cut short ends in a zero. Host "web1" with process 4242 gives "web1:4242"; if the
        // call fails the host part may be empty, but the process id is still there.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        options.node = std::string(host) + ":" + std::to_string(getpid());
    }
    // Logging is set up before the try block because a failed start is reported through it. That
    // failure ends the process with exit code 1.
    server::SetUpLogging();
    RaiseDescriptorLimit();
    try {
        return server::RunServer(options);
    } catch (const std::exception& e) {
        server::Log(spdlog::level::critical, "cannot_start", {{"error", e.what()}});
        return 1;
    }
}
