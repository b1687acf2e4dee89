// Drawing under a private X server: a known scene goes through Present, the screenshot is
// read back and its pixels are checked where each kind of command must (and must not) show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <string>

#include "platform/sdl/Letterbox.h"
#include "platform/sdl/SdlPlatform.h"
#include "sdl_support.h"
#include "sdl_xvfb.h"

namespace {

using engine::Color;
using engine::DrawCommand;
using engine::DrawList;
using engine::Vec2;
using platform::sdl::SdlPlatform;
using sdl_test::Image;
using sdl_test::Rgb;

// The blue channel is 0.25 * 255 = 63.75, read back as 64. Being neither black nor a colour the
// scenes draw, it tells bare view from letterbox bars and from drawn pixels.
constexpr Color kBackground{0, 0, 0.25f, 1};   // (0, 0, 64)

// Compares channel by channel with an inclusive tolerance, so small rounding differences between
// renderers pass: with 6, a wanted 128 accepts 122 to 134.
bool Near(Rgb got, Rgb want, int tolerance = 6) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

std::string Show(Rgb c) { return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")"; }

// The colour a shot should have at a layout point.
struct Probe {
    const char* what;
    Vec2 at;
    Rgb want;
};

// Scales first, then turns counter-clockwise in a y-up layout, then moves to the given point. At
// 90 degrees local (1, 0) becomes (0, 1), which is up; a scale of {-1, 1} at 0 degrees negates x
// and so mirrors.
engine::Affine2 Turned(float degrees, Vec2 at, Vec2 scale = {1, 1}) {
    const float r = degrees * std::numbers::pi_v<float> / 180;
    return {std::cos(r) * scale.x, -std::sin(r) * scale.y, std::sin(r) * scale.x, std::cos(r) * scale.y, at.x, at.y};
}

// The source rectangle is fixed at 64x32, the whole of halves.png. For a picture of another size
// the caller must reset srcW and srcH, where 0 means the whole picture.
DrawCommand SpriteOf(engine::TextureHandle texture, Vec2 at, Vec2 size, Color tint = Color::White()) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Sprite;
    c.texture = texture;
    c.srcW = 64;
    c.srcH = 32;
    c.size = size;
    c.transform.tx = at.x;
    c.transform.ty = at.y;
    c.color = tint;
    return c;
}

DrawCommand QuadOf(Vec2 at, Vec2 size, Color color) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Quad;
    c.size = size;
    c.transform.tx = at.x;
    c.transform.ty = at.y;
    c.color = color;
    return c;
}

// Leaves the command's size at its default, so the alignment works against the point itself; a
// caller that sets a size afterwards gets alignment inside a box centred on that point.
DrawCommand TextOf(std::string_view text, Vec2 at, float fontSize, engine::TextAlign align, Color color = Color::White()) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Text;
    c.text = text;
    c.fontSize = fontSize;
    c.align = align;
    c.transform.tx = at.x;
    c.transform.ty = at.y;
    c.color = color;
    return c;
}

