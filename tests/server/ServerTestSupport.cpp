/*
 * Runs the programs the server tests need: the server itself, a Node client, PostgreSQL's tools
 * and curl. LineProcess is the base for the long-lived ones: a reader thread turns each line of
 * the child's output into JSON and stores it under a mutex, where WaitFor and Lines search it.
 * ServerProcess and ReferenceClient each own a LineProcess and learn from its lines when the child
 * is ready. StoreUnderTest puts the same query call over an SQLite file or a database in a
 * PostgresCluster. Failures are mostly thrown, but the cluster's constructor records its reason in
 * why_.
 */
#include "tests/server/ServerTestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace server_test {

namespace {
const std::filesystem::path kPeers = std::filesystem::path(ARROWFALL_SOURCE_DIR) / "tests" / "peers";
}

// Starts argv[0], looked up on PATH, with pipes on its stdin and stdout; stderr stays the test's
// own. O_CLOEXEC keeps the pipe ends out of other children, which could otherwise hold one open
// and hide the end of file. The copies that dup2 makes at 0 and 1 do not carry the flag, so they
// survive the exec.
LineProcess::LineProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An inherited entry such as "PATH=/bin" is cut at '=' to its name and dropped if the
        // caller gives that name, so the child sees a single value for it.
        if (!environment.contains(entry.substr(0, entry.find('=')))) envText.push_back(entry);  // ours win
    }
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    std::vector<char*> env;
    // Pointers are taken only once envText is complete, since a growing vector moves its strings.
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept out[1], the reader would never see end of
    // file after the child exits.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    stdin_ = in[1];
    // The thread owns the read end from here on and closes it when ReadLoop finishes.
    reader_ = std::thread([this, fd = out[0]] { ReadLoop(fd); });
}

// Closing stdin gives the child an end of file, but Wait(0ms) looks only once, so a child still
// running is killed straight away. A test that wants an orderly exit must wait for it first. The
// join comes last because ReadLoop returns only when the pipe's write end is closed.
LineProcess::~LineProcess() {
    if (stdin_ >= 0) close(stdin_);
    if (!Wait(0ms)) {
        ::kill(pid_, SIGKILL);
        Wait(5s);
    }
    if (reader_.joinable()) reader_.join();
}

// A read may stop in the middle of a line, so the rest waits in pending: the chunks {"a":1}\n{"b"
// and :2}\n give two lines. Text after the last newline is dropped when the output ends.
void LineProcess::ReadLoop(int fd) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            json parsed = json::parse(line, nullptr, false);
            // Anything but a JSON object is wrapped, so the output 42 is stored as {"text":"42"}.
            // Matchers rely on this: they call value(), which throws on a json that is not an
            // object.
            if (parsed.is_discarded() || !parsed.is_object()) parsed = json{{"text", line}};
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(parsed));
            changed_.notify_all();
        }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a waiter cannot miss it between testing its condition and going
    // to sleep.
    ended_ = true;
    changed_.notify_all();
}

void LineProcess::Write(const json& line) {
    const std::string text = line.dump() + "\n";
    // A partial write counts as a failure too. dump() escapes newlines inside strings, so each
    // message stays on one line.
    if (::write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the child process stopped reading");
}

std::optional<json> LineProcess::WaitFor(const std::function<bool(const json&)>& match, std::chrono::milliseconds timeout,
                                         std::size_t nth) {
    std::unique_lock lock(mutex_);
    std::optional<json> found;
    changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& line : lines_)
            if (match(line) && seen++ == nth) {
                found = line;
                return true;
            }
        // Once the output has ended no further line can come, so the wait stops early and found
        // stays empty.
        return ended_;
    });
    return found;
}

std::vector<json> LineProcess::Lines(const std::function<bool(const json&)>& match) {
    std::lock_guard lock(mutex_);
    std::vector<json> matching;
    for (const auto& line : lines_)
        if (match(line)) matching.push_back(line);
    return matching;
}

void LineProcess::Signal(int signal) { ::kill(pid_, signal); }

