// The embedded store: one SQLite file in WAL mode, so the dashboard's readers and the sqlite3
// tool never block the writer, with statements prepared once and kept by their text.
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "server/Store.h"

namespace server {

namespace {

class SqliteDatabase final : public Database {
public:
    // A bare file name has no parent path, and then there is no folder to create.
    // SQLITE_OPEN_NOMUTEX leaves the connection without a lock of its own, so it must not be used
    // by two threads at once.
    explicit SqliteDatabase(const std::string& path) {
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent);
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle that holds the reason and must be
            // closed. It is null when SQLite could not allocate it, and closing null does nothing.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the store " + path + ": " + why);
        }
        // Waits up to 5000 ms for another process's lock instead of failing at once. It is set
        // first so that the switch to WAL can wait too.
        sqlite3_busy_timeout(db_, 5000);
        Execute("PRAGMA journal_mode=WAL");
        Execute("PRAGMA synchronous=NORMAL");
        // SQLite keeps this setting per connection, so it has to be repeated on each open.
        Execute("PRAGMA foreign_keys=ON");
    }
    ~SqliteDatabase() override {
        // Statements go first, since sqlite3_close refuses to close a connection that still has
        // any.
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    std::string_view Dialect() const override { return "sqlite"; }

    void Execute(const std::string& script) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is allocated by SQLite, so it is copied before being freed.
            const std::string why = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + why);
        }
    }

    std::vector<Row> Run(const std::string& sql, const std::vector<Value>& parameters) override {
        sqlite3_stmt* statement = Prepared(sql);
        // A statement that has been stepped refuses new bindings until it is reset. Reset keeps
        // the old values, so they are cleared separately and a parameter left out reads as NULL.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // SQLite numbers parameters by first appearance, so "$2 ... $1" is bound by name.
            const std::string name = "$" + std::to_string(i + 1);
            // In "SET last_seen = $2 WHERE code = $1" the name $2 has index 1 and $1 has index 2,
            // so binding by position would swap them. Index 0 means the text does not use that
            // parameter.
            const int at = sqlite3_bind_parameter_index(statement, name.c_str());
            if (at == 0) continue;
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // SQLITE_TRANSIENT makes SQLite copy the text. The kept statement holds its
                    // bindings after Run returns, when the caller's strings may be gone.
                    if constexpr (std::is_same_v<T, std::monostate>) sqlite3_bind_null(statement, at);
                    else if constexpr (std::is_same_v<T, std::int64_t>) sqlite3_bind_int64(statement, at, v);
                    else if constexpr (std::is_same_v<T, double>) sqlite3_bind_double(statement, at, v);
                    else sqlite3_bind_text(statement, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                },
                parameters[i]);
        }
        std::vector<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                const std::string why = sqlite3_errmsg(db_);
                // Resets the kept statement so that it does not stay active after the failure.
                sqlite3_reset(statement);
                throw std::runtime_error("sqlite: " + why);
            }
            Row row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // Numbers are converted to text here, so rows have the same form as those from
                // PostgreSQL. A null pointer stands for SQL NULL.
                const auto* text = sqlite3_column_text(statement, c);
                if (text) row.emplace_back(std::string(reinterpret_cast<const char*>(text)));
                else row.emplace_back(std::nullopt);
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        return rows;
    }

private:
    // The map owns each statement until the destructor finalizes it. A text that fails to compile
    // is not stored, so the next call tries it again. Just the first statement of a text is
    // compiled; scripts belong in Execute.
    sqlite3_stmt* Prepared(const std::string& sql) {
        if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite: " + std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        statements_.emplace(sql, statement);
        return statement;
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace server
