#pragma once
// Where the server keeps what it is told: accounts, sessions, one table per log kind, the
// operator's settings and the refusal counts.
//
//   Value, Row                the values a statement takes and returns
//   Database                  one connection to SQLite or PostgreSQL: scripts and prepared statements
//   OpenDatabase              "sqlite:PATH" or "postgres://..." (also "postgresql://...")
//   Store                     the server's operations on a Database, migrations applied on open
//   SessionRow, LogRow        what a connection records
//
// Both databases take the same statements (numbered $N parameters, ON CONFLICT upserts,
// RETURNING), so only the migrations are written twice. Times are milliseconds since the Unix
// epoch in 64-bit integers, so a day is received_at / 86400000 in either.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<std::optional<std::string>>;

class Database {
public:
    virtual ~Database() = default;
    virtual std::string_view Dialect() const = 0;  // "sqlite" or "postgres"
    // Statements without parameters, run as they are (migrations, transaction control).
    virtual void Execute(const std::string& script) = 0;
    // One statement, prepared once per text and kept; throws std::runtime_error on failure.
    virtual std::vector<Row> Run(const std::string& sql, const std::vector<Value>& parameters = {}) = 0;
    // Held around the migrations, so two nodes starting at once do not both apply them.
    virtual void LockMigrations() {}
    virtual void UnlockMigrations() {}
    // After a failure: whether the connection is still usable, reconnecting if it can.
    virtual bool Recover() { return true; }
};

// Throws std::runtime_error, with the reason, for a URL it cannot open.
std::unique_ptr<Database> OpenDatabase(const std::string& url);
std::unique_ptr<Database> OpenSqlite(const std::string& path);
std::unique_ptr<Database> OpenPostgres(const std::string& url);

struct SessionRow {
    std::string sessionId;
    std::int64_t deviceCode = -1;
    std::optional<std::string> deviceId;
    std::int64_t connectedAt = 0;
    std::int64_t initAt = 0;
    std::string node;
    std::string query;  // the handshake's parameters, as a JSON object
    std::string init;   // the last cs_init_session, as the message reads it
};

struct LogRow {
    std::string_view table;
    const std::vector<std::string>* columns = nullptr;
    std::int64_t receivedAt = 0;
    std::int64_t deviceCode = -1;
    std::string sessionId;
    std::vector<Value> values;  // one per column
};

class Store {
public:
    explicit Store(std::unique_ptr<Database> database);
    Database& database() { return *database_; }

    void Begin();
    void Commit();
    void Rollback();

    // The device's code: a known device id keeps its code; a new one gets a new code. A device
    // without a usable id ("UnSupported" or none) keeps the code it claims if this store gave it
    // out, else gets a new one, so such devices do not all share one account.
    std::int64_t AccountFor(const std::optional<std::string>& deviceId, std::int64_t claimedCode, std::int64_t now);
    void SaveSession(const SessionRow& session);
    void InsertLog(const LogRow& row);
    void AddRefusals(std::int64_t day, std::string_view reason, std::int64_t count);

    std::optional<std::string> Setting(std::string_view key);
    void SetSetting(std::string_view key, std::string_view value);

    // What the dashboard shows, as one JSON document.
    nlohmann::json Report();

private:
    void Migrate();
    std::unique_ptr<Database> database_;
};

// The tables of the log kinds, for the migrations' check and the reports.
bool IsUsableDeviceId(const std::optional<std::string>& deviceId);

}  // namespace server