std::optional<int> LineProcess::Wait(std::chrono::milliseconds timeout) {
    // waitpid hands over an exit status only once, so it is kept for later calls.
    if (status_) return status_;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            // Death by a signal is reported as a shell does: SIGKILL, number 9, gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        // Tested after waitpid, so a timeout of zero still makes one attempt.
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

ServerProcess::ServerProcess(const std::filesystem::path& folder, ServerSettings settings) {
    // Port 0 lets the system choose a free port, so servers running at once do not collide. The
    // real number is read from the "listening" line below.
    std::vector<std::string> argv = {ARROWFALL_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir",
                                     (folder / "data").string(), "--config-poll-ms", "200"};
    if (!settings.store.empty()) argv.insert(argv.end(), {"--store", settings.store});
    if (!settings.config.is_null()) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the server starts.
        std::ofstream(folder / "config.json") << settings.config.dump();
        argv.insert(argv.end(), {"--config", (folder / "config.json").string()});
    }
    if (settings.dashboard) argv.insert(argv.end(), {"--dashboard", "127.0.0.1:0"});
    if (!settings.cert.empty()) argv.insert(argv.end(), {"--cert", settings.cert, "--key", settings.key});
    process_ = std::make_unique<LineProcess>(argv);
    // A server that dies on start ends its output, which ends this wait well before the 15
    // seconds.
    const auto listening = process_->WaitFor([](const json& l) { return l.value("event", "") == "listening"; }, 15s);
    if (!listening) throw std::runtime_error("the server did not start");
    port_ = (*listening)["port"];
    dashboardPort_ = listening->value("dashboardPort", 0);
}

std::string ServerProcess::Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port_); }

// Empty if the server still runs after 15 seconds. An exit code of 143, 128 + 15, means SIGTERM
// killed it instead of being handled.
std::optional<int> ServerProcess::Stop() {
    process_->Signal(SIGTERM);
    return process_->Wait(15s);
}

ReferenceClient::ReferenceClient(const std::string& url, const json& query, std::map<std::string, std::string> environment,
                                 bool reconnect) {
    if (!std::filesystem::exists(kPeers / "node_modules" / "socket.io-client" / "package.json"))
        throw std::runtime_error("the reference client is not installed: run `npm ci` in " + kPeers.string());
    std::vector<std::string> argv = {"node", (kPeers / "client.js").string(), "--url", url, "--query", query.dump()};
    if (!reconnect) argv.push_back("--no-reconnect");
    process_ = std::make_unique<LineProcess>(argv, std::move(environment));
    // Commands are sent only after the client has said it is ready.
    if (!process_->WaitFor([](const json& l) { return l.value("type", "") == "ready"; }, 15s))
        throw std::runtime_error("the reference client did not start");
}

void ReferenceClient::Connect() {
    process_->Write({{"cmd", "connect"}});
    if (!WaitForType("connect", connects_++)) {
        std::string said;
        for (const auto& line : process_->Lines([](const json&) { return true; })) said += line.dump() + "\n";
        throw std::runtime_error("the reference client did not connect; it said:\n" + said);
    }
}

void ReferenceClient::Emit(const std::string& name, const json& argument) {
    process_->Write({{"cmd", "emit"}, {"name", name}, {"args", json::array({argument})}});
}

void ReferenceClient::EmitWithAck(const std::string& name, const json& argument, const std::string& tag) {
    // The tag only travels along with the command; the acknowledgement is not awaited here.
    process_->Write({{"cmd", "emit"}, {"name", name}, {"args", json::array({argument})}, {"ack", tag}});
}

void ReferenceClient::Raw(const std::string& frame) { process_->Write({{"cmd", "raw"}, {"frame", frame}}); }
void ReferenceClient::Drop() { process_->Write({{"cmd", "drop"}}); }

std::optional<json> ReferenceClient::WaitForEvent(const std::string& name, std::size_t nth, std::chrono::milliseconds timeout) {
    auto line = process_->WaitFor([&](const json& l) { return l.value("type", "") == "event" && l.value("name", "") == name; },
                                  timeout, nth);
    if (!line) return std::nullopt;
    // Only the event's first argument is returned, here and in Events.
    return (*line)["args"][0];
}

