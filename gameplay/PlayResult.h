#pragma once
// How a play ended: one record, built once when the play stops (or, for a play left before
// its end, from the play as it stands), and read by everything that tells of it: the win and
// lose overlays, `arrowfall play`, and the browser page's result line.
//
//   PlayResult   the press-by-press figures (state/PlayDetails.h) and the end's totals
#include "state/PlayDetails.h"

namespace gameplay {

struct PlayResult : state::PlayDetails {
    bool stopped = false;           // the play reached its stop; false for one left unfinished
    bool won = false;               // the health bar above 0 at the stop, whatever ended the play;
                                    // never for a play left unfinished
    int score = 0;
    int combo = 0;
    float health = 0;
    int reward = 0;                 // GameConfig::CurrentReward
    int playerNotes = 0;            // notes of the chart the player must hit
    bool noFail = false;            // played with no-fail: kept no best score, pays no coins
    bool practice = false;          // a practice play: kept no best score, pays no coins
    double rate = 1;                // of music and chart (practice)
    double startMs = 0;             // where in the chart the practice began
    double simulatedSeconds = 0;    // unscaled time since the engine started
};

}  // namespace gameplay
