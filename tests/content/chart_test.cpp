// The generated charts, read by the game's own reader and checked against the way the game
// plays them: who plays each note, how far apart a lane's notes must be for a press to find the
// note it was meant for, and when notes arrive relative to the music.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "content/music/SongPlan.h"
#include "tests/content/SongSet.h"

using namespace gameplay;

using namespace state;

using namespace content_test;

namespace {

// The tightest screen: taller screens scroll faster, so notes stand further apart.
constexpr float kReferenceHeight = 1366.0f;
// A press is graded up to 150 units from the hit line; two such reaches keep the older note of
// a lane out of the way of a press aimed at the next one.
constexpr double kSameLaneUnits = 2 * 150.0;
// A note is played as a long note only when its tail would be longer than 180 units.
constexpr double kLongNoteUnits = 180.0;
// The spawner releases at most one note per frame. Notes due together (a jump) come out on
// consecutive frames, each placed where its due time puts it; notes of different moments keep at
// least a frame apart, so at 60 frames per second none waits behind another.
constexpr double kFrameMs = 1000.0 / 60.0;

}  // namespace

TEST(Charts, EveryChartReadsWithTheGameReaderAndNamesItsSong) {
    for (const auto& song : allSongs())
        for (std::size_t d = 0; d < song.read.size(); ++d) {
            SCOPED_TRACE(song.title + " " + GameConfig::ListMode[d]);
            const auto& r = song.read[d];
            ASSERT_TRUE(r) << r.Message();
            EXPECT_EQ(r.song->song, song.title);
            EXPECT_GT(r.song->speed, 0.0f);
            EXPECT_GT(r.song->mustClickNote, 0);
            const auto opponentNotes = std::count_if(r.song->notes.begin(), r.song->notes.end(),
                                                     [](const Note& n) { return !n.mustClick; });
            EXPECT_GT(opponentNotes, 0) << "the opponent sings too";
            for (const auto& n : r.song->notes) {
                EXPECT_GE(n.direct, 0);
                EXPECT_LE(n.direct, 3);
                EXPECT_GE(n.length, 0.0f);
            }
        }
}

TEST(Charts, AreHittableAsTheGameJudgesThem) {
    for (const auto& song : allSongs())
        for (std::size_t d = 0; d < song.read.size(); ++d) {
            SCOPED_TRACE(song.title + " " + GameConfig::ListMode[d]);
            ASSERT_TRUE(song.read[d]);
            const Song& chart = *song.read[d].song;
            const double v = chart.GetSpeedOnMilisecond(kReferenceHeight);
            std::map<int, const Note*> lastPlayerNote, lastAnyNote;
            const Note* previous = nullptr;
            for (const auto& n : chart.notes) {
                if (previous && n.time != previous->time) {
                    EXPECT_GE(n.time - previous->time, kFrameMs) << "notes at " << previous->time << " and " << n.time;
                }
                previous = &n;
                if (auto it = lastAnyNote.find(n.direct); it != lastAnyNote.end()) {
                    EXPECT_NE(it->second->time, n.time) << "two notes in lane " << n.direct << " at " << n.time;
                }
                lastAnyNote[n.direct] = &n;
                if (!n.mustClick) {
                    // A long opponent note would depend on where the lane areas lie to be taken
                    // back before it counted as the player's miss; a short one never does.
                    EXPECT_LE(n.length * v, kLongNoteUnits) << "opponent note at " << n.time << " plays as a long note";
                    continue;
                }
                if (auto it = lastPlayerNote.find(n.direct); it != lastPlayerNote.end()) {
                    const Note& before = *it->second;
                    const double tailEnd = before.time + before.length;
                    EXPECT_GT(n.time, tailEnd) << "note at " << n.time << " inside the tail of " << before.time;
                    EXPECT_GE((n.time - tailEnd) * v, kSameLaneUnits)
                        << "lane " << n.direct << ": " << before.time << " (+" << before.length << ") then " << n.time;
                }
                lastPlayerNote[n.direct] = &n;
            }
        }
}

TEST(Charts, NotesFallWithinTheMusic) {
    for (const auto& song : allSongs()) {
        ASSERT_TRUE(song.audio.has_value()) << song.title;
        const int offset = content::music::spawnOffsetMs(song.week, song.song);
        const double musicMs = song.audio->seconds() * 1000.0;
        for (std::size_t d = 0; d < song.read.size(); ++d) {
            SCOPED_TRACE(song.title + " " + GameConfig::ListMode[d]);
            ASSERT_TRUE(song.read[d]);
            for (const auto& n : song.read[d].song->notes) {
                const double due = n.time - offset;   // music position when it meets the hit line
                // Presses count only once the music plays, and the play ends with the music.
                EXPECT_GE(due, 1000.0);
                EXPECT_LE(due + n.length, musicMs - 1000.0);
            }
        }
    }
}

TEST(Charts, GrowFasterAndDenserFromEasyToAlt) {
    for (const auto& song : allSongs()) {
        SCOPED_TRACE(song.title);
        for (std::size_t d = 1; d < song.read.size(); ++d) {
            ASSERT_TRUE(song.read[d - 1] && song.read[d]);
            EXPECT_GT(song.read[d].song->speed, song.read[d - 1].song->speed) << GameConfig::ListMode[d];
            EXPECT_GE(song.read[d].song->mustClickNote, song.read[d - 1].song->mustClickNote) << GameConfig::ListMode[d];
        }
        EXPECT_GT(song.read.back().song->mustClickNote, song.read.front().song->mustClickNote);
    }
}
