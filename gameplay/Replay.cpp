/*
 * Turns a play's recorded input into JSON text and back, fingerprints charts, and keeps replays in
 * a folder of the data folder. ToText and ParseReplay are two halves of one format: a member's
 * name, kind or place changed in one must change in the other. ParseReplay passes its checks
 * through Reader, which shares the caller's reason string, so the first problem found stops the
 * rest. ReplayShelf::Keep holds the replay in memory first, then writes it under a name from
 * NewName and lets Prune remove the oldest, which relies on those names sorting by time.
 */
#include "gameplay/Replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "engine/DataFolder.h"

namespace gameplay {

namespace {

using Json = nlohmann::json;

// A replay as ToText writes it needs three levels: the root, the events list and one event.
constexpr int kMaxDepth = 4;
constexpr std::string_view kPrefix = "replay-";
constexpr std::string_view kExtension = ".json";

// A reader that names the first member that is missing or of the wrong kind.
class Reader {
public:
    // Holds a reference, and an empty string means all is well so far, so the string must be empty
    // on entry. After a failure the getters return default values, which lets the caller read
    // field after field and test ok() at the end.
    explicit Reader(std::string& reason) : reason_(reason) {}
    bool ok() const { return reason_.empty(); }

    // The returned pointer points into the parsed document, so it must not outlive it. Null means
    // a failure now or earlier.
    const Json* Member(const Json& object, const char* name) {
        if (!ok()) return nullptr;
        const auto found = object.find(name);
        if (found == object.end()) {
            reason_ = fmt::format("\"{}\" is missing", name);
            return nullptr;
        }
        return &*found;
    }
    // Both limits are inclusive and are checked on the double, before the cast: a seed of
    // 4294967296 is refused here rather than wrapping to 0. For whole-number types, 2.0 is refused
    // too, because the JSON library stores it as a floating-point value.
    template <class T> T Number(const Json& object, const char* name, double low, double high) {
        const Json* value = Member(object, name);
        if (!value) return T{};
        if (!value->is_number()) return Fail<T>(name, "is not a number");
        const double number = value->get<double>();
        if (!std::isfinite(number) || number < low || number > high)
            return Fail<T>(name, fmt::format("is outside {} to {}", low, high));
        if constexpr (std::is_integral_v<T>) {
            if (!value->is_number_integer() && !value->is_number_unsigned()) return Fail<T>(name, "is not a whole number");
            return static_cast<T>(value->get<std::int64_t>());
        } else {
            return static_cast<T>(number);
        }
    }
    bool Bool(const Json& object, const char* name) {
        const Json* value = Member(object, name);
        if (!value) return false;
        if (!value->is_boolean()) return Fail<bool>(name, "is not true or false");
        return value->get<bool>();
    }
    std::string Text(const Json& object, const char* name) {
        const Json* value = Member(object, name);
        if (!value) return {};
        if (!value->is_string()) return Fail<std::string>(name, "is not a text");
        return value->get<std::string>();
    }
    const Json* Object(const Json& object, const char* name) {
        const Json* value = Member(object, name);
        if (value && !value->is_object()) return Fail<const Json*>(name, "is not an object");
        return value;
    }
    // Keeps the first reason and ignores later ones. Returning T{} lets a getter report and return
    // in one statement; callers that want just the report use Fail<int> and drop the value.
    template <class T> T Fail(std::string_view name, std::string_view problem) {
        if (ok()) reason_ = fmt::format("\"{}\" {}", name, problem);
        return T{};
    }

private:
    std::string& reason_;
};

// The time and a counter make names that sort oldest first, as the shelf prunes them.
std::string NewName(const std::filesystem::path& folder) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // UTC, because local time steps back when summer time ends and the names would then sort out
    // of order.
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    // Two replays in the same millisecond get -00 and -01. If the existence check itself fails, it
    // counts as not existing, so the loop still ends.
    for (int n = 0;; ++n) {
        // Zero padding makes text order match time order: 7 ms becomes 007, ahead of 012, whereas
        // a bare 7 would sort after 12.
        std::string name = fmt::format("{}{}-{:03}-{:02}{}", kPrefix, stamp, millis, n, kExtension);
        std::error_code ignored;
        if (!std::filesystem::exists(folder / name, ignored)) return name;
    }
}

}  // namespace

