// The store keeps every value in memory (reads never touch the disk) and writes each Set as
// its own autocommit transaction, prepared with bound parameters, before returning. The
// database runs in WAL mode with synchronous=FULL, so a returned Set has been fsync'ed.
//
// Damage is handled at open: a file SQLite does not recognise, one that fails its integrity
// check or one whose table is not ours is renamed aside (never deleted) and a new store begins.
// When the disk refuses a write the value stays in memory and is written again later.
//
// A store that cannot be written at all (a read-only folder has no room for the WAL's -shm
// file, which even a plain reader needs) is read instead, as an immutable database when
// nothing else works, so the player still sees their coins; nothing is saved that run.
#include "engine/Preferences.h"

#include <sqlite3.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cstring>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <ctime>
#include <limits>

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTypeNames[] = {"int", "float", "string"};   // by Value index

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'float', 'string')),"
    " value) WITHOUT ROWID";

// One prepared statement, finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int PrepareResult() const { return rc_; }
    sqlite3_stmt* get() const { return stmt_; }
    void BindText(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(stmt_); }
    std::string_view Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string_view();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A stored row as a Value; nothing when the row's type and value do not agree.
std::optional<Preferences::Value> RowValue(const Statement& row) {
    const std::string_view type = row.Text(1);
    sqlite3_stmt* stmt = row.get();
    const int storage = sqlite3_column_type(stmt, 2);
    if (type == "int" && storage == SQLITE_INTEGER) {
        const sqlite3_int64 value = sqlite3_column_int64(stmt, 2);
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        return Preferences::Value(static_cast<int>(value));
    }
    if (type == "float" && storage == SQLITE_FLOAT)
        return Preferences::Value(static_cast<float>(sqlite3_column_double(stmt, 2)));
    if (type == "float" && storage == SQLITE_NULL)   // SQLite stores a NaN as NULL
        return Preferences::Value(std::numeric_limits<float>::quiet_NaN());
    if (type == "string" && (storage == SQLITE_TEXT || storage == SQLITE_BLOB))
        return Preferences::Value(std::string(row.Text(2)));
    return std::nullopt;
}

// Reads every row into `out`. Returns an SQLite result code; SQLITE_OK when the table is
// missing (an empty store).
int LoadRows(sqlite3* db, std::map<std::string, Preferences::Value, std::less<>>& out) {
    {
        Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'preferences'");
        if (exists.PrepareResult() != SQLITE_OK) return exists.PrepareResult();
        const int rc = exists.Step();
        if (rc == SQLITE_DONE) return SQLITE_OK;
        if (rc != SQLITE_ROW) return rc;
    }
    Statement rows(db, "SELECT key, type, value FROM preferences ORDER BY key");
    if (rows.PrepareResult() != SQLITE_OK) return rows.PrepareResult();
    int rc;
    while ((rc = rows.Step()) == SQLITE_ROW) {
        std::string key(rows.Text(0));
        if (auto value = RowValue(rows)) {
            out.insert_or_assign(std::move(key), std::move(*value));
        } else {
            spdlog::warn("preferences: ignoring key \"{}\": its stored value is not a {}", key, rows.Text(1));
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Bit for bit, so -0 replaces 0 and a NaN is never taken for an unchanged value.
bool SameValue(const Preferences::Value& a, const Preferences::Value& b) {
    const float* x = std::get_if<float>(&a);
    const float* y = std::get_if<float>(&b);
    // memcmp, not std::bit_cast: the browser build's libc++ 13 has no bit_cast.
    if (x && y) return std::memcmp(x, y, sizeof *x) == 0;
    return a == b;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// "ok" from the integrity check, or the first problem it reports.
int QuickCheck(sqlite3* db, std::string& problem) {
    Statement check(db, "PRAGMA quick_check(1)");
    if (check.PrepareResult() != SQLITE_OK) return check.PrepareResult();
    const int rc = check.Step();
    if (rc != SQLITE_ROW) return rc;
    problem = check.Text(0);
    return SQLITE_OK;
}

// The first of the store's files (SQLite opens the -wal, -shm and -journal files itself) that
// exists but is not a regular file, or empty. A FIFO under any of these names would block
// SQLite's open or its first read forever.
std::string NotRegularFile(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string name = file.string() + suffix;
        struct stat info {};
        if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return name;
    }
    return {};
}

// "file:" URI of a path, for the query parameters that only URIs can carry.
std::string FileUri(const fs::path& file) {
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') uri += static_cast<char>(c);
        else uri += fmt::format("%{:02X}", c);
    }
    return uri;
}

// Every row of the store in `file`, read without creating or changing anything, into `out`.
// SQLITE_OK or a result code, with SQLite's message in `error`.
int ReadRows(const fs::path& file, std::map<std::string, Preferences::Value, std::less<>>& out, std::string& error) {
    const auto load = [&](const std::string& name, int flags) {
        out.clear();
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            rc = LoadRows(db, out);
        }
        if (rc != SQLITE_OK) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return rc;
    };
    int rc = load(file.string(), SQLITE_OPEN_READONLY);
    // A process killed mid-write leaves a hot journal that only a writer may roll back; rolling
    // it back restores what was committed and changes nothing else, so a look may do it.
    if ((rc & 0xff) == SQLITE_READONLY) rc = load(file.string(), SQLITE_OPEN_READWRITE);
    // A WAL store in a folder that cannot hold its -shm file: read the main file as it stands.
    if ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY)
        rc = load(FileUri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    return rc;
}

fs::path AsideName(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path aside = file.string() + ".corrupt-" + stamp;
    for (int n = 2; fs::exists(aside); ++n) aside = file.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
    return aside;
}

bool MoveAside(const fs::path& file, const std::string& reason) {
    const fs::path aside = AsideName(file);
    std::error_code error;
    fs::rename(file, aside, error);
    if (error) {
        spdlog::error("preferences: {} is damaged ({}) and cannot be moved aside: {}", file.string(), reason,
                      error.message());
        return false;
    }
    std::error_code ignored;
    if (fs::exists(file.string() + "-wal")) fs::rename(file.string() + "-wal", aside.string() + "-wal", ignored);
    fs::remove(file.string() + "-shm", ignored);
    spdlog::warn("preferences: {} is damaged ({}); kept as {} and starting a new store", file.string(), reason,
                 aside.string());
    return true;
}

}  // namespace

