#pragma once
// The end of a play as one JSON object: what `arrowfall play --json` prints and what the
// browser page logs after "arrowfall result " when a play finishes.
//   {"week":0,"song":0 | "songDir":DIR, "title":"...","difficulty":"easy","won":true,
//    "score":...,"combo":...,"maxCombo":...,"miss":...,"health":...,"reward":...,
//    "grades":[...],"early":...,"late":...,"playerNotes":...,"simulatedSeconds":...,
//    "wallSeconds":...,"hitOffsetsMs":[...]}
// Every text in it is valid UTF-8: a byte of a name that is not becomes U+FFFD.
#include <string_view>

#include <nlohmann/json.hpp>

namespace gameplay {
struct PlayResult;
}  // namespace gameplay

namespace app {

// `song` names the song played (its week and index, or the player's song folder); the title,
// the difficulty in lower case and the play's end follow, then the offset of every press
// the play judged. A health or time that is not finite is written as null.
nlohmann::ordered_json PlayReport(nlohmann::ordered_json song, std::string_view title, std::string_view difficulty,
                                  const gameplay::PlayResult& result, double wallSeconds);

}  // namespace app