// The parameter picks the renderer: true for software, false for accelerated. Every test case gets
// a new platform and scratch folder, so cache contents, decode state and window size do not carry
// over between cases.
class SdlDrawing : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The window needs a running X server, so this comes before Create. A failed start is
        // remembered by EnsureDisplay, and later tests report the same reason without trying
        // again.
        const std::string failure = sdl_test::EnsureDisplay();
        ASSERT_TRUE(failure.empty()) << failure;
        platform::sdl::SdlPlatformConfig config;
        config.softwareRenderer = GetParam();
        // Kept this small so that the forty labels of the cache test overflow it; that test checks
        // against the same number.
        config.textCacheEntries = 4;
        platform_ = SdlPlatform::Create(config);
        ASSERT_NE(platform_, nullptr);
        // A 64x32 image: the left half white, the right half mid grey, so tints, turns and
        // flips all show in which half lands where.
        ASSERT_TRUE(sdl_test::WritePng(folder_ / "halves.png", 64, 32, [](int x, int) {
            return x < 32 ? SDL_Color{255, 255, 255, 255} : SDL_Color{128, 128, 128, 255};
        }));
        // No frame has been presented yet, so the picture stays undecoded here. The decoding tests
        // rely on this, and on halves_ being the first picture loaded.
        halves_ = platform_->LoadTexture(folder_ / "halves.png");
        ASSERT_TRUE(halves_);
    }

    // Presents the frame, saves the screenshot and loads it back.
    Image Shoot(const DrawList& frame) {
        // Present has to come first: without a presented frame SaveScreenshot returns false and
        // writes nothing.
        platform_->Present(frame);
        const auto file = folder_ / "shot.png";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Callers check Loaded() or the size where they need the image to be
        // valid.
        EXPECT_TRUE(platform_->SaveScreenshot(file));
        return Image(file);
    }

    // Maps a layout point, with its origin at the view centre and y up, to a pixel of the shot. In
    // a 540x960 window the scale is about 960 / 1366 = 0.703, so (200, 400) lands near pixel (410,
    // 198). The view height must match the one the frame was drawn with, or probes read the wrong
    // place.
    Rgb At(const Image& image, Vec2 layout, float viewHeight = 1366) const {
        const auto box = platform::sdl::Letterbox::Fit(platform_->ScreenWidth(), platform_->ScreenHeight(), viewHeight);
        const Vec2 pixel = box.ToPixels(layout);
        return image.At(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
    }

    void ExpectColours(const Image& shot, std::span<const Probe> probes) const {
        for (const Probe& probe : probes) {
            const Rgb got = At(shot, probe.at);
            EXPECT_TRUE(Near(got, probe.want)) << probe.what << ": got " << Show(got) << ", want " << Show(probe.want);
        }
    }

    // Whether any pixel in the layout box [x0,x1] x [y0,y1] is bright (text drawn there).
    bool AnyBright(const Image& image, Vec2 from, Vec2 to) const {
        // A step of one layout unit is about 0.7 pixel at the test window's size, so the scan does
        // not step over pixels.
        for (float x = from.x; x <= to.x; x += 1)
            for (float y = from.y; y <= to.y; y += 1) {
                const Rgb c = At(image, {x, y});
                // The background peaks at 64 and full white or red text at 255. A white glyph edge
                // covering half a pixel blends to about (128, 128, 160), which does not count as
                // bright.
                if (std::max({c.r, c.g, c.b}) > 160) return true;
            }
        return false;
    }

    // Members are destroyed in reverse order, so the platform goes before the folder that holds
    // its picture files.
    sdl_test::ScratchFolder folder_;
    std::unique_ptr<SdlPlatform> platform_;
    engine::TextureHandle halves_;
};

TEST_P(SdlDrawing, SpritesAreTintedTurnedFlippedAndPlacedByTheirPivot) {
    // The probe positions below are worked out for this default window size.
    EXPECT_EQ(platform_->ScreenWidth(), 540);
    EXPECT_EQ(platform_->ScreenHeight(), 960);
    EXPECT_EQ(platform_->GetTextureInfo(halves_).width, 64);
    EXPECT_EQ(platform_->GetTextureInfo(halves_).height, 32);

    DrawList frame;
    frame.clearColor = kBackground;
    // The tint multiplies the texture: white becomes (0, 255, 0) and grey (0, 128, 0). The sprite
    // spans x -328 to -72 and its halves meet at -200.
    frame.commands.push_back(SpriteOf(halves_, {-200, 400}, {256, 128}, {0, 1, 0, 1}));   // tinted green
    DrawCommand turned = SpriteOf(halves_, {200, 400}, {200, 100});
    // Assigning a whole transform also replaces the position set by SpriteOf, so Turned is given
    // the same point again. The sprite now covers x 150 to 250 and y 300 to 500; unturned it would
    // have reached the probe at x 280.
    turned.transform = Turned(90, {200, 400});            // local right now points up
    frame.commands.push_back(turned);
    DrawCommand mirrored = SpriteOf(halves_, {200, 100}, {200, 100});
    mirrored.transform = Turned(0, {200, 100}, {-1, 1});  // left and right swap
    frame.commands.push_back(mirrored);
    DrawCommand upsideDown = SpriteOf(halves_, {200, -150}, {200, 100});
    // The half turn brings the white half to x 200 to 300. The picture is the same from top to
    // bottom, so the turn shows as a left-right swap.
    upsideDown.transform = Turned(180, {200, -150});
    frame.commands.push_back(upsideDown);
    DrawCommand corner = SpriteOf(halves_, {-300, 100}, {200, 100});
    // The pivot is a fraction of the size measured from the centre, so -0.5 on both axes is the
    // bottom left corner. The sprite covers x -300 to -100 and y 100 to 200, and the probes sit 10
    // units either side of those edges.
    corner.pivot = {-0.5f, -0.5f};                         // drawn up and right of its position
    frame.commands.push_back(corner);
    const Image shot = Shoot(frame);
    ASSERT_TRUE(shot.Loaded());
    ASSERT_EQ(shot.Width(), 540);

    const Probe probes[] = {
        {"tinted white half", {-264, 400}, {0, 255, 0}},
        {"tinted grey half", {-136, 400}, {0, 128, 0}},
        {"turned: white half below", {200, 350}, {255, 255, 255}},
        {"turned: grey half above", {200, 450}, {128, 128, 128}},
        {"turned: now only 100 wide", {280, 400}, {0, 0, 64}},
        {"mirrored: white half right", {250, 100}, {255, 255, 255}},
        {"mirrored: grey half left", {150, 100}, {128, 128, 128}},
        {"upside down: white half right", {250, -150}, {255, 255, 255}},
        {"upside down: grey half left", {150, -150}, {128, 128, 128}},
        {"pivot: inside, bottom left", {-290, 110}, {255, 255, 255}},
        {"pivot: inside, top right", {-110, 190}, {128, 128, 128}},
        {"pivot: nothing left of it", {-310, 110}, {0, 0, 64}},
        {"pivot: nothing below it", {-290, 90}, {0, 0, 64}},
    };
    ExpectColours(shot, probes);
}