Preferences::Preferences(const fs::path& file, Access access) : file_(file) {
    inMemory_ = true;
    if (const std::string bad = NotRegularFile(file); !bad.empty()) {
        spdlog::error("preferences: {} is not a regular file; starting empty; progress will not be saved this run",
                      bad);
        return;
    }
    std::string problem = "opened read-only";
    if (access == Access::ReadWrite && OpenFile(file, problem)) {
        inMemory_ = false;
        return;
    }
    OpenReadOnly(file, problem);
}

std::unique_ptr<Preferences> Preferences::InMemory() {
    std::unique_ptr<Preferences> store(new Preferences());
    store->inMemory_ = true;
    return store;
}

Preferences::~Preferences() {
    if (db_ && !unsaved_.empty()) RetryUnsaved();
    if (db_ && !unsaved_.empty())
        spdlog::error("preferences: {} value(s) never reached {}", unsaved_.size(), file_.string());
    sqlite3_close_v2(db_);
}

void Preferences::OpenReadOnly(const fs::path& file, const std::string& why) {
    std::string error;
    if (ReadRows(file, values_, error) != SQLITE_OK) {
        values_.clear();
        spdlog::error("preferences: {} {} and cannot be read ({}); starting empty; progress will not be saved "
                      "this run", file.string(), why, error);
        return;
    }
    spdlog::error("preferences: {} {}; its {} value(s) are shown but progress will not be saved this run",
                  file.string(), why, values_.size());
}

bool Preferences::OpenFile(const fs::path& file, std::string& failure) {
    std::error_code ignored;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ignored);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        std::string problem = "ok";
        bool damaged = false;
        // SQLite falls back to reading a file it may not write; that is no store to save into.
        if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) rc = SQLITE_READONLY;
        else if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            std::map<std::string, Value, std::less<>> loaded;
            // Look before changing anything, so a damaged or foreign file is moved aside as it was.
            if ((rc = QuickCheck(db, problem)) == SQLITE_OK && problem == "ok" &&
                (rc = Exec(db, kSchema)) == SQLITE_OK) {
                rc = LoadRows(db, loaded);
                // The table exists but is not ours: a foreign database under our name.
                if ((rc & 0xff) == SQLITE_ERROR) damaged = true, problem = sqlite3_errmsg(db);
            }
            if (rc == SQLITE_OK && problem == "ok" && !damaged && (rc = Exec(db, "PRAGMA journal_mode=WAL")) == SQLITE_OK)
                rc = Exec(db, "PRAGMA synchronous=FULL");
            if (rc == SQLITE_OK && problem == "ok" && !damaged) {
                db_ = db;
                values_ = std::move(loaded);
                return true;
            }
            if (IsDamage(rc)) damaged = true, problem = sqlite3_errmsg(db);
            else if (problem != "ok") damaged = true;
        }
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if (!damaged) {
            failure = "cannot be written (" + ((rc & 0xff) == SQLITE_READONLY ? "the file is read-only" : message) + ")";
            return false;
        }
        failure = "is damaged (" + problem + ")";
        if (attempt > 0 || !MoveAside(file, problem)) return false;
    }
    return false;
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
    const auto it = values_.find(key);
    return it != values_.end() && std::holds_alternative<int>(it->second) ? std::get<int>(it->second) : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
    const auto it = values_.find(key);
    return it != values_.end() && std::holds_alternative<float>(it->second) ? std::get<float>(it->second)
                                                                            : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto it = values_.find(key);
    return it != values_.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                  : std::string(defaultValue);
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::SetInt(std::string_view key, int value) { Set(key, value); }
void Preferences::SetFloat(std::string_view key, float value) { Set(key, value); }
void Preferences::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

