/*
 * Checks how Settings are read from a JSON file, changed by name and written back. Whole-file
 * problems give the defaults, while a single bad entry is skipped and the rest of the file still
 * applies. Load, Set and ApplyOverride are judged by comparing the result with a default-built
 * Settings, so a refused value must leave no trace. Each file test works in its own temporary
 * folder, and a log capture is created before the call whose warnings are counted.
 */
#include "state/Settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/DataFolder.h"
#include "tests/engine/store_support.h"

using state::Settings;
using store_test::CapturedLog;
using store_test::TempFolder;

TEST(Settings, AMissingOrMalformedFileGivesTheDefaultsWithOneWarning) {
    Settings expected;
    expected.gameId = "-1";
    EXPECT_EQ(expected.telemetryUrl, "") << "no address is built in";
    EXPECT_EQ(expected.adAppKeyAndroid, "") << "no key is built in";
    EXPECT_EQ(expected.adAppKeyIos, "") << "no key is built in";

    // The list covers an empty file, an object cut short, text that is not JSON, and an array and
    // a string, which are valid JSON but not the object that Load needs.
    const char* malformed[] = {"", "{\"windowWidth\": 600", "[1, 2]", "\"text\"", "not json at all"};
    for (const char* text : malformed) {
        TempFolder temp;
        ASSERT_TRUE(engine::WriteFileAtomically(temp / "settings.json", text));
        // A capture made afresh for each text keeps the count to that one load.
        CapturedLog log;
        EXPECT_EQ(Settings::Load(temp / "settings.json"), Settings{}) << text;
        EXPECT_EQ(log.Lines().size(), 1u) << text;
    }
    // Nothing is written to this folder, so Load meets a path with no file and must treat it like
    // a malformed one.
    TempFolder temp;
    CapturedLog log;
    EXPECT_EQ(Settings::Load(temp / "settings.json"), Settings{});
    EXPECT_EQ(log.Lines().size(), 1u) << "a missing file";
}

TEST(Settings, AFileTooLargeOrTooDeeplyNestedIsRefusedWholeWithAWarning) {
    // Builds balanced brackets, so nested(3) is "[[[]]]". The text stays well formed and only its
    // depth can be the reason for refusing it.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        const char* what;
        std::string text;
        const char* warning;
    } cases[] = {
        {"over a megabyte", R"({"gameId": "17", "telemetryUrl": ")" + std::string(2 << 20, 'x') + R"("})", "larger than"},
        {"nested a hundred deep", R"({"gameId": "17", "extra": )" + nested(100) + "}", "nested deeper"},
        {"five megabytes of brackets", std::string(5 << 20, '['), "larger than"},
    };
    // The first two texts name a gameId of 17, yet the result must equal the defaults: nothing
    // read from a refused file may be kept. The five megabytes of brackets are both too large and
    // too deep, and the expected warning is the one about size, so the size limit has to act
    // before the nesting is looked at.
    for (const Case& c : cases) {
        TempFolder temp;
        ASSERT_TRUE(engine::WriteFileAtomically(temp / "settings.json", c.text));
        CapturedLog log;
        EXPECT_EQ(Settings::Load(temp / "settings.json"), Settings{}) << c.what;
        std::string lines;
        for (const auto& line : log.Lines()) lines += line + "\n";
        EXPECT_NE(lines.find(c.warning), std::string::npos) << c.what << ": " << lines;
        EXPECT_NE(lines.find("using the defaults"), std::string::npos) << c.what << ": " << lines;
        // Saving over such a file replaces it whole rather than carrying it on.
        ASSERT_TRUE(Settings{}.Save(temp / "settings.json")) << c.what;
        CapturedLog reload;
        EXPECT_EQ(Settings::Load(temp / "settings.json"), Settings{}) << c.what;
        // The message calls front() on the captured lines, which is valid only when there are
        // some. The macro evaluates the streamed text only on failure, and failure here means the
        // list is not empty.
        EXPECT_TRUE(reload.Lines().empty()) << c.what << ": " << reload.Lines().front();
    }
    TempFolder temp;
    // Eight levels pass where a hundred did not, so depth alone does not condemn an unknown entry
    // and the gameId beside it is still read.
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "settings.json", R"({"gameId": "17", "extra": )" + nested(8) + "}"));
    EXPECT_EQ(Settings::Load(temp / "settings.json").gameId, "17") << "a little nesting is only an unknown entry";
}