TEST_P(SdlDrawing, MasksCutTheTailAlphaBlendsAndLaterCommandsCoverEarlierOnes) {
    DrawList frame;
    frame.clearColor = kBackground;
    // Half of red plus half of the background gives (127.5, 0, 32), which the probe expects as
    // (128, 0, 32).
    frame.commands.push_back(QuadOf({-200, 0}, {100, 100}, {1, 0, 0, 0.5f}));   // half-transparent red
    // The blue reaches 60 units from the centre and the yellow 25, so the probe at x 45 reads the
    // ring of blue left visible.
    frame.commands.push_back(QuadOf({0, 0}, {120, 120}, {0, 0, 1, 1}));
    frame.commands.push_back(QuadOf({0, 0}, {50, 50}, {1, 1, 0, 1}));           // on top of the blue
    // Stretched to 60 wide, the sprite is white for x 220 to 250 and grey for 250 to 280; tinted
    // yellow, these become (255, 255, 0) and (128, 128, 0).
    DrawCommand tail = SpriteOf(halves_, {250, -300}, {60, 600}, {1, 1, 0, 1}); // spans -600..0
    tail.clipped = true;
    // The mask is given as centre and size: x 150 to 350, y -300 to 0. The probe at y -320 lies
    // inside the sprite but 20 units below the mask.
    tail.clip = {{250, -150}, {200, 300}};                                      // shows -300..0 only
    frame.commands.push_back(tail);
    DrawCommand turnedQuad = QuadOf({-200, -400}, {200, 20}, {0, 1, 0, 1});
    // The bar now covers x -210 to -190 and y -500 to -300. Unturned it would have missed the
    // probe at y -480 and covered the one at x -170.
    turnedQuad.transform = Turned(90, {-200, -400});                            // a vertical bar
    frame.commands.push_back(turnedQuad);
    const Image shot = Shoot(frame);
    ASSERT_TRUE(shot.Loaded());

    const Probe probes[] = {
        {"half red over the background", {-200, 0}, {128, 0, 32}},
        {"the later yellow covers the blue", {0, 0}, {255, 255, 0}},
        {"the blue around it", {45, 0}, {0, 0, 255}},
        {"the tail inside the mask", {240, -100}, {255, 255, 0}},
        {"the tail's grey half inside the mask", {265, -250}, {128, 128, 0}},
        {"the tail below the mask", {240, -450}, {0, 0, 64}},
        {"the tail just below the mask edge", {240, -320}, {0, 0, 64}},
        {"the turned bar along its length", {-200, -480}, {0, 255, 0}},
        {"the turned bar is thin across", {-170, -400}, {0, 0, 64}},
    };
    ExpectColours(shot, probes);
}

