/*
 * Reads song.json into a SongManifest, writes one back as text, and holds the text helpers that
 * names from such files pass through. ParseManifest checks every member before it is used and
 * returns either a complete manifest or a reason, never a partly filled one. Lower is the shared
 * meaning of "without case": the duplicate check, FindChart and FileSlug all go through it, so a
 * change there changes them together.
 */
#include "songs/SongManifest.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

#include "engine/Utf8.h"

namespace songs {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxDifficultyBytes = 40;

// A missing or null member gives an empty string when it is optional, and nothing plus a reason
// when it is required. A value of another type is refused in both cases.
std::optional<std::string> StringMember(const json& object, const char* key, bool required, std::string& reason) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        if (required) reason = std::string("\"") + key + "\" is missing";
        return required ? std::nullopt : std::optional<std::string>(std::string{});
    }
    if (!found->is_string()) {
        reason = std::string("\"") + key + "\" is not a string";
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

// Changes only the ASCII letters, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay as they are.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsPlainFileName(std::string_view name) {
    // Refusing a leading dot rules out "." and ".." as well as hidden files.
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.') return false;
    // The explicit length of 3 is needed: built from the literal alone, the view would end before
    // the zero byte, and names holding one would pass.
    return name.find_first_of(std::string_view("/\\\0", 3)) == name.npos;
}

std::string DisplayText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = engine::Utf8SequenceLength(text);
        const bool control = length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f);
        // A length of 0 marks bytes that are not valid UTF-8. Such a byte, like a control
        // character, is replaced by '?' and skipped alone, so the loop always moves on: "a",
        // newline, "b" becomes "a?b".
        const std::size_t take = length == 0 || control ? 1 : length;
        const std::string_view piece = length == 0 || control ? std::string_view("?") : text.substr(0, length);
        // Characters are added whole or not at all, so the cut never splits one. The dots come on
        // top of maxBytes, so the result can be three bytes longer.
        if (out.size() + piece.size() > maxBytes) {
            out += "...";
            break;
        }
        out += piece;
        text.remove_prefix(take);
    }
    return out;
}

// Each run of other characters becomes one '-', with none at either end: "Night Drive!" gives
// "night-drive". Text without any ASCII letter or digit gives the fallback.
std::string FileSlug(std::string_view text, std::string_view fallback) {
    std::string slug;
    for (const char c : Lower(text)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep) slug.push_back(c);
        else if (!slug.empty() && slug.back() != '-') slug.push_back('-');
        if (slug.size() >= 40) break;
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? std::string(fallback) : slug;
}

// Names are tried before indexes, so a chart called "1" wins over the chart at index 1. An index
// counts from 0 and must be the whole text: "1x" finds nothing.
std::optional<std::size_t> SongManifest::FindChart(std::string_view name) const {
    for (std::size_t i = 0; i < charts.size(); ++i)
        if (Lower(charts[i].difficulty) == Lower(name)) return i;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    if (error == std::errc{} && end == name.data() + name.size() && index < charts.size()) return index;
    return std::nullopt;
}

ManifestRead ParseManifest(std::string_view text) {
    ManifestRead out;
    // With exceptions turned off, bad JSON comes back as a discarded value, which has to be tested
    // before anything else is asked of it.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) return {std::nullopt, "song.json is not JSON"};
    if (!root.is_object()) return {std::nullopt, "song.json is not a JSON object"};
    SongManifest manifest;
    std::string reason;
    // Each read happens only if the one before it worked, so reason belongs to the first failure,
    // and a music value means title and artist are there too.
    const auto title = StringMember(root, "title", true, reason);
    const auto artist = title ? StringMember(root, "artist", false, reason) : std::nullopt;
    const auto music = artist ? StringMember(root, "music", true, reason) : std::nullopt;
    if (!music) return {std::nullopt, "song.json: " + reason};
    if (title->empty()) return {std::nullopt, "song.json: \"title\" is empty"};
    if (!IsPlainFileName(*music)) return {std::nullopt, "song.json: \"music\" must name a file in the song's folder"};
    manifest.title = *title;
    manifest.artist = *artist;
    manifest.music = *music;
    if (const auto preview = root.find("previewStart"); preview != root.end()) {
        // The comparison is written as a negated >= so that a NaN, which fails every comparison,
        // is refused too. Unlike a null "artist", a null "previewStart" is an error.
        if (!preview->is_number() || !(preview->get<double>() >= 0) || !std::isfinite(preview->get<double>()))
            return {std::nullopt, "song.json: \"previewStart\" must be a number of seconds, 0 or more"};
        manifest.previewStart = preview->get<double>();
    }
    const auto charts = root.find("charts");
    if (charts == root.end() || !charts->is_array() || charts->empty())
        return {std::nullopt, "song.json: \"charts\" must list at least one chart"};
    if (charts->size() > kMaxCharts)
        return {std::nullopt, "song.json: more than " + std::to_string(kMaxCharts) + " charts"};
    for (const json& entry : *charts) {
        if (!entry.is_object()) return {std::nullopt, "song.json: a chart entry is not an object"};
        const auto difficulty = StringMember(entry, "difficulty", true, reason);
        const auto file = difficulty ? StringMember(entry, "file", true, reason) : std::nullopt;
        if (!file) return {std::nullopt, "song.json: a chart's " + reason};
        if (difficulty->empty() || difficulty->size() > kMaxDifficultyBytes)
            return {std::nullopt, "song.json: a difficulty name must have 1 to " + std::to_string(kMaxDifficultyBytes) + " bytes"};
        if (!IsPlainFileName(*file)) return {std::nullopt, "song.json: a chart must name a file in the song's folder"};
        // Difficulties are compared without case, file names exactly. Comparing each chart with
        // all earlier ones stays cheap because the list was limited above.
        for (const ManifestChart& other : manifest.charts)
            if (Lower(other.difficulty) == Lower(*difficulty) || other.file == *file)
                return {std::nullopt, "song.json: two charts share the difficulty or file " + DisplayText(*difficulty)};
        manifest.charts.push_back({*difficulty, *file});
    }
    return {std::move(manifest), {}};
}

std::string ManifestJson(const SongManifest& manifest) {
    // The ordered type keeps the members in the order they are set here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json out;
    out["title"] = manifest.title;
    out["artist"] = manifest.artist;
    out["music"] = manifest.music;
    if (manifest.previewStart) out["previewStart"] = *manifest.previewStart;
    out["charts"] = nlohmann::ordered_json::array();
    for (const ManifestChart& chart : manifest.charts)
        out["charts"].push_back({{"difficulty", chart.difficulty}, {"file", chart.file}});
    // With the replace handler, invalid UTF-8 in a title is written as the replacement character;
    // the default handler would throw.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace songs
