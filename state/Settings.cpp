// One table drives the file reader, the command-line overrides and --help, so a setting is
// added in one place. Numbers are range-checked once, here, so no caller has to.
#include "state/Settings.h"

#include <nlohmann/json.hpp>
#include <spdlog/fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <variant>

#include "engine/DataFolder.h"
#include "engine/NumberText.h"

namespace state {

namespace {

using engine::FromChars;
using engine::ReadFile;
using engine::WriteFileAtomically;

// A settings file is a dozen short entries. Anything far larger or deeper is not one, and
// reading it whole would cost the game its start-up time and memory.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr int kMaxDepth = 16;

using Member = std::variant<std::string Settings::*, int Settings::*, double Settings::*, bool Settings::*,
                            std::vector<std::string> Settings::*>;

// One row of the table. The type of `member` decides how a value is parsed, checked and stored, so
// a row needs no separate mark for its kind; a new kind needs an alternative in Member and a
// branch in both Assign and ParseText.
struct Definition {
    Settings::Field field;
    Member member;
    double min = 0, max = 0;   // numbers only; a list's length is exactly `min`
    std::array<std::string_view, 2> choices{};   // texts: the values allowed, when any are named
    bool orZero = false;   // whole numbers: 0 is allowed too, beside min to max
};

// The count must match the rows: one too many does not compile, but one too few leaves a last
// entry with an empty name and a null member pointer, which Save would follow.
const std::array<Definition, 25> kDefinitions{{
    {{"telemetryUrl", "telemetry server URL (empty: telemetry off)"}, &Settings::telemetryUrl},
    {{"adAppKeyAndroid", "ad network application key, Android build"}, &Settings::adAppKeyAndroid},
    {{"adAppKeyIos", "ad network application key, iOS build"}, &Settings::adAppKeyIos},
    {{"gameId", "the game's id at the publisher"}, &Settings::gameId},
    {{"adLoadDelay", "seconds until a requested ad is ready"}, &Settings::adLoadDelay, 0, 3600},
    {{"adFillRate", "share of ad requests that get an ad, 0 to 1"}, &Settings::adFillRate, 0, 1},
    {{"adLength", "seconds an ad stays on screen"}, &Settings::adLength, 0, 3600},
    {{"windowWidth", "window width in pixels"}, &Settings::windowWidth, 64, 16384},
    {{"windowHeight", "window height in pixels"}, &Settings::windowHeight, 64, 16384},
    {{"audioOffsetMs", "milliseconds the music starts ahead of the notes, for speakers that sound late"}, &Settings::audioOffsetMs, -1000, 1000},
    {{"fullscreen", "true: the window fills the screen (F11 switches)"}, &Settings::fullscreen},
    {{"musicVolume", "music volume, 0 to 1"}, &Settings::musicVolume, 0, 1},
    {{"effectsVolume", "sound effects volume, 0 to 1"}, &Settings::effectsVolume, 0, 1},
    {{"pauseOnFocusLoss", "true: a play pauses when the window loses focus"}, &Settings::pauseOnFocusLoss},
    {{"resumeCountdown", "true: 3, 2, 1 before a resumed play goes on"}, &Settings::resumeCountdown},
    {{"laneKeys", "two key names per lane, lanes left, down, up, right"}, &Settings::laneKeys, 8, 8},
    {{"padButtons", "three controller buttons per lane, lanes left, down, up, right"}, &Settings::padButtons, 12, 12},
    {{"audioBufferFrames", "frames per audio device buffer: smaller hears sooner, too small crackles"}, &Settings::audioBufferFrames, 64, 16384},
    {{"judgeAt", "when a press is judged: press (at its own moment) or frame (in the frame handling it)"}, &Settings::judgeAt, 0, 0, {"press", "frame"}},
    {{"debugKeys", "testers' shortcuts in play: Space ends the song as it stands (true or false)"}, &Settings::debugKeys},
    {{"maxFps", "frames a second in a play and the calibration screen, 30 to 1000; 0: the display's refresh (no cap where the display cannot pace)"},
     &Settings::maxFps, 30, 1000, {}, true},
    {{"showFps", "true: the frame rate and frame time show in a corner"}, &Settings::showFps},
    {{"scrollSpeed", "how fast the notes fall, times the chart's own speed (0.5 to 4); the grades stay the same in time"}, &Settings::scrollSpeed, 0.5, 4},
    {{"downscroll", "true: the targets at the top and the notes rising to them"}, &Settings::downscroll},
    {{"noFail", "true: an empty health bar does not end the play (no best score, no coins)"}, &Settings::noFail},
}};

// Copies out the name and help of each row in table order. It must stay below kDefinitions,
// because objects of one source file are initialised in the order they are defined.
const std::array<Settings::Field, kDefinitions.size()> kFields = [] {
    std::array<Settings::Field, kDefinitions.size()> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = kDefinitions[i].field;
    return fields;
}();

// Compares names exactly, upper and lower case included, so "maxfps" finds nothing. The pointer
// leads into the constant table and stays valid; null means an unknown name, which callers report
// themselves.
const Definition* Find(std::string_view name) {
    for (const Definition& definition : kDefinitions)
        if (definition.field.name == name) return &definition;
    return nullptr;
}

// Both ends count as inside. NaN and the infinities are refused whatever the limits.
bool InRange(const Definition& definition, double value) {
    return std::isfinite(value) && value >= definition.min && value <= definition.max;
}

// Why `value` cannot be stored in the setting, or empty when it was stored.
std::string Assign(Settings& settings, const Definition& definition, const nlohmann::json& value) {
    // The visitor is compiled once per pointer type, and T picks the one branch that applies. Each
    // branch finishes its checks before it writes, so a refused value leaves the setting as it
    // was.
    return std::visit(
        [&](auto member) -> std::string {
            using T = std::remove_reference_t<decltype(settings.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                if (!value.is_string()) return "expected a string";
                const auto text = value.get<std::string>();
                // An empty first choice means that any text will do. A row names both choices or
                // neither: with just one named, the unused empty slot would let an empty text
                // through.
                if (!definition.choices[0].empty() &&
                    std::find(definition.choices.begin(), definition.choices.end(), text) == definition.choices.end())
                    return fmt::format("expected {}", fmt::join(definition.choices, " or "));
                settings.*member = text;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!value.is_boolean()) return "expected true or false";
                settings.*member = value.get<bool>();
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                // The length must match exactly, so laneKeys with 7 or 9 names is refused. Whether
                // the names mean real keys is not checked here.
                const auto count = static_cast<std::size_t>(definition.min);
                if (!value.is_array() || value.size() != count) return fmt::format("expected a list of {} names", count);
                // Gathered apart from the setting, so a wrong entry halfway through the list does
                // not leave it half replaced.
                std::vector<std::string> names;
                for (const auto& entry : value) {
                    if (!entry.is_string()) return fmt::format("expected a list of {} names", count);
                    names.push_back(entry.get<std::string>());
                }
                settings.*member = std::move(names);
            } else if constexpr (std::is_same_v<T, int>) {
                // Goes by how the number is written: 60 passes, 60.0 is a floating-point value in
                // JSON and is refused.
                if (!value.is_number_integer()) return "expected a whole number";
                const auto number = value.get<long long>();
                // The range is checked before narrowing to int: 4294967356 cut to 32 bits would
                // become 60 and pass as a frame rate. With orZero, maxFps takes 0 and 30 to 1000
                // but refuses 29.
                if (!(definition.orZero && number == 0) && !InRange(definition, static_cast<double>(number)))
                    return fmt::format("expected {} to {}{}", definition.min, definition.max, definition.orZero ? ", or 0" : "");
                settings.*member = static_cast<int>(number);
            } else {
                // Whole numbers are welcome here too, so a volume may be written as 1 instead of
                // 1.0.
                if (!value.is_number()) return "expected a number";
                const double number = value.get<double>();
                if (!InRange(definition, number)) return fmt::format("expected {} to {}", definition.min, definition.max);
                settings.*member = number;
            }
            return {};
        },
        definition.member);
}

// The command line's text as the JSON value the file would hold for the same setting.
std::optional<nlohmann::json> ParseText(const Definition& definition, std::string_view text) {
    // Text passes through as it is, even when it looks like a number; Assign then compares it with
    // the choices, if the row has them.
    if (std::holds_alternative<std::string Settings::*>(definition.member)) return nlohmann::json(std::string(text));
    if (std::holds_alternative<bool Settings::*>(definition.member)) {
        // Only these four spellings count, so "True" and "yes" are refused. 1 and 0 are a
        // convenience of the command line: in the file a switch must be a JSON true or false.
        if (text == "true" || text == "1") return nlohmann::json(true);
        if (text == "false" || text == "0") return nlohmann::json(false);
        return std::nullopt;
    }
    if (std::holds_alternative<std::vector<std::string> Settings::*>(definition.member)) {
        // The command line gives a list as names separated by commas.
        nlohmann::json names = nlohmann::json::array();
        std::size_t start = 0;
        // `<=` keeps the name after a final comma, though it is empty, so the count check in
        // Assign sees it. "A,Left" gives "A" with start moving to 2, then "Left" with start moving
        // to 7, past the size of 6, which ends the loop.
        while (start <= text.size()) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            names.push_back(std::string(text.substr(start, comma - start)));
            start = comma + 1;
        }
        return names;
    }
    if (std::holds_alternative<int Settings::*>(definition.member)) {
        long long number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The number must use up the whole text: "60fps" stops after two characters and is
        // refused. from_chars also takes no leading space or plus sign.
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return nlohmann::json(number);
    }
    double number = 0;
    const auto [end, error] = FromChars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return nlohmann::json(number);
}