std::optional<json> ReferenceClient::WaitForType(const std::string& type, std::size_t nth, std::chrono::milliseconds timeout) {
    return process_->WaitFor([&](const json& l) { return l.value("type", "") == type; }, timeout, nth);
}

std::vector<json> ReferenceClient::Events(const std::string& name) {
    std::vector<json> args;
    for (auto& line : process_->Lines([&](const json& l) { return l.value("type", "") == "event" && l.value("name", "") == name; }))
        args.push_back(line["args"][0]);
    return args;
}

int ReferenceClient::InitSession(const std::string& deviceId, int code) {
    Emit("cs_init_session", {{"code", code}, {"gameId", "arrowfall.test"}, {"deviceId", deviceId}, {"platform", "android"},
                             {"appVersion", "0.1.0"}, {"clientTime", 1}});
    // Replies are numbered by inits_, which only this method advances. A test that sends
    // cs_init_session through Emit shifts the numbering, and the next call here would pick up that
    // earlier reply.
    const auto reply = WaitForEvent("sc_init_session", inits_++);
    if (!reply) throw std::runtime_error("no sc_init_session");
    return (*reply)["code"];
}

std::vector<std::vector<std::string>> QuerySqlite(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    // Read-only, so a query can neither create the file nor change what the server stored.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed as
        // well.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    // Waits up to 5 seconds for a lock held by a server that is writing, rather than failing at
    // once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(why + " in " + sql);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto* text = sqlite3_column_text(statement, c);
            // NULL has no text and becomes an empty string, so rows cannot tell the two apart.
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

namespace {
// Makes one shell word. A quote inside closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Returns stdout and stderr together, so error messages can be put into exceptions. The status is
// the exit code, or -1 if the shell was ended by a signal.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}
}  // namespace

// Sets up a throwaway cluster in a temporary folder. A step that fails leaves its reason in why_
// and returns with url_ empty, and the destructor takes a non-empty url_ to mean that a server is
// running.
PostgresCluster::PostgresCluster() {
    for (const char* candidate : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/local/bin", "/usr/bin"})
        if (std::filesystem::exists(std::filesystem::path(candidate) / "initdb") &&
            std::filesystem::exists(std::filesystem::path(candidate) / "pg_ctl")) {
            bin_ = candidate;
            break;
        }
    if (bin_.empty()) {
        why_ = "PostgreSQL's initdb and pg_ctl are not installed (Debian: apt-get install postgresql)";
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "arrowfall-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why_ = "cannot make a folder for the cluster";
        return;
    }
    folder_ = pattern;
    // PostgreSQL refuses to run as root, so under root the folder goes to the postgres user, and
    // Command runs the tools as that user.
    if (geteuid() == 0) Shell("chown postgres: " + Quote(folder_.string()));
    port_ = FreePort();
    int status = 0;
    const std::string init = Shell(Command("initdb", "-D " + Quote((folder_ / "data").string()) +
                                                          " -U arrowfall -A trust --no-sync -E UTF8 --locale=C"), &status);
    if (status != 0) {
        why_ = "initdb failed: " + init;
        return;
    }
    // The Unix socket goes into the private folder too. Syncing to disk is turned off because the
    // data need not survive a crash.
    const std::string options = "-p " + std::to_string(port_) + " -k " + folder_.string() +
                                " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=50";
    // The -l file matters beyond its contents: without it the server would inherit Shell's pipe
    // and hold it open, and Shell would never reach the end of the output. -w makes pg_ctl return
    // only when the server is up or has failed.
    const std::string start = Shell(Command("pg_ctl", "-D " + Quote((folder_ / "data").string()) + " -l " +
                                                          Quote((folder_ / "log").string()) + " -o " + Quote(options) + " -w start"),
                                    &status);
    if (status != 0) {
        why_ = "the cluster did not start: " + start;
        return;
    }
    url_ = "postgres://arrowfall@127.0.0.1:" + std::to_string(port_) + "/";
}

PostgresCluster::~PostgresCluster() {
    // An immediate stop skips the final checkpoint, as the data is deleted next. -w waits until
    // the server is gone, so that it does not write into a folder being removed.
    if (!url_.empty()) Shell(Command("pg_ctl", "-D " + Quote((folder_ / "data").string()) + " -m immediate -w stop"));
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string PostgresCluster::Command(const std::string& tool, const std::string& arguments) const {
    const std::string program = Quote((bin_ / tool).string()) + " " + arguments;
    return geteuid() == 0 ? "runuser -u postgres -- " + program : program;
}

// The name goes into the SQL unquoted, where PostgreSQL folds it to lower case, while the URL
// keeps it as given. It must therefore be a plain lower-case identifier.
std::string PostgresCluster::NewDatabase(const std::string& name) {
    int status = 0;
    const std::string out = Shell("psql " + Quote(url_ + "postgres") + " -qAt -c " + Quote("CREATE DATABASE " + name), &status);
    if (status != 0) throw std::runtime_error("cannot make the database " + name + ": " + out);
    return url_ + name;
}

// Only "sqlite" works without a cluster; for other kinds the pointer must be set and the cluster
// running.
StoreUnderTest::StoreUnderTest(const std::string& kind, const std::filesystem::path& folder, PostgresCluster* cluster)
    : kind_(kind) {
    if (kind == "sqlite") {
        file_ = folder / "data" / "server.sqlite3";
        url_ = "sqlite:" + file_.string();
    } else {
        static int made = 0;
        // Process id and counter keep names apart between stores and between test processes
        // sharing a cluster, as in store_4711_1 and store_4711_2.
        url_ = cluster->NewDatabase("store_" + std::to_string(getpid()) + "_" + std::to_string(++made));
    }
}

std::vector<std::vector<std::string>> StoreUnderTest::Query(const std::string& sql) const {
    if (kind_ == "sqlite") return QuerySqlite(file_, sql);
    int status = 0;
    // Columns are separated by the control character 0x1f, which the shell's printf produces, so a
    // value containing psql's usual | stays whole. -t and -A leave out headers and padding, so
    // each output line is one row.
    const std::string out = Shell("psql " + Quote(url_) + " -qAt -F \"$(printf '\\037')\" -v ON_ERROR_STOP=1 -c " + Quote(sql), &status);
    if (status != 0) throw std::runtime_error("psql: " + out);
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < out.size()) {
        const auto end = out.find('\n', start);
        const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        std::vector<std::string> row;
        std::size_t from = 0;
        // Splits one line at the separators: 7, 0x1f, ab gives {"7", "ab"}, and a separator at the
        // end gives a last empty column. NULL arrives as empty text, the same as from QuerySqlite.
        // Values must hold no newline, since that would start another row.
        for (;;) {
            const auto bar = line.find('\x1f', from);
            row.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::pair<int, std::string> Http(const std::string& method, const std::string& url, const std::string& token,
                                 const std::string& body) {
    // curl adds a newline and the status code after the body, so the last newline is the one that
    // divides them: ok\n200 gives {200, "ok"}, and newlines within the body are kept. When no
    // response arrives curl writes 000, which becomes status 0.
    std::string command = "curl -s -o - -w '\\n%{http_code}' -X " + method;
    if (!token.empty()) command += " -H " + Quote("Authorization: Bearer " + token);
    if (!body.empty()) command += " -H 'Content-Type: application/json' --data-binary " + Quote(body);
    const std::string out = Shell(command + " " + Quote(url));
    const auto last = out.rfind('\n');
    if (last == std::string::npos) return {0, out};
    return {std::atoi(out.c_str() + last + 1), out.substr(0, last)};
}

// Binds to port 0 on loopback so that the kernel picks a port, then reads back which one; 0 means
// failure. The port is released before returning and not reserved, so callers should use it soon.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace server_test
