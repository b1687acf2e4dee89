#include "state/GameConfig.h"

#include <spdlog/spdlog.h>

#include <cctype>

#include "state/Catalogue.h"

namespace state {

namespace {

std::vector<std::string> BuildWeeks() {
    std::vector<std::string> weeks;
    for (const auto& week : catalogue::kWeeks) weeks.emplace_back(week.title);
    return weeks;
}

// Walks the catalogue once per list, so costs, songs and characters share one shape and a
// [week][song] pair valid in one is valid in the others. Stopping at songCount keeps the unfilled
// tail of each four-entry array out. emplace_back builds T explicitly, which is what lets a
// string_view field become a std::string.
template <typename T, typename Field>
std::vector<std::vector<T>> BuildPerSong(Field field) {
    std::vector<std::vector<T>> lists;
    for (const auto& week : catalogue::kWeeks) {
        auto& songs = lists.emplace_back();
        for (int i = 0; i < week.songCount; ++i) songs.emplace_back(field(week.songs[i]));
    }
    return lists;
}

std::vector<std::vector<int>> BuildCosts() {
    return BuildPerSong<int>([](const catalogue::SongEntry& s) { return s.price; });
}
std::vector<std::vector<std::string>> BuildSongs() {
    return BuildPerSong<std::string>([](const catalogue::SongEntry& s) { return s.title; });
}
std::vector<std::vector<std::string>> BuildCharacters() {
    return BuildPerSong<std::string>([](const catalogue::SongEntry& s) { return s.character; });
}

// The order matches LevelDifficulty 0 to 3 and the coin list below. These names also end up in
// chart paths and per-difficulty score keys, so renaming one changes which charts and saved scores
// are found.
std::vector<std::string> BuildModes() { return {"Easy", "Normal", "Hard", "Alt"}; }
std::vector<int> BuildCoinsPerNote() { return {10, 15, 20, 25}; }

std::string Concat(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

class LoggingAnalytics final : public IGameAnalytics {
public:
    void LogLose() override { Drop("LogLose"); }
    void LogWin() override { Drop("LogWin"); }
    void LogAdsInterstitial() override { Drop("LogAdsInterstitial"); }
    void LogAdsReward() override { Drop("LogAdsReward"); }

private:
    static void Drop(const char* what) { spdlog::info("analytics: no sink installed, {} dropped", what); }
};

LoggingAnalytics loggingAnalytics;
// Starts at the logger and SetAnalytics swaps null for it, so the Log functions call through
// without a check.
IGameAnalytics* analytics = &loggingAnalytics;

}  // namespace

// Declaration order is initialisation order within this file, which is the order of the
// catalogue build.
std::atomic<bool> GameConfig::FirebaseReady{false};
int GameConfig::Coin = 0;
// 0 here means ShowTutorial() is false until the stored value has been loaded, although the stored
// default is 1.
int GameConfig::_showTutorial = 0;
// The table read here is constexpr, so it is ready before any of these run. Static initialisers in
// other source files have no such guarantee about these lists.
std::vector<std::string> GameConfig::ListWeek = BuildWeeks();
std::vector<std::vector<int>> GameConfig::ListCost = BuildCosts();
std::vector<std::vector<std::string>> GameConfig::ListSong = BuildSongs();
std::vector<std::vector<std::string>> GameConfig::ListCharacterCanvasName = BuildCharacters();
std::vector<std::string> GameConfig::ListMode = BuildModes();
std::vector<int> GameConfig::ListCoinPerNot = BuildCoinsPerNote();
int GameConfig::SelectingMode = 0;
int GameConfig::SelectingWeek = 0;
int GameConfig::SelectingSong = 0;
int GameConfig::SelectingDifficult = 0;
int GameConfig::CurrentWeekScore = 0;
int GameConfig::CurrentReward = 0;
bool GameConfig::Pause = false;

// Week 3, song 2 gives 2 + 1 + 1 + 1 = 5; the last song, week 9 song 3, gives 3 + 25 = 28.
// SelectingSong is added unchecked, and a negative week adds nothing.
int GameConfig::GetCurrentSongId() {
    int id = SelectingSong;
    const int weeks = static_cast<int>(ListSong.size());
    for (int i = 0; i < SelectingWeek && i < weeks; ++i) id += static_cast<int>(ListSong[i].size());
    return id;
}

LevelDifficulty GameConfig::ReportedDifficulty() {
    if (SelectingMode == 1) return LevelDifficulty::Freeplay;
    // Checked before the cast because 4 would otherwise come out as Freeplay.
    if (SelectingDifficult < 0 || SelectingDifficult > 3) return LevelDifficulty::Easy;
    return static_cast<LevelDifficulty>(SelectingDifficult);
}

std::string GameConfig::ChartResource(std::string_view songTitle, std::string_view difficultyName) {
    std::string lower(difficultyName);
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char. Only the difficulty is lowered: "Tideline" with "Hard" gives "Music/Tideline/hard".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Concat(Concat("Music/", songTitle), Concat("/", lower));
}
std::string GameConfig::MusicClipResource(std::string_view songTitle) { return Concat("Music/", songTitle); }
std::string GameConfig::CharacterTemplateResource(std::string_view characterKey) {
    return Concat("Prefabs/", characterKey);
}
std::string GameConfig::HealthIconName(std::string_view characterKey) { return Concat(characterKey, "_icon"); }
std::string GameConfig::SongUnlockKey(std::string_view songTitle) { return std::string(songTitle); }
std::string GameConfig::SongScoreKey(std::string_view songTitle) { return Concat(songTitle, "-Score"); }
std::string GameConfig::SongDifficultyScoreKey(std::string_view songTitle, int difficulty) {
    // The mode name keeps its case here: "Riptide" at 2 gives "Riptide-Score-Hard". A negative
    // difficulty becomes a huge index, so at() throws for it too.
    return Concat(songTitle, "-Score-") + ListMode.at(static_cast<std::size_t>(difficulty));
}
std::string GameConfig::SongDifficultyChoiceKey(std::string_view songTitle) { return Concat(songTitle, "-Difficulty"); }
std::string GameConfig::WeekUnlockKey(std::string_view weekTitle) { return std::string(weekTitle); }
std::string GameConfig::WeekScoreKey(std::string_view weekTitle) { return Concat(weekTitle, "-Score"); }

// The reference points into ListSong, so it must not be kept across Reset, which replaces the
// list.
const std::string& GameConfig::CurrentSongTitle() {
    return ListSong.at(static_cast<std::size_t>(SelectingWeek)).at(static_cast<std::size_t>(SelectingSong));
}
const std::string& GameConfig::CurrentCharacterKey() {
    return ListCharacterCanvasName.at(static_cast<std::size_t>(SelectingWeek))
        .at(static_cast<std::size_t>(SelectingSong));
}
std::string GameConfig::CurrentChartResource() {
    return ChartResource(CurrentSongTitle(), ListMode.at(static_cast<std::size_t>(SelectingDifficult)));
}

void GameConfig::LogLose() { analytics->LogLose(); }
void GameConfig::LogWin() { analytics->LogWin(); }
void GameConfig::LogAdsInterstitial() { analytics->LogAdsInterstitial(); }
void GameConfig::LogAdsReward() { analytics->LogAdsReward(); }
// A sink has to be replaced or cleared here before it is destroyed, since the next event is sent
// through this pointer.
void GameConfig::SetAnalytics(IGameAnalytics* sink) { analytics = sink ? sink : &loggingAnalytics; }

// The installed analytics sink also stays as it is.
void GameConfig::Reset() {
    FirebaseReady = false;
    Coin = 0;
    ListWeek = BuildWeeks();
    ListCost = BuildCosts();
    ListSong = BuildSongs();
    ListCharacterCanvasName = BuildCharacters();
    ListMode = BuildModes();
    ListCoinPerNot = BuildCoinsPerNote();
    SelectingMode = SelectingWeek = SelectingSong = SelectingDifficult = 0;
    CurrentWeekScore = CurrentReward = 0;
    Pause = false;
}

}  // namespace state
