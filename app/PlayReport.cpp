#include "app/PlayReport.h"

#include <cctype>
#include <cmath>
#include <string>

#include "engine/Utf8.h"
#include "gameplay/PlayResult.h"

using namespace gameplay;

using namespace state;

namespace app {

namespace {

nlohmann::json FloatJson(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

nlohmann::ordered_json PlayReport(nlohmann::ordered_json song, std::string_view title, std::string_view difficulty,
                                  const PlayResult& result, double wallSeconds) {
    // Names come from the player's disk (a folder, a title) and may hold any bytes; a JSON
    // text holds only UTF-8, and the writer throws on anything else.
    nlohmann::ordered_json out = std::move(song);
    for (auto& member : out) {
        if (member.is_string()) member = engine::ValidUtf8(member.get_ref<const std::string&>());
    }
    out["title"] = engine::ValidUtf8(title);
    out["difficulty"] = engine::ValidUtf8(Lower(std::string(difficulty)));
    out["won"] = result.won;
    out["score"] = result.score;
    out["combo"] = result.combo;
    out["maxCombo"] = result.maxCombo;
    out["miss"] = result.miss;
    out["health"] = FloatJson(result.health);
    out["reward"] = result.reward;
    out["grades"] = result.grades;
    out["early"] = result.early;
    out["late"] = result.late;
    out["playerNotes"] = result.playerNotes;
    if (result.noFail) out["noFail"] = true;   // absent otherwise: earlier reports stay as they were
    if (result.practice) out["practice"] = {{"rate", FloatJson(result.rate)}, {"startMs", FloatJson(result.startMs)}};
    out["simulatedSeconds"] = FloatJson(result.simulatedSeconds);
    out["wallSeconds"] = FloatJson(wallSeconds);
    nlohmann::json offsets = nlohmann::json::array();
    for (const PressTiming& press : result.presses) offsets.push_back(std::round(static_cast<double>(press.offsetMs) * 10) / 10);
    out["hitOffsetsMs"] = std::move(offsets);
    return out;
}

}  // namespace app