void Preferences::Save() { RetryUnsaved(); }

void Preferences::Set(std::string_view key, Value value) {
    // The disk already holds it: a commit would cost an fsync and change nothing. A caller
    // that sets the same value over and over (a server repeating itself) must not cost one each.
    if (const auto found = values_.find(key);
        found != values_.end() && SameValue(found->second, value) && !unsaved_.contains(key)) {
        return;
    }
    auto [it, inserted] = values_.insert_or_assign(std::string(key), std::move(value));
    (void)inserted;
    if (inMemory_) return;
    if (!Write(it->first, it->second)) {
        unsaved_.insert(it->first);
        return;
    }
    unsaved_.erase(it->first);
    RetryUnsaved();
}

bool Preferences::Write(const std::string& key, const Value& value) {
    Statement write(db_, "INSERT OR REPLACE INTO preferences (key, type, value) VALUES (?1, ?2, ?3)");
    int rc = write.PrepareResult();
    if (rc == SQLITE_OK) {
        write.BindText(1, key);
        write.BindText(2, kTypeNames[value.index()]);
        if (const int* i = std::get_if<int>(&value)) sqlite3_bind_int(write.get(), 3, *i);
        else if (const float* f = std::get_if<float>(&value)) sqlite3_bind_double(write.get(), 3, *f);
        else write.BindText(3, std::get<std::string>(value));
        rc = write.Step();
        if (rc == SQLITE_DONE) return true;
    }
    if (!failureLogged_) {
        failureLogged_ = true;
        spdlog::error("preferences: cannot write \"{}\" to {}: {}; keeping it in memory and retrying later", key,
                      file_.string(), sqlite3_errmsg(db_));
    }
    return false;
}

void Preferences::RetryUnsaved() {
    while (!unsaved_.empty()) {
        const auto it = unsaved_.begin();
        if (!Write(*it, values_.find(*it)->second)) return;
        unsaved_.erase(it);
    }
    if (failureLogged_) {
        failureLogged_ = false;
        spdlog::info("preferences: writes reach {} again", file_.string());
    }
}

std::vector<Preferences::Entry> Preferences::Entries() const {
    std::vector<Entry> entries;
    entries.reserve(values_.size());
    for (const auto& [key, value] : values_) entries.push_back({key, value});
    return entries;
}

std::optional<std::vector<Preferences::Entry>> Preferences::ReadEntries(const fs::path& file, std::string* error) {
    std::error_code ignored;
    if (!fs::exists(file, ignored)) return std::vector<Entry>{};
    std::map<std::string, Value, std::less<>> loaded;
    std::string problem;
    if (const std::string bad = NotRegularFile(file); !bad.empty()) {
        if (error) *error = bad + " is not a regular file";
        return std::nullopt;
    }
    if (ReadRows(file, loaded, problem) != SQLITE_OK) {
        if (error) *error = problem;
        return std::nullopt;
    }
    std::vector<Entry> entries;
    entries.reserve(loaded.size());
    for (const auto& [key, value] : loaded) entries.push_back({key, value});
    return entries;
}

// ---------------------------------------------------------------------------------------------
namespace {
Preferences* g_current = nullptr;
}

Preferences* PlayerPrefs::SetCurrent(Preferences* store) {
    Preferences* previous = g_current;
    g_current = store;
    return previous;
}

Preferences& PlayerPrefs::Current() {
    if (g_current) return *g_current;
    static const std::unique_ptr<Preferences> fallback = [] {
        spdlog::warn("preferences: no store was opened; values live in memory for this run");
        return Preferences::InMemory();
    }();
    return *fallback;
}

}  // namespace engine