// The settings file as a JSON object; otherwise why not in `problem`. Past the depth limit the
// parser discards every value, so it keeps nothing of a deep file.
nlohmann::json ReadObject(const std::filesystem::path& file, std::string& problem) {
    const auto text = ReadFile(file, kMaxFileBytes);
    if (!text) {
        problem = "cannot be read";
        return {};
    }
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        // The root container arrives with depth 0, so sixteen containers inside one another pass
        // (depths 0 to 15) and the seventeenth sets the flag. From then on the callback answers
        // false for whatever follows.
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    // Without exceptions, malformed text comes back as a discarded value. That is no object, so
    // the check below reports it like a file holding a bare list or number.
    nlohmann::json root = nlohmann::json::parse(*text, limitDepth, /*allow_exceptions=*/false);
    // Depth is tested first, as a root discarded for its depth would otherwise be reported as not
    // being an object.
    if (tooDeep) problem = fmt::format("is nested deeper than {} levels", kMaxDepth);
    else if (!root.is_object()) problem = "is not a JSON object";
    // Usable only while `problem` is empty. ReadObject never clears that string, so callers pass
    // in a fresh one.
    return root;
}

}  // namespace

std::span<const Settings::Field> Settings::Fields() { return kFields; }

Settings Settings::Load(const std::filesystem::path& file) {
    Settings settings;
    std::string problem;
    const nlohmann::json root = ReadObject(file, problem);
    if (!problem.empty()) {
        spdlog::warn("settings: {} {}; using the defaults", file.string(), problem);
        return settings;
    }
    for (const auto& [name, value] : root.items()) {
        const Definition* definition = Find(name);
        if (!definition) {
            spdlog::warn("settings: {}: unknown setting \"{}\" ignored", file.string(), name);
            continue;
        }
        // A refused entry keeps its default, because Assign wrote nothing, and the loop goes on to
        // the next.
        if (const std::string problem = Assign(settings, *definition, value); !problem.empty())
            spdlog::warn("settings: {}: \"{}\" ignored: {}", file.string(), name, problem);
    }
    return settings;
}

