// What the server's tests share: our server and the reference Socket.IO client (tests/peers/
// client.js) as child processes that print one JSON object a line, and the store read back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace server_test {

using namespace std::chrono_literals;
using nlohmann::json;

// A child process: its stdin for commands, its stdout read as JSON lines (other lines are kept
// as {"text": line}).
class LineProcess {
public:
    LineProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment = {});
    ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    void Write(const json& line);
    std::optional<json> WaitFor(const std::function<bool(const json&)>& match, std::chrono::milliseconds timeout = 10s,
                                std::size_t nth = 0);
    std::vector<json> Lines(const std::function<bool(const json&)>& match);
    void Signal(int signal);
    // The exit status once it ended within timeout, else nothing.
    std::optional<int> Wait(std::chrono::milliseconds timeout = 10s);
    int pid() const { return pid_; }

private:
    void ReadLoop(int fd);
    int pid_ = -1;
    int stdin_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<json> lines_;
    bool ended_ = false;
    std::optional<int> status_;
};

struct ServerSettings {
    std::string store;           // empty: sqlite in the data folder
    json config;                 // written to a file and passed with --config when not null
    bool dashboard = false;
    std::string cert, key;
};

class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& folder, ServerSettings settings = {});
    int Port() const { return port_; }
    int DashboardPort() const { return dashboardPort_; }
    std::string Url(const std::string& scheme = "http") const;
    LineProcess& process() { return *process_; }
    // SIGTERM, then the exit status.
    std::optional<int> Stop();

private:
    std::unique_ptr<LineProcess> process_;
    int port_ = 0, dashboardPort_ = 0;
};

// node tests/peers/client.js against a URL.
class ReferenceClient {
public:
    explicit ReferenceClient(const std::string& url, const json& query = json::object(),
                             std::map<std::string, std::string> environment = {}, bool reconnect = true);
    void Connect();  // and waits for the connect
    void Emit(const std::string& name, const json& argument);
    void EmitWithAck(const std::string& name, const json& argument, const std::string& tag);
    void Raw(const std::string& frame);
    void Drop();
    std::optional<json> WaitForEvent(const std::string& name, std::size_t nth = 0, std::chrono::milliseconds timeout = 10s);
    std::optional<json> WaitForType(const std::string& type, std::size_t nth = 0, std::chrono::milliseconds timeout = 10s);
    std::vector<json> Events(const std::string& name);
    // cs_init_session for the device, and the code of the sc_init_session it gets.
    int InitSession(const std::string& deviceId, int code = -1);
    LineProcess& process() { return *process_; }

private:
    std::unique_ptr<LineProcess> process_;
    std::size_t inits_ = 0, connects_ = 0;
};

// A private PostgreSQL 15 cluster in a temporary folder on a free port, run as the postgres
// user when the tests run as root (the server refuses root). Available() is false, with why(),
// when the binaries are not installed.
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    bool Available() const { return !url_.empty(); }
    const std::string& why() const { return why_; }
    // A fresh database on the cluster, as a URL.
    std::string NewDatabase(const std::string& name);

private:
    std::string Command(const std::string& tool, const std::string& arguments) const;
    std::filesystem::path folder_, bin_;
    std::string url_, why_;
    int port_ = 0;
};

// The store a test runs on, and its rows read back with the same SQL on either.
class StoreUnderTest {
public:
    // "sqlite" (a file in the server's data folder) or "postgres" (a database on `cluster`).
    StoreUnderTest(const std::string& kind, const std::filesystem::path& folder, PostgresCluster* cluster);
    const std::string& url() const { return url_; }
    std::vector<std::vector<std::string>> Query(const std::string& sql) const;
    std::string One(const std::string& sql) const { return Query(sql).at(0).at(0); }

private:
    std::string kind_, url_;
    std::filesystem::path file_;
};

// An HTTP request with curl: the status and the body.
std::pair<int, std::string> Http(const std::string& method, const std::string& url, const std::string& token = "",
                                 const std::string& body = "");

// One query on a SQLite file, every value as text ("" for NULL).
std::vector<std::vector<std::string>> QuerySqlite(const std::filesystem::path& file, const std::string& sql);

// A port on 127.0.0.1 where nothing listens.
int FreePort();

}  // namespace server_test