TEST(Settings, AFileSetsWhatItNamesAndSkipsBadEntriesKeepingTheRest) {
    TempFolder temp;
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "settings.json", R"({
        "telemetryUrl": "http://127.0.0.1:4000/publish/",
        "adAppKeyAndroid": "0a1b2c3d",
        "gameId": "17",
        "adFillRate": 0.25,
        "adLoadDelay": 2,
        "windowWidth": 720,
        "windowHeight": 1280.5,
        "audioOffsetMs": 5000,
        "debugKeys": true,
        "adLength": "long",
        "adAppKeyIos": 42,
        "volume": 1
    })"));
    CapturedLog log;
    const Settings loaded = Settings::Load(temp / "settings.json");

    // Starting from the defaults means that the five entries refused below must leave their
    // members untouched. The other seven of the file's twelve entries are the ones assigned here.
    Settings expected;
    expected.telemetryUrl = "http://127.0.0.1:4000/publish/";
    expected.adAppKeyAndroid = "0a1b2c3d";
    expected.gameId = "17";
    expected.adFillRate = 0.25;
    expected.adLoadDelay = 2;
    expected.windowWidth = 720;
    expected.debugKeys = true;
    EXPECT_EQ(loaded, expected);
    // windowHeight (not whole), audioOffsetMs (out of range), adLength and adAppKeyIos (wrong
    // kind) and the unknown "volume": one warning each.
    EXPECT_EQ(log.Lines().size(), 5u);
}

// A refused override must leave the old value, so the refused rows test for a default such as 540
// or 60, and must log exactly one error. The name ends at the first equals sign: the address
// ending in "?a=b" keeps its second one. An empty value is fine for text such as gameId but not
// for a number. For maxFps, 0 is accepted although 29 is too low. The value nan needs refusing on
// purpose, because it compares false with both ends of a range.
TEST(Settings, OverridesFromTheCommandLineReplaceOrAreRefusedWhole) {
    struct Case {
        const char* assignment;
        bool accepted;
        std::function<bool(const Settings&)> holds;
    } cases[] = {
        {"windowWidth=800", true, [](const Settings& s) { return s.windowWidth == 800; }},
        {"audioOffsetMs=-120", true, [](const Settings& s) { return s.audioOffsetMs == -120; }},
        {"judgeAt=frame", true, [](const Settings& s) { return s.judgeAt == "frame"; }},
        {"judgeAt=later", false, [](const Settings& s) { return s.judgeAt == "press"; }},
        {"audioBufferFrames=256", true, [](const Settings& s) { return s.audioBufferFrames == 256; }},
        {"audioBufferFrames=32", false, [](const Settings& s) { return s.audioBufferFrames == 512; }},
        {"adFillRate=0.5", true, [](const Settings& s) { return s.adFillRate == 0.5; }},
        {"telemetryUrl=http://h:1/publish/?a=b", true,
         [](const Settings& s) { return s.telemetryUrl == "http://h:1/publish/?a=b"; }},
        {"gameId=", true, [](const Settings& s) { return s.gameId.empty(); }},
        {"debugKeys=true", true, [](const Settings& s) { return s.debugKeys; }},
        {"maxFps=0", true, [](const Settings& s) { return s.maxFps == 0; }},   // the display's refresh
        {"maxFps=144", true, [](const Settings& s) { return s.maxFps == 144; }},
        {"maxFps=29", false, [](const Settings& s) { return s.maxFps == 60; }},
        {"maxFps=1001", false, [](const Settings& s) { return s.maxFps == 60; }},
        {"showFps=true", true, [](const Settings& s) { return s.showFps; }},
        {"windowWidth=800px", false, [](const Settings& s) { return s.windowWidth == 540; }},
        {"windowWidth=", false, [](const Settings& s) { return s.windowWidth == 540; }},
        {"windowHeight=12.5", false, [](const Settings& s) { return s.windowHeight == 960; }},
        {"adFillRate=1.5", false, [](const Settings& s) { return s.adFillRate == 1.0; }},
        {"adLength=nan", false, [](const Settings& s) { return s.adLength == 5.0; }},
        {"volume=3", false, [](const Settings& s) { return s == Settings{}; }},
        {"windowWidth", false, [](const Settings& s) { return s == Settings{}; }},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps an accepted override from hiding the result of a later
        // one.
        Settings settings;
        CapturedLog log;
        EXPECT_EQ(settings.ApplyOverride(c.assignment), c.accepted) << c.assignment;
        EXPECT_TRUE(c.holds(settings)) << c.assignment;
        EXPECT_EQ(log.Lines(spdlog::level::err).size(), c.accepted ? 0u : 1u) << c.assignment;
    }
}