TEST_P(SdlDrawing, LabelsShowWhereTheirAlignmentPutsThemInTheirColour) {
    DrawList frame;
    frame.clearColor = kBackground;
    frame.commands.push_back(TextOf("Left", {0, 400}, 60, engine::TextAlign::Left));
    frame.commands.push_back(TextOf("Mid", {0, 200}, 60, engine::TextAlign::Center));
    frame.commands.push_back(TextOf("Right", {0, 0}, 60, engine::TextAlign::Right));
    DrawCommand boxed = TextOf("Box", {0, -200}, 60, engine::TextAlign::Left, {1, 0, 0, 1});
    boxed.size = {600, 100};   // left-aligned in a 600-wide box: starts near x = -300
    frame.commands.push_back(boxed);
    const Image shot = Shoot(frame);
    ASSERT_TRUE(shot.Loaded());

    // The boxes stop 4 units short of the anchor, so a soft glyph edge at the anchor itself
    // decides nothing.
    EXPECT_FALSE(AnyBright(shot, {-200, 370}, {-4, 430})) << "left-aligned text spilled left of its anchor";
    EXPECT_TRUE(AnyBright(shot, {4, 370}, {200, 430})) << "left-aligned text missing right of its anchor";
    EXPECT_TRUE(AnyBright(shot, {-100, 170}, {-4, 230})) << "centred text missing on the left";
    EXPECT_TRUE(AnyBright(shot, {4, 170}, {100, 230})) << "centred text missing on the right";
    EXPECT_TRUE(AnyBright(shot, {-200, -30}, {-4, 30})) << "right-aligned text missing left of its anchor";
    EXPECT_FALSE(AnyBright(shot, {4, -30}, {200, 30})) << "right-aligned text spilled right of its anchor";
    EXPECT_TRUE(AnyBright(shot, {-300, -230}, {-180, -170})) << "boxed text not at the box's left";
    EXPECT_FALSE(AnyBright(shot, {-60, -230}, {300, -170})) << "boxed text not left-aligned in its box";
    EXPECT_FALSE(AnyBright(shot, {-380, 520}, {380, 600})) << "text where none was drawn";

    // The red label's brightest pixel is red: colour modulation reaches text.
    Rgb brightest;
    for (float x = -300; x <= -180; x += 1)
        for (float y = -230; y <= -170; y += 1)
            if (const Rgb c = At(shot, {x, y}); c.r > brightest.r) brightest = c;
    EXPECT_GT(brightest.r, 200);
    // The background holds no green, so strong green here would mean that the glyphs were still
    // white. Blue is not checked, since the background adds some to partly covered pixels.
    EXPECT_LT(brightest.g, 40);
}

TEST_P(SdlDrawing, AChangingLabelKeepsTheTextCacheBoundedAndStillDraws) {
    DrawList frame;
    frame.clearColor = kBackground;
    std::string score;
    for (int i = 0; i < 40; ++i) {
        // Gives forty different strings, from "0" to "48126", so every pass needs a text that was
        // not drawn before.
        score = std::to_string(i * 1234);
        frame.commands = {TextOf(score, {0, 0}, 80, engine::TextAlign::Center)};
        platform_->Present(frame);
        EXPECT_LE(platform_->CachedTextCount(), 4u);
    }
    score = "0";   // long evicted: drawn again from scratch
    frame.commands = {TextOf(score, {0, 0}, 80, engine::TextAlign::Center)};
    const Image shot = Shoot(frame);
    EXPECT_TRUE(AnyBright(shot, {-30, -30}, {30, 30}));
}

TEST_P(SdlDrawing, AWiderWindowGetsBarsAndTheViewStaysCentred) {
    platform_->SetWindowSize(900, 960);
    std::vector<engine::InputEvent> ignored;
    // The resize takes effect some time after the request, so events are polled for up to about
    // 200 * 5 ms = 1 s until the new width is reported.
    for (int i = 0; i < 200 && platform_->ScreenWidth() != 900; ++i) {
        platform_->PollEvents(ignored);
        SDL_Delay(5);
    }
    ASSERT_EQ(platform_->ScreenWidth(), 900);
    ASSERT_EQ(platform_->ScreenHeight(), 960);

    DrawList frame;
    frame.clearColor = kBackground;
    // The quad spans x -434 to -334, about pixels 145 to 215 in this window, while the view begins
    // near pixel 180. Pixel 190 must therefore be white and pixel 170 stay black.
    frame.commands.push_back(QuadOf({-384, 0}, {100, 2000}, {1, 1, 1, 1}));   // half of it over the left bar
    const Image shot = Shoot(frame);
    ASSERT_EQ(shot.Width(), 900);
    // These probes use raw pixels, because the bars lie outside the view.
    EXPECT_TRUE(Near(shot.At(20, 480), {0, 0, 0})) << "left bar";
    EXPECT_TRUE(Near(shot.At(880, 480), {0, 0, 0})) << "right bar";
    EXPECT_TRUE(Near(shot.At(450, 480), {0, 0, 64})) << "view centre";
    EXPECT_TRUE(Near(shot.At(190, 480), {255, 255, 255})) << "the quad inside the view";
    EXPECT_TRUE(Near(shot.At(170, 480), {0, 0, 0})) << "the quad does not spill onto the bar";
}

