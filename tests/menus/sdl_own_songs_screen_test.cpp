// The freeplay list scrolled to its own-songs section in the window: two playable folders and
// a broken one, drawn and saved (docs/freeplay-own-songs.png comes from here); the broken row
// is greyed and the playable ones are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/Resources.h"
#include "scenes/FreeplayScene.h"
#include "scenes/MenuScenes.h"
#include "sdl_window_fixture.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Builds a data folder with two complete songs and a broken one, opens the freeplay list on it in
// a window and compares the colours of a good row and the broken row. MakeOwnSong copies a
// catalogue song's music and two charts and writes their song.json; title and artist are pasted in
// unescaped, so they must hold no quotes or backslashes. The folders have to be on disk before the
// engine gets their path and the scenes open.
void MakeOwnSong(const fs::path& folder, const std::string& title, const std::string& artist, const std::string& from) {
    const fs::path music = engine::Resources::DefaultRoot() / "Music";
    fs::create_directories(folder);
    fs::copy_file(music / (from + ".ogg"), folder / "music.ogg");
    fs::copy_file(music / from / "hard.json", folder / "hard.json");
    fs::copy_file(music / from / "alt.json", folder / "challenge.json");
    std::ofstream(folder / "song.json") << R"({"title": ")" << title << R"(", "artist": ")" << artist
                                        << R"(", "music": "music.ogg", "charts": [{"difficulty": "Hard", "file": "hard.json"},
                                              {"difficulty": "Challenge", "file": "challenge.json"}]})";
}

// The spread between the strongest and weakest channel: 0 for any grey, 150 for 200, 100, 50.
float Saturation(const sdl_test::Rgb& c) {
    return static_cast<float>(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}));
}

class OwnSongsWindow : public menus_window_test::MenuWindowTest {
protected:
    void SetUp() override {
        OpenWindow();
        // A failed ASSERT inside OpenWindow returns from that call alone, so SetUp has to stop by
        // itself before using the platform.
        if (HasFatalFailure()) return;
        MakeOwnSong(data_ / "songs" / "a-night-drive", "Night Drive", "Sam", "First Light");
        MakeOwnSong(data_ / "songs" / "b-paper-boats", "Paper Boats", "Rin", "Beacon");
        fs::create_directories(data_ / "songs" / "c-half-copied");
        // The json is valid, but the music and chart it names are not in the folder, which is what
        // breaks it. The a, b, c prefixes put this folder third, as row own 2.
        std::ofstream(data_ / "songs" / "c-half-copied" / "song.json")
            << R"({"title": "Half Copied", "music": "music.mp3", "charts": [{"difficulty": "Hard", "file": "hard.json"}]})";
        store_->SetInt("songs/a-night-drive/hard-Score", 61250);
        engine_ = std::make_unique<engine::Engine>(*platform_);
        engine_->app().dataFolder = data_.Path();
        scenes::RegisterFreeplayScene(*engine_);
        scenes::RegisterMenuScenes(*engine_);
        scenes::BuildStartScene(*engine_, {});
    }

    test_support::TempFolder data_;
};

TEST_F(OwnSongsWindow, TheSectionIsDrawnAfterTheCatalogueWithTheBrokenFolderGreyed) {
    RunFor(0.3);
    Open("FreeplayScene");
    engine_->FindObject("List")->transform.localPosition.y = 1e6f;   // the scroller keeps it at the end
    RunFor(0.3);
    auto shot = Shot("freeplay-own-songs.png");
    ASSERT_TRUE(shot.Loaded());
    // Looked up after the scroll, so the positions are where the rows were drawn in the shot.
    const auto rowAt = [&](const char* name) { return engine_->FindObject(name)->transform.position().xy(); };
    const engine::Vec2 good = rowAt("own 0"), broken = rowAt("own 2");
    // A point of each row's backing between the title and the buttons.
    const auto goodColour = At(shot, good.x + 60, good.y + 72);
    const auto brokenColour = At(shot, broken.x + 60, broken.y + 72);
    // Both samples sit at the same offset within their rows. The margin of 20 keeps a slight
    // difference in shading from passing as greyed.
    EXPECT_GT(Saturation(goodColour), Saturation(brokenColour) + 20)
        << goodColour.r << "," << goodColour.g << "," << goodColour.b << " vs " << brokenColour.r << ","
        << brokenColour.g << "," << brokenColour.b;
}

}  // namespace
