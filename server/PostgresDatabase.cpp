// The distributed store: PostgreSQL through libpq, every statement prepared once per
// connection (a reconnect prepares them again) and run with text parameters.
#include <libpq-fe.h>

#include <charconv>
#include <map>
#include <stdexcept>

#include "server/Store.h"

namespace server {

namespace {

// Any number will do, as long as nothing else on the cluster takes the same advisory lock.
constexpr long long kMigrationLock = 0x4172726f77;

class PostgresDatabase final : public Database {
public:
    // libpq hands back a connection object even when connecting fails, and the error text lives
    // inside it. So the text is copied first, and PQfinish is called here because the destructor
    // does not run for a constructor that throws.
    explicit PostgresDatabase(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("cannot open the store " + url + ": " + why);
        }
        // Without a processor of its own libpq prints notices to stderr, such as the one for
        // CREATE TABLE IF NOT EXISTS on a table that is already there.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresDatabase() override { PQfinish(conn_); }

    std::string_view Dialect() const override { return "postgres"; }

    // PQexec accepts several statements in one string, which a migration script may need and a
    // prepared statement does not allow.
    void Execute(const std::string& script) override { Check(PQexec(conn_, script.c_str()), script); }

    std::vector<Row> Run(const std::string& sql, const std::vector<Value>& parameters) override {
        const std::string& name = Prepared(sql, static_cast<int>(parameters.size()));
        // Sized in full before the loop, since values keeps pointers into these strings and a
        // growing vector would move them.
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> values(parameters.size(), nullptr);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // A monostate returns early and leaves its pointer null, which libpq sends as
                    // SQL NULL. An empty string still gets a pointer, so the two stay distinct.
                    if constexpr (std::is_same_v<T, std::monostate>) return;
                    else if constexpr (std::is_same_v<T, std::string>) texts[i] = v;
                    else texts[i] = std::to_string(v);
                    values[i] = texts[i].c_str();
                },
                parameters[i]);
        }
        PGresult* result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                                          nullptr, nullptr, 0);
        return Check(result, sql);
    }

    // The lock belongs to the database session, not to a transaction, so it outlasts the COMMIT or
    // ROLLBACK of each migration. A second node waits here until the first unlocks or disconnects.
    void LockMigrations() override { Run("SELECT pg_advisory_lock($1)", {std::int64_t{kMigrationLock}}); }
    void UnlockMigrations() override { Run("SELECT pg_advisory_unlock($1)", {std::int64_t{kMigrationLock}}); }

    bool Recover() override {
        if (PQstatus(conn_) == CONNECTION_OK) {
            // After a failed statement PostgreSQL refuses further work until the transaction ends,
            // so the open one is rolled back and its earlier statements are lost with it.
            if (PQtransactionStatus(conn_) == PQTRANS_INERROR) PQclear(PQexec(conn_, "ROLLBACK"));
            return true;
        }
        PQreset(conn_);
        statements_.clear();  // prepared statements die with the connection
        return PQstatus(conn_) == CONNECTION_OK;
    }

private:
    // Names follow the map's size: s0, s1, s2. Entries are not removed singly, so no name repeats
    // on one connection, and after Recover clears the map s0 is free again. The returned reference
    // stays valid while other texts are added, as map nodes do not move.
    const std::string& Prepared(const std::string& sql, int count) {
        if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
        std::string name = "s" + std::to_string(statements_.size());
        Check(PQprepare(conn_, name.c_str(), sql.c_str(), count, nullptr), sql);
        return statements_.emplace(sql, std::move(name)).first->second;
    }

    // Takes ownership of the result and clears it on both the failing and the normal path. A null
    // result counts as a failure, and its reason is then read from the connection.
    std::vector<Row> Check(PGresult* result, const std::string& sql) {
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string why = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
            PQclear(result);
            throw std::runtime_error("postgres: " + why + " in: " + sql.substr(0, 200));
        }
        std::vector<Row> rows;
        const int count = PQntuples(result), columns = PQnfields(result);
        rows.reserve(count);
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue returns an empty string for NULL as well, so NULL has to be asked for
                // separately.
                if (PQgetisnull(result, r, c)) row.emplace_back(std::nullopt);
                else row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    PGconn* conn_;
    std::map<std::string, std::string> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& url) { return std::make_unique<PostgresDatabase>(url); }

}  // namespace server
