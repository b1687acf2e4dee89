/*
 * Runs the resource loader against real files in a temporary folder: texts, sprite sheets, single
 * pictures and audio clips. The fixture writes the files with Put, then a test asks for them by a
 * name relative to the resources folder and without extension. A failed load gives an empty result
 * and exactly one logged error, which the tests count. Sprites and clips are cached, while texts
 * are read again on each call. Music files chosen by players go by their full path, and only the
 * latest stays loaded.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/DataFolder.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/engine/resources_support.h"
#include "tests/engine/store_support.h"
#include "tests/support/Wav.h"

namespace fs = std::filesystem;
using engine::Resources;
using resources_test::Png;
using store_test::CapturedLog;
using store_test::TempFolder;

namespace {

// A resources folder inside a temporary folder, so there is an "outside" to escape to.
class ResourcesTest : public ::testing::Test {
protected:
    // The loader is constructed before this runs, so it must accept a root folder that does not
    // exist yet.
    void SetUp() override { fs::create_directories(root()); }
    fs::path root() const { return temp_ / "resources"; }
    // The assertion leaves only this helper when a write fails. The test itself goes on and then
    // fails on the file it cannot find.
    void Put(const std::string& relative, const std::string& bytes) {
        fs::create_directories((root() / relative).parent_path());
        ASSERT_TRUE(engine::WriteFileAtomically(root() / relative, bytes));
    }

    // Declared first because root() is built from it while `resources_` is being initialised.
    // `platform_` must likewise stand before the loader that receives it.
    TempFolder temp_;
    platform::headless::HeadlessPlatform platform_;
    Resources resources_{platform_, root()};
};

}  // namespace

TEST_F(ResourcesTest, NamesThatCouldReachOutsideTheFolderAreRefused) {
    ASSERT_TRUE(engine::WriteFileAtomically(temp_ / "secret.txt", "outside"));
    Put("Music/easy.json", "{}");
    // Named with .txt so that asking for "link" really arrives at the link. The folder link below
    // makes "up/secret" lead to the same outside file.
    fs::create_symlink(temp_ / "secret.txt", root() / "link.txt");
    fs::create_directory_symlink(temp_.Path(), root() / "up");

    // The explicit length of 15 keeps the zero byte and the text after it in the string. Without
    // it the name would end at "Music/easy" and load a valid file.
    const std::string refused[] = {
        (temp_ / "secret").string(),   // absolute
        "../secret",
        "Music/../../secret",
        "Music/..",
        "",
        std::string("Music/easy\0.txt", 15),
        "link",                        // a link inside that points outside
        "up/secret",
    };
    for (const std::string& path : refused) {
        // A new capture for each name, so each refusal has to log exactly one error of its own.
        CapturedLog log;
        EXPECT_EQ(resources_.LoadText(path), std::nullopt) << path;
        EXPECT_EQ(log.Lines(spdlog::level::err).size(), 1u) << path;
    }
    EXPECT_EQ(resources_.LoadText("Music/./easy"), "{}") << "a harmless '.' is fine";
}

TEST_F(ResourcesTest, TextPrefersJsonThenTxtThenTheBareNameAndIsReadFreshEachTime) {
    Put("a.json", "json");
    Put("a.txt", "txt");
    Put("a", "bare");
    Put("b.txt", "txt");
    Put("b", "bare");
    Put("c", "bare");
    // The folder really exists under this name, so a loader that asked only whether the path
    // exists would take it for the bare-name file.
    fs::create_directories(root() / "Music/Tutorial");   // a folder is not a text
    EXPECT_EQ(resources_.LoadText("a"), "json");
    EXPECT_EQ(resources_.LoadText("b"), "txt");
    EXPECT_EQ(resources_.LoadText("c"), "bare");

    // The file was already read once, so the new content shows that texts are not cached.
    Put("a.json", "changed");
    EXPECT_EQ(resources_.LoadText("a"), "changed");

    CapturedLog log;
    EXPECT_EQ(resources_.LoadText("Music/Tutorial"), std::nullopt);
    EXPECT_EQ(resources_.LoadText("missing"), std::nullopt);
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 2u) << "one error per missing resource";
}

TEST_F(ResourcesTest, ASheetListsItsSpritesInFileOrderAndNamesMatchExactly) {
    Put("iconGrid.png", Png(128, 64));
    // The list is deliberately out of order by name and by position, and holds two names that
    // differ only in case. That way sorting, prefix matching or case folding would each show up
    // below.
    Put("iconGrid.atlas.json", R"({"sprites":[
        {"name":"icon10","x":64,"y":0,"w":64,"h":64,"pivotX":-0.5,"pivotY":0.5},
        {"name":"icon1","x":0,"y":0,"w":32,"h":32},
        {"name":"Icon1","x":32,"y":32,"w":32,"h":32}]})");
    const auto sheet = resources_.LoadAllSprites("iconGrid");
    ASSERT_EQ(sheet.size(), 3u);
    std::vector<std::string> names;
    for (const engine::Sprite& sprite : sheet) names.push_back(sprite.name);
    EXPECT_EQ(names, (std::vector<std::string>{"icon10", "icon1", "Icon1"}));

    const auto byName = [&](const std::string& name) {
        return std::find_if(sheet.begin(), sheet.end(), [&](const engine::Sprite& s) { return s.name == name; });
    };
    ASSERT_NE(byName("icon1"), sheet.end());
    EXPECT_EQ(byName("icon1")->width, 32);
    EXPECT_EQ(byName("icon10")->x, 64);
    EXPECT_EQ(byName("icon10")->pivot.x, -0.5f);
    EXPECT_EQ(byName("icon10")->pivot.y, 0.5f);
    EXPECT_EQ(byName("icon"), sheet.end()) << "no prefix match";
    EXPECT_EQ(byName("ICON1"), sheet.end()) << "no case folding";
    EXPECT_TRUE(std::all_of(sheet.begin(), sheet.end(), [&](const engine::Sprite& s) { return s.texture == sheet[0].texture; }));

    // Equal data pointers mean that both calls look at the same stored sprites, and `sheet` itself
    // is only a view of them.
    EXPECT_EQ(resources_.LoadAllSprites("iconGrid").data(), sheet.data()) << "cached";
    const engine::Sprite* whole = resources_.LoadSprite("iconGrid");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width, 128) << "LoadSprite takes the whole picture, atlas or not";
    EXPECT_EQ(whole->texture, sheet[0].texture) << "the picture is loaded once";
}

TEST_F(ResourcesTest, APictureWithoutAtlasIsOneSpriteNamedAfterItsFile) {
    Put("Sprites/arrow.png", Png(40, 30));
    const auto sheet = resources_.LoadAllSprites("Sprites/arrow");
    ASSERT_EQ(sheet.size(), 1u);
    // A sprite takes just the last part of the path, whereas an audio clip keeps the whole
    // resource name.
    EXPECT_EQ(sheet[0].name, "arrow");
    EXPECT_EQ(sheet[0].width, 40);
    EXPECT_EQ(sheet[0].height, 30);

    const engine::Sprite* single = resources_.LoadSprite("Sprites/arrow");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->width, 40);
    EXPECT_EQ(single->texture, sheet[0].texture) << "one texture per file";
    // The same pointer comes back, so asking again neither loads the picture anew nor moves the
    // sprite handed out before.
    EXPECT_EQ(resources_.LoadSprite("Sprites/arrow"), single);
}

TEST_F(ResourcesTest, ABadAtlasGivesNoSpritesAndOneError) {
    // One broken entry costs the whole sheet, not just that sprite. The rectangle past the image
    // starts at 60 and is 8 wide, so it ends at 68 in a picture of 64.
    struct Case {
        const char* what;
        const char* atlas;
    } cases[] = {
        {"not JSON", "{\"sprites\": ["},
        {"no sprite list", R"({"frames": []})"},
        {"an entry without a name", R"({"sprites":[{"x":0,"y":0,"w":1,"h":1}]})"},
        {"a size given as text", R"({"sprites":[{"name":"a","x":0,"y":0,"w":"1","h":1}]})"},
        {"a rectangle past the image", R"({"sprites":[{"name":"a","x":60,"y":0,"w":8,"h":8}]})"},
        {"an empty rectangle", R"({"sprites":[{"name":"a","x":0,"y":0,"w":0,"h":8}]})"},
    };
    Put("sheet.png", Png(64, 64));
    for (const Case& c : cases) {
        // Each case gets its own loader, because a sheet is cached under its name and an earlier
        // result could otherwise answer for the new atlas.
        Resources fresh(platform_, root());
        Put("sheet.atlas.json", c.atlas);
        CapturedLog log;
        EXPECT_TRUE(fresh.LoadAllSprites("sheet").empty()) << c.what;
        EXPECT_EQ(log.Lines(spdlog::level::err).size(), 1u) << c.what;
    }
    CapturedLog log;
    EXPECT_TRUE(resources_.LoadAllSprites("no-such-sheet").empty());
    EXPECT_EQ(resources_.LoadSprite("no-such-sheet"), nullptr);
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 2u);
}

TEST_F(ResourcesTest, ClipsPreferOggThenWavAndAreLoadedOnce) {
    Put("Music/Tutorial.wav", test_support::PcmWav(8000, 1, 16000));   // 2 s
    Put("Sounds/click.wav", test_support::PcmWav(8000, 1, 800));       // 0.1 s
    Put("Sounds/broken.ogg", "OggS but broken");
    const engine::AudioClip music = resources_.LoadAudioClip("Music/Tutorial");
    ASSERT_TRUE(music);
    EXPECT_DOUBLE_EQ(music.length, 2.0);
    EXPECT_EQ(music.name, "Music/Tutorial");
    EXPECT_EQ(resources_.LoadAudioClip("Music/Tutorial").handle, music.handle) << "cached";
    EXPECT_DOUBLE_EQ(resources_.LoadAudioClip("Sounds/click").length, 0.1);

    // Starts after the good loads. The three errors are the unreadable .ogg, the missing name and
    // the path that climbs out of the folder, although "../Sounds/click" ends like a clip that
    // loaded above.
    CapturedLog log;
    EXPECT_FALSE(resources_.LoadAudioClip("Sounds/broken")) << "an .ogg that is not one is not skipped silently";
    EXPECT_FALSE(resources_.LoadAudioClip("Sounds/none"));
    EXPECT_FALSE(resources_.LoadAudioClip("../Sounds/click"));
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 3u);
}

// Players' music files are loaded one at a time: the next one unloads the one before (a voice
// still on it stops), so a run through many songs holds only the latest.
TEST_F(ResourcesTest, APlayersNextMusicFileUnloadsTheOneBefore) {
    // These files lie outside the resources folder and are asked for with their extension. 16000
    // samples at 8000 per second last 2 s and 8000 last 1 s, so the length tells which file a clip
    // came from.
    ASSERT_TRUE(engine::WriteFileAtomically(temp_ / "first.wav", test_support::PcmWav(8000, 1, 16000)));
    ASSERT_TRUE(engine::WriteFileAtomically(temp_ / "second.wav", test_support::PcmWav(8000, 1, 8000)));
    engine::IAudioDevice& audio = platform_.Audio();
    const engine::AudioClip first = resources_.LoadAudioFile(temp_ / "first.wav");
    ASSERT_TRUE(first);
    EXPECT_EQ(resources_.LoadAudioFile(temp_ / "first.wav").handle, first.handle) << "the same file again is the same clip";
    // Loading the same path again must not have unloaded the clip, so a voice can still be started
    // on it.
    const engine::VoiceHandle voice = audio.Play(first.handle, false, 1);
    ASSERT_TRUE(audio.IsPlaying(voice));

    const engine::AudioClip second = resources_.LoadAudioFile(temp_ / "second.wav");
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second.length, 1.0);
    EXPECT_FALSE(audio.IsPlaying(voice));
    // A handle kept after its clip was unloaded does no harm in the device: its length reads 0 and
    // Play returns an empty voice.
    EXPECT_EQ(audio.ClipLength(first.handle), 0);
    EXPECT_FALSE(audio.Play(first.handle, false, 1));
    // Only the length is checked, so the reloaded file is free to come back under another handle.
    // Callers should use the new clip and not keep the old one.
    const engine::AudioClip again = resources_.LoadAudioFile(temp_ / "first.wav");
    ASSERT_TRUE(again) << "a file unloaded loads again when it is played again";
    EXPECT_DOUBLE_EQ(again.length, 2.0);
}