std::string ToText(const ReplayFile& r) {
    Json chart = {{"hash", r.chartHash}, {"title", r.title}, {"difficultyName", r.difficultyName}};
    // An empty songDir marks a catalogue song, named by its three numbers; otherwise the folder
    // alone names it. ParseReplay tells the two apart by whether songDir is present.
    if (r.songDir.empty()) {
        chart["week"] = r.week;
        chart["song"] = r.song;
        chart["difficulty"] = r.difficulty;
    } else {
        chart["songDir"] = r.songDir;
    }
    // Starts as an explicit array, so that a play with no input writes [] and not null, which
    // ParseReplay refuses as not a list.
    Json events = Json::array();
    for (const ReplayEvent& e : r.events) events.push_back(Json::array({e.lane, e.down ? 1 : 0, e.ms, e.frameMs}));
    const Json out = {
        {"arrowfallReplay", ReplayFile::kVersion},
        {"chart", std::move(chart)},
        {"mode", r.mode},
        {"tutorial", r.tutorial},
        {"judging",
         {{"judgeAt", r.judging.judgeAtPress ? "press" : "frame"},
          {"musicLeadMs", r.judging.musicLeadMs},
          {"scrollSpeed", r.judging.scrollSpeed},
          {"noFail", r.judging.noFail},
          {"downscroll", r.judging.downscroll}}},
        {"clock",
         {{"headless", r.clock.headless},
          {"frameMs", r.clock.frameMs},
          {"jitterMs", r.clock.jitterMs},
          {"seed", r.clock.seed},
          {"screenWidth", r.clock.screenWidth},
          {"screenHeight", r.clock.screenHeight}}},
        {"wallSeconds", r.wallSeconds},
        {"events", std::move(events)},
    };
    // Names come from the player's disk; the writer would throw on bytes that are not UTF-8.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<ReplayFile> ParseReplay(std::string_view text, std::string& reason) {
    // Reader takes any text left in here for a failure, so a reused string would make every read
    // fail.
    reason.clear();
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= kMaxDepth)
            tooDeep = true;
        // Returning false makes the library discard values, but parsing goes on to the end of the
        // text; the flag stays set, so everything after it is dropped as well.
        return !tooDeep;
    };
    const Json root = Json::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/false);
    // Tested before is_discarded, since the dropped values leave a discarded root too, and that
    // would be reported as damage.
    if (tooDeep) {
        reason = fmt::format("it is nested deeper than {} levels", kMaxDepth);
        return std::nullopt;
    }
    if (root.is_discarded()) {
        reason = "it is not JSON (cut short or damaged)";
        return std::nullopt;
    }
    if (!root.is_object()) {
        reason = "it is not a JSON object";
        return std::nullopt;
    }
    Reader read(reason);
    const int version = read.Number<int>(root, "arrowfallReplay", 0, 1e6);
    // Checked ahead of the other members, so a replay of another version is reported as such and
    // not as one with something missing.
    if (read.ok() && version != ReplayFile::kVersion) {
        reason = fmt::format("it is a replay of version {}; this game reads version {}", version, ReplayFile::kVersion);
        return std::nullopt;
    }
    ReplayFile r;
    if (const Json* chart = read.Object(root, "chart")) {
        r.chartHash = read.Text(*chart, "hash");
        r.title = read.Text(*chart, "title");
        r.difficultyName = read.Text(*chart, "difficultyName");
        if (read.ok() && chart->contains("songDir")) {
            r.songDir = read.Text(*chart, "songDir");
            // ToText takes an empty songDir for a catalogue song, so accepting one here would give
            // a replay with no song named at all.
            if (read.ok() && r.songDir.empty()) read.Fail<int>("songDir", "is empty");
        } else {
            r.week = read.Number<int>(*chart, "week", 0, 1000);
            r.song = read.Number<int>(*chart, "song", 0, 1000);
            r.difficulty = read.Number<int>(*chart, "difficulty", 0, 1000);
        }
    }
    r.mode = read.Number<int>(root, "mode", -1, 1);
    r.tutorial = read.Bool(root, "tutorial");
    if (const Json* judging = read.Object(root, "judging")) {
        const std::string judgeAt = read.Text(*judging, "judgeAt");
        if (read.ok() && judgeAt != "press" && judgeAt != "frame") read.Fail<int>("judgeAt", "is neither press nor frame");
        r.judging.judgeAtPress = judgeAt == "press";
        r.judging.musicLeadMs = read.Number<float>(*judging, "musicLeadMs", -1000, 1000);
        r.judging.scrollSpeed = read.Number<double>(*judging, "scrollSpeed", 0.5, 4);
        r.judging.noFail = read.Bool(*judging, "noFail");
        r.judging.downscroll = read.Bool(*judging, "downscroll");
    }
    if (const Json* clock = read.Object(root, "clock")) {
        r.clock.headless = read.Bool(*clock, "headless");
        r.clock.frameMs = read.Number<double>(*clock, "frameMs", 0.1, 1000);
        r.clock.jitterMs = read.Number<double>(*clock, "jitterMs", 0, 1000);
        r.clock.seed = read.Number<std::uint32_t>(*clock, "seed", 0, 4294967295.0);
        r.clock.screenWidth = read.Number<int>(*clock, "screenWidth", 1, 16384);
        r.clock.screenHeight = read.Number<int>(*clock, "screenHeight", 1, 16384);
        // Equal values are refused as well.
        if (read.ok() && r.clock.jitterMs >= r.clock.frameMs) read.Fail<int>("jitterMs", "is not below frameMs");
    }
    r.wallSeconds = read.Number<double>(root, "wallSeconds", 0, 1e9);
    if (const Json* events = read.Member(root, "events")) {
        if (!events->is_array()) read.Fail<int>("events", "is not a list");
        for (std::size_t i = 0; read.ok() && i < events->size(); ++i) {
            const Json& e = (*events)[i];
            const auto bad = [&](std::string_view why) { reason = fmt::format("event {} {}", i, why); };
            // The kinds are checked before any get, which throws when the value is of the wrong
            // kind.
            if (!e.is_array() || e.size() != 4 || !e[0].is_number_integer() || !e[1].is_number_integer() ||
                !e[2].is_number() || !e[3].is_number()) {
                bad("is not [lane, down, ms, frameMs]");
                break;
            }
            // Any down value other than 1 reads as a lift here, so the raw number is checked again
            // below to refuse values such as 2.
            ReplayEvent event{e[0].get<int>(), e[1].get<int>() == 1, e[2].get<double>(), e[3].get<double>()};
            if (event.lane < 0 || event.lane > 3) bad("has no lane 0 to 3");
            else if (e[1].get<int>() != 0 && e[1].get<int>() != 1) bad("is neither a press (1) nor a lift (0)");
            else if (!std::isfinite(event.ms) || !std::isfinite(event.frameMs)) bad("has a time that is not a number");
            else if (!r.events.empty() && event.frameMs < r.events.back().frameMs) bad("comes before the one ahead of it");
            // A bad event is added too, but its reason ends the loop and the whole replay is then
            // refused.
            r.events.push_back(event);
        }
    }
    if (!read.ok()) return std::nullopt;
    return r;
}