TEST_P(SdlDrawing, APictureWaitsUndecodedUntilItsFirstDrawAndShowsRightOnThatFrame) {
    EXPECT_EQ(platform_->GetTextureInfo(halves_).width, 64) << "the size comes from the header";
    EXPECT_EQ(platform_->GetTextureInfo(halves_).height, 32);
    // Must be asked before Shoot, since drawing the sprite is what decodes it.
    EXPECT_FALSE(platform_->TextureDecoded(halves_));

    DrawList frame;
    frame.clearColor = kBackground;
    frame.commands.push_back(SpriteOf(halves_, {0, 0}, {256, 128}));
    const Image shot = Shoot(frame);
    ASSERT_TRUE(shot.Loaded());
    EXPECT_TRUE(platform_->TextureDecoded(halves_));
    const Probe probes[] = {
        {"white half", {-64, 0}, {255, 255, 255}},
        {"grey half", {64, 0}, {128, 128, 128}},
        {"nothing beside it", {200, 0}, {0, 0, 64}},
    };
    ExpectColours(shot, probes);
}

TEST_P(SdlDrawing, WhatTheFirstFrameDidNotShowIsDecodedOneAFrameAfterItAndLaterLoadsAtOnce) {
    const auto flat = [&](const char* name, SDL_Color colour) {
        // A lambda that returns a value cannot use ASSERT, so a failed write is reported and the
        // test goes on.
        EXPECT_TRUE(sdl_test::WritePng(folder_ / name, 8, 8, [colour](int, int) { return colour; }));
        return folder_ / name;
    };
    const engine::TextureHandle green = platform_->LoadTexture(flat("green.png", {0, 255, 0, 255}));
    const engine::TextureHandle red = platform_->LoadTexture(flat("red.png", {255, 0, 0, 255}));
    DrawList frame;
    frame.clearColor = kBackground;
    const bool afterFrame[3][3] = {
        // halves, green, red: decoded after frames 1, 2 and 3, oldest first
        {false, false, false},
        {true, false, false},
        {true, true, false},
    };
    for (const auto& want : afterFrame) {
        // The frame has no commands, so any decoding seen here comes from the one-a-frame queue
        // and not from a draw.
        platform_->Present(frame);
        EXPECT_EQ(platform_->TextureDecoded(halves_), want[0]);
        EXPECT_EQ(platform_->TextureDecoded(green), want[1]);
        EXPECT_EQ(platform_->TextureDecoded(red), want[2]);
    }
    // Red is still waiting at this point, yet the new picture is decoded within LoadTexture: once
    // a frame has been presented, loads do not join the queue.
    const engine::TextureHandle later = platform_->LoadTexture(flat("blue.png", {0, 0, 255, 255}));
    EXPECT_TRUE(platform_->TextureDecoded(later));
    EXPECT_EQ(platform_->GetTextureInfo(later).width, 8);

    DrawCommand decodedAhead = SpriteOf(green, {-200, 0}, {100, 100});
    // SpriteOf asked for a 64x32 source, which does not fit these 8x8 pictures.
    decodedAhead.srcW = decodedAhead.srcH = 0;   // the whole picture
    DrawCommand loadedLater = SpriteOf(later, {200, 0}, {100, 100});
    loadedLater.srcW = loadedLater.srcH = 0;
    frame.commands = {decodedAhead, loadedLater};
    const Image shot = Shoot(frame);
    const Probe probes[] = {{"green, decoded ahead", {-200, 0}, {0, 255, 0}}, {"blue, loaded later", {200, 0}, {0, 0, 255}}};
    ExpectColours(shot, probes);
}