bool Settings::Set(std::string_view name, std::string_view text) {
    const Definition* definition = Find(name);
    if (!definition) {
        spdlog::error("settings: unknown setting \"{}\"", name);
        return false;
    }
    const auto value = ParseText(*definition, text);
    // Assign runs only when the text could be parsed. Going through it gives the command line the
    // same ranges and choices as the file.
    const std::string problem = value ? Assign(*this, *definition, *value) : "not a value of its kind";
    if (!problem.empty()) {
        spdlog::error("settings: \"{}\" = \"{}\" refused: {}", name, text, problem);
        return false;
    }
    return true;
}

bool Settings::Save(const std::filesystem::path& file) const {
    // Entries this version does not know are kept; a file that cannot be read as settings is
    // replaced whole.
    std::string problem;
    // The old file is read again at each save, so entries added to it by hand while the game runs
    // survive if their names are not in the table.
    nlohmann::json root = ReadObject(file, problem);
    // The root must be an object before names are set in it: indexing a list or a discarded value
    // by name would throw.
    if (!problem.empty()) root = nlohmann::json::object();
    // Settings still at their defaults are written too, and an entry Load had refused is replaced
    // by the value in force here.
    for (const Definition& definition : kDefinitions)
        std::visit([&](auto member) { root[std::string(definition.field.name)] = this->*member; }, definition.member);
    return WriteFileAtomically(file, root.dump(2) + "\n");
}

bool Settings::ApplyOverride(std::string_view assignment) {
    // Splits at the first equals sign, so "gameId=a=b" sets gameId to "a=b". Spaces are not
    // trimmed: "maxFps = 60" looks for a name ending in a space and fails.
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos) {
        spdlog::error("settings: \"{}\" is not name=value", assignment);
        return false;
    }
    return Set(assignment.substr(0, equals), assignment.substr(equals + 1));
}

}  // namespace state