// Guards the name table: each name must reach its own member.
TEST(Settings, EveryFieldCanBeSetByItsName) {
    // One text of each kind: numbers, switches both ways, lists of eight and of twelve names.
    const char* texts[] = {"100", "0.5", "true", "false", "Q,W,E,R,T,Y,U,I", "A,B,C,D,E,F,G,H,I,J,K,L", "frame"};
    // Each field is offered every text until one is both accepted and makes the settings differ
    // from the defaults. Acceptance alone is not enough, since setting a switch to the value it
    // already has changes nothing; that is why both true and false are on the list. A new field
    // whose range or kind fits none of the texts needs another text added.
    for (const Settings::Field& field : Settings::Fields()) {
        // Many of the texts are of the wrong kind for a given field, so the capture is there for
        // whatever their refusal logs.
        CapturedLog quiet;
        bool changed = false;
        for (const char* text : texts) {
            Settings settings;
            changed = changed || (settings.Set(field.name, text) && settings != Settings{});
        }
        EXPECT_TRUE(changed) << field.name;
    }
}

// Save has to merge with what is already on disk: it updates the entries it knows and leaves the
// others in place. The file begins with one of each, windowWidth and someoneElses.
TEST(Settings, SaveWritesEveryValueSoThatLoadGivesThemBackAndKeepsEntriesItDoesNotKnow) {
    TempFolder temp;
    const auto file = temp / "settings.json";
    ASSERT_TRUE(engine::WriteFileAtomically(file, R"({"windowWidth": 600, "someoneElses": [1, 2]})"));
    Settings changed = Settings::Load(file);
    changed.fullscreen = true;
    changed.musicVolume = 0.3;
    changed.pauseOnFocusLoss = false;
    changed.audioOffsetMs = -42;
    changed.laneKeys[0] = "Q";
    // Index 11 is the last of the twelve pad names, so a list written short would show up in the
    // comparison after reloading.
    changed.padButtons[11] = "PadRightStick";
    ASSERT_TRUE(changed.Save(file));

    EXPECT_EQ(Settings::Load(file), changed);
    // Comparing Settings objects cannot show whether the unknown entry survived, so the raw text
    // is searched for its name.
    const auto text = engine::ReadFile(file);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"someoneElses\""), std::string::npos) << *text;
    EXPECT_FALSE(std::filesystem::exists(temp / "settings.json.tmp")) << "no temporary is left behind";
}

// Save does not create the parent folder; it returns false, and the caller has to deal with that.
TEST(Settings, SaveIntoAFolderThatIsGoneFailsAndLeavesNothing) {
    TempFolder temp;
    CapturedLog log;
    EXPECT_FALSE(Settings{}.Save(temp / "missing" / "settings.json"));
    EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

// Set checks the kind, the range and the number of names, and a refusal leaves the object equal to
// the defaults. A lane list needs eight names and a pad list twelve. Repeated names, as in the
// padButtons row, are accepted here; LaneBindings::FromSettings settles repeats when it turns the
// names into bindings.
TEST(Settings, SwitchesAndNameListsAreCheckedForTheirKindAndLength) {
    struct Case {
        const char* name;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"fullscreen", "true", true},
        {"fullscreen", "yes", false},
        {"resumeCountdown", "0", true},
        {"musicVolume", "0.5", true},
        {"effectsVolume", "1.5", false},
        {"laneKeys", "A,Left,S,Down,W,Up,D,Right", true},
        {"laneKeys", "A,Left", false},
        {"padButtons", "PadA,PadB,PadX,PadY,PadUp,PadDown,PadLeft,PadRight,PadA,PadB,PadX,PadY", true},
    };
    for (const Case& c : cases) {
        Settings settings;
        CapturedLog log;
        EXPECT_EQ(settings.Set(c.name, c.text), c.accepted) << c.name << " = " << c.text;
        if (!c.accepted) {
            EXPECT_EQ(settings, Settings{}) << c.name;
        }
    }
    TempFolder temp;
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "settings.json",
                                            R"({"laneKeys": ["A", 3, "S", "Down", "W", "Up", "D", "Right"],
                                                "pauseOnFocusLoss": "no", "fullscreen": true})"));
    // One number among the eight lane names spoils the whole list, and the text "no" is not a
    // switch value. Both members keep their defaults, while fullscreen, which comes after them, is
    // still applied.
    CapturedLog log;
    Settings expected;
    expected.fullscreen = true;
    EXPECT_EQ(Settings::Load(temp / "settings.json"), expected) << "a bad list or switch is skipped whole";
}