// What a file's first bytes let LoadTexture know before decoding it.
TEST_P(SdlDrawing, PicturesThatCannotBeReadAheadOrDecodedAreTakenAsTheyCan) {
    // Other formats are decoded at once; a PNG cut short keeps its header's size and draws
    // nothing, while the rest of the frame still shows.
    SDL_Surface* square = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(square, nullptr);
    SDL_FillRect(square, nullptr, SDL_MapRGBA(square->format, 255, 0, 0, 255));
    ASSERT_EQ(SDL_SaveBMP(square, (folder_ / "red.bmp").string().c_str()), 0);
    SDL_FreeSurface(square);
    {
        std::ifstream good(folder_ / "halves.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
        // Also guards the resize below, which would pad a shorter file with zeros instead of
        // cutting it.
        ASSERT_GT(bytes.size(), 40u);
        // A PNG's signature takes 8 bytes and its header chunk 25, so 40 bytes keep the size
        // readable and leave 7 bytes of what follows.
        bytes.resize(40);   // cut short a little past its header chunk
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(folder_ / "damaged.png", std::ios::binary) << bytes;
    }

    EXPECT_FALSE(platform_->LoadTexture(folder_ / "missing.png"));
    const engine::TextureHandle bmp = platform_->LoadTexture(folder_ / "red.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_TRUE(platform_->TextureDecoded(bmp));
    EXPECT_EQ(platform_->GetTextureInfo(bmp).width, 16);
    const engine::TextureHandle damaged = platform_->LoadTexture(folder_ / "damaged.png");
    // The handle is valid because the header could be read; the damage shows when the picture is
    // drawn and stays undecoded.
    ASSERT_TRUE(damaged);
    EXPECT_EQ(platform_->GetTextureInfo(damaged).width, 64);
    EXPECT_EQ(platform_->GetTextureInfo(damaged).height, 32);

    DrawList frame;
    frame.clearColor = kBackground;
    DrawCommand red = SpriteOf(bmp, {-200, 0}, {100, 100});
    red.srcW = red.srcH = 0;   // the whole picture
    frame.commands.push_back(red);
    frame.commands.push_back(SpriteOf(damaged, {200, 0}, {100, 100}));
    for (int shot = 0; shot < 2; ++shot) {   // the second time it is not tried again
        const Image image = Shoot(frame);
        const Probe probes[] = {{"the BMP", {-200, 0}, {255, 0, 0}}, {"no damaged PNG", {200, 0}, {0, 0, 64}}};
        ExpectColours(image, probes);
        EXPECT_FALSE(platform_->TextureDecoded(damaged));
    }
}

// The generated names become part of the test names, so a failure tells which renderer it came
// from.
INSTANTIATE_TEST_SUITE_P(Renderers, SdlDrawing, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Software" : "Accelerated"; });

// Does not use the fixture, so it has to start the display itself and can ask for a screenshot
// with no frame presented.
TEST(SdlScreenshot, BeforeAnyFrameThereIsNothingToSave) {
    const std::string failure = sdl_test::EnsureDisplay();
    ASSERT_TRUE(failure.empty()) << failure;
    auto platform = SdlPlatform::Create({});
    ASSERT_NE(platform, nullptr);
    sdl_test::ScratchFolder folder;
    EXPECT_FALSE(platform->SaveScreenshot(folder / "none.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.png"));
    EXPECT_FALSE(platform->LoadTexture(folder / "missing.png"));
}

}  // namespace

namespace {

// Only a lower bound: a busy machine may make frames slower, never faster than the cap.
TEST(SdlPacing, ACappedFrameRateSpacesFramesAtLeastAPeriodApart) {
    const std::string failure = sdl_test::EnsureDisplay();
    ASSERT_TRUE(failure.empty()) << failure;
    platform::sdl::SdlPlatformConfig config;
    config.softwareRenderer = true;
    auto platform = SdlPlatform::Create(config);
    ASSERT_NE(platform, nullptr);
    // A cap of 50 frames a second without vsync makes the period 1 / 50 = 0.02 s.
    platform->SetFramePacing(50, false);
    EXPECT_FALSE(platform->VsyncActive());
    DrawList frame;
    platform->Present(frame);   // the schedule starts here
    const double start = platform->Now();
    for (int i = 0; i < 10; ++i) platform->Present(frame);
    // Ten periods make 0.2 s; the 1 ms allowance lowers the bound to 0.199 s.
    EXPECT_GE(platform->Now() - start, 10 * 0.02 - 0.001);
}

}  // namespace
