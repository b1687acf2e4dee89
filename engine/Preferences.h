#pragma once
// The key-value preference store: int, float and string values under text keys, kept in an
// SQLite database in the data folder.
//
//   Preferences     one store over one database file (or in memory)
//     Get/Set Int, Float, String; HasKey; Save; Entries
//     ReadEntries   a read-only look at a store file, for inspection tools
//     Access::ReadOnly, IsPersistent   a store that shows what is stored but saves nothing
//   PlayerPrefs     static calls on the store the application made current
//
// Every Set is committed to the disk before it returns (one transaction, synchronous=FULL),
// so a crash right after a write never loses it; a Set of the value already stored writes
// nothing. Reading a key with another type than it was
// stored with gives the caller's default, as a missing key does.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

class Preferences {
public:
    using Value = std::variant<int, float, std::string>;
    struct Entry {
        std::string key;
        Value value;
        bool operator==(const Entry&) const = default;
    };

    // The file name of the store inside the data folder.
    static constexpr std::string_view kFileName = "prefs.sqlite3";

    enum class Access { ReadWrite, ReadOnly };

    // Opens the store in `file`, creating it when missing. A file that is not a sound store is
    // moved aside (renamed "<file>.corrupt-<date>") and a fresh store begins. When the file
    // cannot be written (a read-only folder, or `access` says so) what it holds is read and
    // every change stays in memory for this run; when it cannot be used at all (not a regular
    // file, ...) the store starts empty in memory. Each is logged, saying that progress will
    // not be saved.
    explicit Preferences(const std::filesystem::path& file, Access access = Access::ReadWrite);
    // A store that never touches the disk.
    static std::unique_ptr<Preferences> InMemory();
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool HasKey(std::string_view key) const;

    // A write that cannot reach the disk (full disk, read-only folder) is logged once, kept in
    // memory for this run and tried again with the next write and with Save.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    // Every write is already committed; this only retries writes that failed.
    void Save();

    // Every key and value, in key order.
    std::vector<Entry> Entries() const;
    // True while the store is backed by a file and no write is waiting to be retried.
    bool IsPersistent() const { return db_ != nullptr && !inMemory_ && unsaved_.empty(); }

    // Reads a store file without creating or changing anything, also in a read-only folder. A
    // missing file is an empty store; a file that cannot be read as a store gives nothing and
    // sets `error`.
    static std::optional<std::vector<Entry>> ReadEntries(const std::filesystem::path& file,
                                                         std::string* error = nullptr);

private:
    Preferences() = default;
    bool OpenFile(const std::filesystem::path& file, std::string& problem);
    void OpenReadOnly(const std::filesystem::path& file, const std::string& why);
    void Set(std::string_view key, Value value);
    bool Write(const std::string& key, const Value& value);
    void RetryUnsaved();

    sqlite3* db_ = nullptr;
    bool inMemory_ = false;
    bool failureLogged_ = false;
    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> unsaved_;
};

// Static access to the store the application opened, for game code written against a static
// preference API. The application calls SetCurrent once at start (tests may swap stores).
// Without a current store the calls use a store in memory and say so once in the log.
class PlayerPrefs {
public:
    // Makes `store` current (not owned) and returns the previous one.
    static Preferences* SetCurrent(Preferences* store);
    static Preferences& Current();

    static int GetInt(std::string_view key, int defaultValue = 0) { return Current().GetInt(key, defaultValue); }
    static float GetFloat(std::string_view key, float defaultValue = 0) { return Current().GetFloat(key, defaultValue); }
    static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
        return Current().GetString(key, defaultValue);
    }
    static bool HasKey(std::string_view key) { return Current().HasKey(key); }
    static void SetInt(std::string_view key, int value) { Current().SetInt(key, value); }
    static void SetFloat(std::string_view key, float value) { Current().SetFloat(key, value); }
    static void SetString(std::string_view key, std::string_view value) { Current().SetString(key, value); }
    static void Save() { Current().Save(); }
};

}  // namespace engine
