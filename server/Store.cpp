/*
 * Turns the server's records into SQL that both databases accept, and brings the schema up to date
 * before anything else uses it. The constructor runs the migrations, so a Store that exists has
 * its tables. The writing methods open no transaction of their own: a caller groups them between
 * Begin and Commit, and calls Rollback if one throws. Values travel as numbered parameters and
 * come back as optional text, which is turned into numbers here. Report reads the same tables back
 * and gathers them into one JSON document.
 */
#include "server/Store.h"

#include <algorithm>
#include <stdexcept>

#include "server/Migrations.h"

namespace server {

namespace {

// NULL becomes 0, as from MAX over a group without values. Parsing stops at the first character
// that does not fit, so "12.7" gives 12, while text that does not start with a number throws.
std::int64_t ToInteger(const std::optional<std::string>& text) { return text ? std::stoll(*text) : 0; }

}  // namespace

bool IsUsableDeviceId(const std::optional<std::string>& deviceId) {
    return deviceId && !deviceId->empty() && *deviceId != "UnSupported";
}

std::unique_ptr<Database> OpenDatabase(const std::string& url) {
    // rfind with position 0 tests for a prefix. The 7 characters of "sqlite:" are cut off, so
    // "sqlite:data/a.db" opens data/a.db, while libpq parses a postgres URL itself and gets it
    // whole.
    if (url.rfind("sqlite:", 0) == 0) return OpenSqlite(url.substr(7));
    if (url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0) return OpenPostgres(url);
    throw std::runtime_error("a store is sqlite:PATH or postgres://..., not \"" + url + "\"");
}

Store::Store(std::unique_ptr<Database> database) : database_(std::move(database)) { Migrate(); }

// Runs the scripts whose version is not yet recorded, in the order Migrations gives them. With 1
// and 2 recorded and three scripts built in, just the third runs.
void Store::Migrate() {
    Database& db = *database_;
    db.LockMigrations();
    try {
        // The lock comes before this and the read below, so a node that had to wait sees the
        // versions the other one has just recorded.
        db.Execute("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
        std::vector<std::int64_t> applied;
        for (const Row& row : db.Run("SELECT version FROM schema_migrations")) applied.push_back(ToInteger(row[0]));
        for (const Migration& migration : Migrations(db.Dialect())) {
            if (std::find(applied.begin(), applied.end(), migration.version) != applied.end()) continue;
            // Each script shares a transaction with its version row, so both are kept or neither.
            // If the third fails, the first two stay applied and the next start resumes at the
            // third.
            db.Execute("BEGIN");
            try {
                db.Execute(std::string(migration.script));
                db.Run("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                       {std::int64_t{migration.version}, std::int64_t{0}});
                db.Execute("COMMIT");
            } catch (...) {
                // Must come before the outer handler unlocks, because PostgreSQL refuses the
                // unlock statement inside a failed transaction.
                db.Execute("ROLLBACK");
                throw;
            }
        }
    } catch (...) {
        db.UnlockMigrations();
        throw;
    }
    db.UnlockMigrations();
}

void Store::Begin() { database_->Execute("BEGIN"); }
void Store::Commit() { database_->Execute("COMMIT"); }
void Store::Rollback() { database_->Execute("ROLLBACK"); }

std::int64_t Store::AccountFor(const std::optional<std::string>& deviceId, std::int64_t claimedCode,
                               std::int64_t now) {
    Database& db = *database_;
    // The conflict branch updates rather than does nothing, because RETURNING gives no row for a
    // skipped insert and rows.at(0) would then throw. A device first seen at 1000 and again at
    // 5000 keeps its code and created_at 1000, and last_seen becomes 5000.
    if (IsUsableDeviceId(deviceId)) {
        const auto rows = db.Run(
            "INSERT INTO accounts (device_id, created_at, last_seen) VALUES ($1, $2, $2) "
            "ON CONFLICT (device_id) DO UPDATE SET last_seen = excluded.last_seen RETURNING code",
            {*deviceId, now});
        return ToInteger(rows.at(0)[0]);
    }
    // Codes of 0 or less, such as the default -1, claim nothing. The device_id IS NULL condition
    // keeps a claim from taking an account that belongs to a device with an id. When no row
    // matches, the insert below creates a new account.
    if (claimedCode > 0) {
        const auto known = db.Run("UPDATE accounts SET last_seen = $2 WHERE code = $1 AND device_id IS NULL RETURNING code",
                                  {claimedCode, now});
        if (!known.empty()) return ToInteger(known[0][0]);
    }
    const auto rows = db.Run("INSERT INTO accounts (device_id, created_at, last_seen) VALUES (NULL, $1, $1) RETURNING code",
                             {now});
    return ToInteger(rows.at(0)[0]);
}

// The first save of a session sets inits to 1 and each later one adds 1, so a third leaves 3. On a
// repeat, connected_at, node and query keep their first values, while the account, device id, init
// time and init message are replaced.
void Store::SaveSession(const SessionRow& s) {
    Value deviceId = s.deviceId ? Value{*s.deviceId} : Value{};
    database_->Run(
        "INSERT INTO sessions (session_id, device_code, device_id, connected_at, init_at, inits, node, query, init) "
        "VALUES ($1, $2, $3, $4, $5, 1, $6, $7, $8) ON CONFLICT (session_id) DO UPDATE SET "
        "device_code = excluded.device_code, device_id = excluded.device_id, init_at = excluded.init_at, "
        "inits = sessions.inits + 1, init = excluded.init",
        {s.sessionId, s.deviceCode, deviceId, s.connectedAt, s.initAt, s.node, s.query, s.init});
}

// row.columns must not be null, and row.values must hold one value per column in the same order,
// since the two are matched by position alone.
void Store::InsertLog(const LogRow& row) {
    // One text per table, so each is prepared once.
    std::string sql = "INSERT INTO " + std::string(row.table) + " (received_at, device_code, session_id";
    // Names cannot be sent as parameters, so they are written into the text. The quotes let a
    // column share its name with an SQL keyword.
    for (const auto& column : *row.columns) sql += ", \"" + column + "\"";
    sql += ") VALUES ($1, $2, $3";
    // $1 to $3 are the fixed columns, so the row's own start at $4: two columns add $4 and $5.
    for (std::size_t i = 0; i < row.columns->size(); ++i) sql += ", $" + std::to_string(i + 4);
    sql += ")";
    std::vector<Value> parameters = {row.receivedAt, row.deviceCode, row.sessionId};
    parameters.insert(parameters.end(), row.values.begin(), row.values.end());
    database_->Run(sql, parameters);
}

// The count is an increment, not a total: with 5 stored for that day and reason, a call with 3
// leaves 8.
void Store::AddRefusals(std::int64_t day, std::string_view reason, std::int64_t count) {
    database_->Run(
        "INSERT INTO refusals (day, reason, count) VALUES ($1, $2, $3) "
        "ON CONFLICT (day, reason) DO UPDATE SET count = refusals.count + excluded.count",
        {day, std::string(reason), count});
}

std::optional<std::string> Store::Setting(std::string_view key) {
    const auto rows = database_->Run("SELECT value FROM settings WHERE key = $1", {std::string(key)});
    // A missing key gives nothing, and so does a key stored with NULL; the caller cannot tell them
    // apart.
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
}

void Store::SetSetting(std::string_view key, std::string_view value) {
    database_->Run("INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                   {std::string(key), std::string(value)});
}

// Each section is its own query, and an empty table yields an empty array or object rather than a
// missing key.
nlohmann::json Store::Report() {
    using nlohmann::json;
    Database& db = *database_;
    json report;
    auto text = [](const std::optional<std::string>& t) { return t ? *t : std::string(); };

    json days = json::array();
    // Integer division turns milliseconds into whole UTC days: 1700000000000 falls on day 19675.
    // One device with two sessions that day adds 1 to players and 2 to sessions.
    for (const Row& r : db.Run("SELECT connected_at / 86400000 AS day, COUNT(DISTINCT device_code), COUNT(*) "
                               "FROM sessions GROUP BY day ORDER BY day"))
        days.push_back({{"day", ToInteger(r[0])}, {"players", ToInteger(r[1])}, {"sessions", ToInteger(r[2])}});
    report["days"] = days;

    json plays = json::array();
    // The longest play is taken over wins and losses alike, while wins counts the two passing
    // statuses.
    for (const Row& r : db.Run("SELECT level, difficulty, COUNT(*), "
                               "SUM(CASE WHEN status IN ('pass', 'repass') THEN 1 ELSE 0 END), MAX(duration) "
                               "FROM level_log GROUP BY level, difficulty ORDER BY level, difficulty"))
        plays.push_back({{"level", ToInteger(r[0])}, {"difficulty", text(r[1])}, {"plays", ToInteger(r[2])},
                         {"wins", ToInteger(r[3])}, {"longest", ToInteger(r[4])}});
    report["plays"] = plays;

    // Where players lose: the play time of every lost play, in tenths of the song's longest play.
    json losses = json::array();
    // Losses of a level with the same duration share an entry, so three at 42 give second 42 with
    // count 3.
    for (const Row& r : db.Run("SELECT level, duration, COUNT(*) FROM level_log WHERE status = 'fail' "
                               "GROUP BY level, duration ORDER BY level, duration"))
        losses.push_back({{"level", ToInteger(r[0])}, {"second", ToInteger(r[1])}, {"count", ToInteger(r[2])}});
    report["losses"] = losses;
    json lengths = json::object();
    // A level that has no play other than failed ones gets no entry here, so a reader must expect
    // the key to be absent.
    for (const Row& r : db.Run("SELECT level, MAX(duration) FROM level_log WHERE status <> 'fail' GROUP BY level"))
        lengths[std::to_string(ToInteger(r[0]))] = ToInteger(r[1]);
    report["songLengths"] = lengths;

    json ads = json::array();
    // The subquery reduces the updates to one row per ad session, otherwise an ad with two updates
    // would count as shown twice. The LEFT JOIN keeps ads without an update; their status is NULL
    // and adds 0 to completed.
    for (const Row& r : db.Run("SELECT a.ad_where, a.type, COUNT(*), "
                               "SUM(CASE WHEN u.status = 'Success' THEN 1 ELSE 0 END) FROM ad_log a "
                               "LEFT JOIN (SELECT ad_session_id, MAX(status) AS status FROM update_ad_log "
                               "GROUP BY ad_session_id) u ON u.ad_session_id = a.ad_session_id "
                               "GROUP BY a.ad_where, a.type ORDER BY a.ad_where, a.type"))
        ads.push_back({{"placement", text(r[0])}, {"type", text(r[1])}, {"shown", ToInteger(r[2])},
                       {"completed", ToInteger(r[3])}});
    report["ads"] = ads;

    json refusals = json::array();
    // Adds up the daily rows, so each reason appears once with its total over all days.
    for (const Row& r : db.Run("SELECT reason, SUM(count) FROM refusals GROUP BY reason ORDER BY reason"))
        refusals.push_back({{"reason", text(r[0])}, {"count", ToInteger(r[1])}});
    report["refusals"] = refusals;
    return report;
}

}  // namespace server
