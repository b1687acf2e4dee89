// The headless backend: PNG headers, the virtual clock, the script and the recorded frame.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/core_support.h"
#include "tests/support/TempFolder.h"

namespace {

// A fresh folder for written fixtures, removed with the object.
class Folder : public test_support::TempFolder {
public:
    Folder() : TempFolder("engine-core") {}
    // The stream is a temporary, closed and flushed at the end of its statement, so the whole file
    // is on disk before the path is returned.
    std::filesystem::path Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const auto file = *this / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }
};

// Builds the first 33 bytes of a PNG: 8 of signature, 4 of chunk length, 4 of chunk type, 4 each
// of width and height, and 9 of filler. The defaults give a valid header, and a test spoils one
// part at a time.
std::vector<unsigned char> PngHead(std::uint32_t w, std::uint32_t h, const char* chunk = "IHDR", std::uint32_t length = 13) {
    std::vector<unsigned char> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends a number with its highest byte first, as PNG stores it: 640 is 0x280 and becomes 00
    // 00 02 80.
    auto be = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
    };
    be(length);
    b.insert(b.end(), chunk, chunk + 4);
    be(w);
    be(h);
    for (int i = 0; i < 9; ++i) b.push_back(0);   // depth, colour type, ..., CRC: not read
    return b;
}

TEST(HeadlessTextures, OnlyTheHeaderIsReadAndBadFilesAreRefused) {
    Folder folder;
    std::vector<unsigned char> shortFile = PngHead(4, 4);
    // 20 bytes hold the signature, length, type and width (8 + 4 + 4 + 4), so the file ends just
    // before the height.
    shortFile.resize(20);
    std::vector<unsigned char> badSignature = PngHead(4, 4);
    badSignature[1] = 'J';
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int width, height;   // 0: refused
    };
    // The sizes probe both ends of a signed int: 0x7FFFFFFF is the largest width and is accepted,
    // while 0x80000000 would turn negative and is refused, as zero is.
    const Case cases[] = {
        {"ok.png", PngHead(640, 480), 640, 480},
        {"huge.png", PngHead(0x7FFFFFFF, 1), 0x7FFFFFFF, 1},
        {"empty.png", {}, 0, 0},
        {"short.png", shortFile, 0, 0},
        {"signature.png", badSignature, 0, 0},
        {"chunk.png", PngHead(4, 4, "IDAT"), 0, 0},
        {"length.png", PngHead(4, 4, "IHDR", 12), 0, 0},
        {"zero.png", PngHead(0, 4), 0, 0},
        {"negative.png", PngHead(0x80000000u, 4), 0, 0},
    };
    platform::headless::HeadlessPlatform platform;
    for (const Case& c : cases) {
        // A new capture for each case, so the single error line expected below can only come from
        // this file.
        core_test::CapturedLog captured;
        const engine::TextureHandle t = platform.LoadTexture(folder.Write(c.name, c.bytes));
        if (c.width == 0) {
            EXPECT_FALSE(t) << c.name;
            EXPECT_EQ(captured.Lines(spdlog::level::err).size(), 1u) << c.name;
        } else {
            ASSERT_TRUE(t) << c.name;
            EXPECT_EQ(platform.GetTextureInfo(t).width, c.width) << c.name;
            EXPECT_EQ(platform.GetTextureInfo(t).height, c.height) << c.name;
        }
    }
    EXPECT_FALSE(platform.LoadTexture(folder / "missing.png"));
    // A handle that was never given out yields an info with zero width instead of failing.
    EXPECT_EQ(platform.GetTextureInfo({999}).width, 0);
    EXPECT_FALSE(platform.SaveScreenshot(folder / "shot.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "shot.png"));
}

TEST(HeadlessClock, JitterIsSeededBoundedAndTheAudioFollowsTheClock) {
    // Presents 50 empty frames and returns the clock after each one. Every frame must last 0.02 s
    // give or take the jitter of 0.005 s, so from 0.015 to 0.025; the 1e-12 allows for rounding
    // when two clock readings are subtracted.
    auto run = [](std::uint32_t seed) {
        platform::headless::HeadlessPlatform p({.frameLength = 0.02, .jitter = 0.005, .seed = seed});
        std::vector<double> times;
        engine::DrawList empty;
        for (int i = 0; i < 50; ++i) {
            const double before = p.Now();
            p.Present(empty);
            const double length = p.Now() - before;
            EXPECT_GE(length, 0.015 - 1e-12);
            EXPECT_LE(length, 0.025 + 1e-12);
            times.push_back(p.Now());
        }
        return times;
    };
    // The times are compared exactly, with no tolerance: one seed must give the same clock to the
    // last bit.
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));

    platform::headless::HeadlessAudio audio;
    platform::headless::HeadlessPlatform p(audio, {.frameLength = 0.5});
    EXPECT_EQ(&p.Audio(), &audio);
    // Present moves the clock by one frame length, 0.5, and AdvanceClock adds 0.25 to make 0.75.
    // Only Present counts as a frame.
    p.Present({});
    p.AdvanceClock(0.25);
    EXPECT_DOUBLE_EQ(p.Now(), 0.75);
    EXPECT_EQ(p.PresentedFrames(), 1u);
}