std::optional<ReplayFile> ReadReplay(const std::filesystem::path& file, std::string& reason) {
    std::string why;
    const auto text = engine::ReadFile(file, kMaxReplayBytes, why);
    if (!text) {
        reason = "cannot be read: " + why;
        return std::nullopt;
    }
    return ParseReplay(*text, reason);
}

// 64-bit FNV-1a over the raw bytes, so even a changed space gives another hash. The multiplication
// wraps at 64 bits by design, and the unsigned cast keeps bytes above 127 from being sign-extended
// where char is signed.
std::string ChartHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return fmt::format("fnv1a64:{:016x}", hash);
}

std::optional<std::string> ChartFileHash(const std::filesystem::path& file) {
    std::string ignored;
    const auto bytes = engine::ReadFile(file, kMaxReplayBytes, ignored);
    if (!bytes) return std::nullopt;
    return ChartHash(*bytes);
}

// ---------------------------------------------------------------------------------------------
// The shelf

ReplayShelf::ReplayShelf(engine::Engine& engine) : engine_(engine) {}

// Seconds from an arbitrary start, so only the difference of two calls means anything. Unlike the
// system clock, it does not jump when the time is set.
double ReplayShelf::WallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ReplayShelf::Keep(ReplayFile replay) {
    // Stored before anything can fail, so the replay stays available even when false is returned;
    // clearing lastFile stops it naming an earlier replay's file.
    last = std::move(replay);
    lastFile.clear();
    const std::filesystem::path& root = engine_.app().dataFolder;
    if (root.empty()) return false;   // a run with no data folder keeps its replay in memory
    const std::filesystem::path folder = root / kFolder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        spdlog::error("replay: cannot make {}: {}; this play's replay is not kept", folder.string(), error.message());
        return false;
    }
    const std::filesystem::path file = folder / NewName(folder);
    if (!engine::WriteFileAtomically(file, ToText(*last))) {
        spdlog::error("replay: {} could not be written; this play's replay is not kept", file.string());
        return false;
    }
    lastFile = file;
    spdlog::info("replay: kept in {}", file.string());
    // Comes after a successful write, so a failed one costs no older replay.
    Prune(folder);
    return true;
}

void ReplayShelf::Prune(const std::filesystem::path& folder) const {
    std::vector<std::filesystem::path> kept;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Other files in the folder are neither counted nor removed.
        if (name.starts_with(kPrefix) && name.ends_with(kExtension)) kept.push_back(it->path());
    }
    if (static_cast<int>(kept.size()) <= kKeep) return;
    std::sort(kept.begin(), kept.end());
    // Removes from the oldest end: with two files more than kKeep, i takes 0 and 1. A file that
    // cannot be removed is logged and the loop goes on.
    for (std::size_t i = 0; i + kKeep < kept.size(); ++i) {
        std::filesystem::remove(kept[i], error);
        if (error) spdlog::warn("replay: cannot remove the old {}: {}", kept[i].string(), error.message());
    }
}

}  // namespace gameplay