TEST(HeadlessScript, EventsComeOutWhenDueInTimeOrderWhateverOrderTheyWereQueued) {
    // The first poll is at time 0, when nothing is due. After one Present the clock is at 0.1,
    // which releases the press at 0.05 and both events at 0.1; the release at 0.15 waits for the
    // poll at 0.2.
    platform::headless::HeadlessPlatform p({.frameLength = 0.1});
    p.ReleaseKey(engine::Key::A, 0.15);
    p.PressKey(engine::Key::A, 0.05);
    p.PointerDown({1, 2}, 0.1, 3);
    p.PressKey(engine::Key::S, 0.1);   // equal times keep the order they were queued in
    std::vector<engine::InputEvent> out;
    p.PollEvents(out);
    EXPECT_TRUE(out.empty());
    p.Present({});
    p.PollEvents(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, engine::InputEvent::Kind::KeyDown);
    EXPECT_EQ(out[1].kind, engine::InputEvent::Kind::PointerDown);
    EXPECT_EQ(out[1].pointer, 3);
    EXPECT_EQ(out[1].position, (engine::Vec2{1, 2}));
    EXPECT_EQ(out[2].key, engine::Key::S);
    EXPECT_EQ(p.PendingEventCount(), 1u);
    out.clear();
    p.Present({});
    p.PollEvents(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, engine::InputEvent::Kind::KeyUp);
}

TEST(HeadlessRecord, TheLastFrameIsACopyThatOutlivesTheCallersText) {
    platform::headless::HeadlessPlatform p;
    engine::DrawList frame;
    frame.viewHeight = 1500;
    {
        std::string text = "Score 350";
        engine::DrawCommand c;
        c.kind = engine::DrawCommand::Kind::Text;
        c.text = text;
        frame.commands.push_back(c);
        frame.commands.push_back({});
        p.Present(frame);
        // Changes the caller's string after Present, and the end of the scope then destroys it. A
        // recorded command that still looked at this string would no longer read "Score 350".
        text.assign("overwritten");
    }
    // Emptying the caller's list must not touch the record, which still has both commands.
    frame.commands.clear();
    ASSERT_EQ(p.LastFrame().commands.size(), 2u);
    EXPECT_EQ(p.LastFrame().commands[0].text, "Score 350");
    EXPECT_EQ(p.LastFrame().viewHeight, 1500);
    EXPECT_EQ(p.PresentedFrames(), 1u);

    // A frame with more texts than any before grows the copies while earlier commands of the
    // same frame already point into them; short texts live inside their string, so a copy
    // that moves takes the text away from under its command.
    std::vector<std::string> labels;
    // All labels are made before any command refers to one, because a growing vector moves its
    // strings. Each has four or five characters, such as "Tx 7" or "Tx 39".
    for (int i = 0; i < 40; ++i) labels.push_back("Tx " + std::to_string(i));
    for (const std::string& label : labels) {
        engine::DrawCommand c;
        c.kind = engine::DrawCommand::Kind::Text;
        c.text = label;
        frame.commands.push_back(c);
    }
    p.Present(frame);
    ASSERT_EQ(p.LastFrame().commands.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(p.LastFrame().commands[i].text, labels[i]) << i;
}

}  // namespace
