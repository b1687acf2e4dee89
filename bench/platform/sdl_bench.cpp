// Time per frame of a play-like scene at 540 x 960: a hundred moving arrows (a third of them
// with masked tails), four targets, a health bar and changing score and combo labels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/platform/FrameStats.h"
#include "bench/platform/WindowBench.h"
#include "platform/sdl/SdlPlatform.h"
#include "sdl_support.h"

namespace {

using engine::Color;
using engine::DrawCommand;
using engine::Vec2;

constexpr float kViewHeight = 1366;
// With y 0 at the middle of the view, the lower edge is at -683, so the hit line, 160 units above
// it, works out at 160 - 683 = -523.
constexpr float kHitLine = 160 - kViewHeight / 2;
constexpr float kLaneX[4] = {-240, -80, 80, 240};
constexpr Color kLaneColor[4] = {{0.8f, 0.3f, 0.9f, 1}, {0.2f, 0.8f, 1, 1}, {0.3f, 1, 0.4f, 1}, {1, 0.3f, 0.3f, 1}};

// Builds a command that takes the whole 128 x 128 picture, the size PlayScene writes, and
// stretches it to `size`. The turn and the place go into one transform: 90 degrees gives about {0,
// -1, 1, 0, at.x, at.y}.
DrawCommand Sprite(engine::TextureHandle texture, Vec2 at, Vec2 size, float degrees, Color tint) {
    DrawCommand c;
    c.texture = texture;
    c.srcW = c.srcH = 128;
    c.size = size;
    const float r = degrees * 3.14159265f / 180;
    c.transform = {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), at.x, at.y};
    c.color = tint;
    return c;
}

void PlayScene(benchmark::State& state) {
    auto platform = bench::OpenWindow(state);
    // OpenWindow has already marked the benchmark as skipped, so leaving before the loop is
    // enough.
    if (!platform) return;
    // Unlike PacedFrames, no frame rate is asked for: the figure wanted here is the cost of
    // drawing, not the wait for the next frame.
    platform->SetFramePacing(0, false);
    sdl_test::ScratchFolder folder;
    // A round arrow head: white inside a soft-edged disc, so tints and blending both work.
    sdl_test::WritePng(folder / "arrow.png", 128, 128, [](int x, int y) {
        const float d = std::hypot(x - 63.5f, y - 63.5f);
        // Solid up to 56 pixels from the centre, then falling in a straight line to nothing at 64:
        // at 60 the alpha is 255 * 4 / 8, cut to 127. The test against 64 also keeps a negative
        // number out of the cast.
        const Uint8 alpha = d < 56 ? 255 : (d < 64 ? static_cast<Uint8>(255 * (64 - d) / 8) : 0);
        return SDL_Color{255, 255, 255, alpha};
    });
    const engine::TextureHandle arrow = platform->LoadTexture(folder / "arrow.png");

    engine::DrawList frame;
    frame.viewHeight = kViewHeight;
    frame.clearColor = {0.08f, 0.05f, 0.15f, 1};
    std::string score, combo;
    std::int64_t tick = 0;
    for (auto _ : state) {
        // The list is reused from frame to frame; without this, each frame would draw all the
        // earlier ones' commands again.
        frame.commands.clear();
        DrawCommand stage;
        stage.kind = DrawCommand::Kind::Quad;
        stage.size = {700, kViewHeight};
        stage.color = {0, 0, 0, 0.4f};
        frame.commands.push_back(stage);
        for (int lane = 0; lane < 4; ++lane)
            frame.commands.push_back(Sprite(arrow, {kLaneX[lane], kHitLine}, {130, 130}, 90.0f * lane, {0.6f, 0.6f, 0.6f, 1}));
        for (int i = 0; i < 100; ++i) {
            const int lane = i % 4;
            const float y = std::fmod(kViewHeight / 2 - (i * 37.0f + tick * 6.0f), kViewHeight) - kViewHeight / 2 + 200;
            // Since 3 and 4 share no factor, the 34 tails fall in every lane: i = 0, 3, 6, 9 go to
            // lanes 0, 3, 2, 1.
            if (i % 3 == 0) {   // a long arrow's tail, masked above the hit line
                DrawCommand tail;
                tail.kind = DrawCommand::Kind::Quad;
                tail.size = {30, 300};
                tail.pivot = {0, -0.5f};
                tail.transform.tx = kLaneX[lane];
                tail.transform.ty = y;
                tail.color = kLaneColor[lane] * Color{1, 1, 1, 0.7f};
                tail.clipped = true;
                // The clip is a centre and a size. Its height is 1366 - 2 * 160 + 400 = 1446, so
                // around y 200 it reaches down to 200 - 723 = -523, the hit line exactly. The 400
                // is twice that 200: change one and the other must follow.
                tail.clip = {{kLaneX[lane], 200}, {130, kViewHeight - 2 * (kHitLine + kViewHeight / 2) + 400}};
                frame.commands.push_back(tail);
            }
            frame.commands.push_back(Sprite(arrow, {kLaneX[lane], y}, {120, 120}, 90.0f * lane, kLaneColor[lane]));
        }
        DrawCommand health;
        health.kind = DrawCommand::Kind::Quad;
        // Swings between 60 and 540 units wide, once in about 628 frames; the pivot holds the left
        // end at -300 meanwhile.
        health.size = {600.0f * (0.5f + 0.4f * std::sin(tick * 0.01f)), 24};
        health.pivot = {-0.5f, 0};
        health.transform = {1, 0, 0, 1, -300, 600};
        health.color = {0.2f, 1, 0.3f, 1};
        frame.commands.push_back(health);
        // The score's text is new in every frame, while the combo's comes round again after 200.
        score = "Score " + std::to_string(tick * 350);
        combo = std::to_string(tick % 200) + " combo";
        DrawCommand text;
        text.kind = DrawCommand::Kind::Text;
        text.text = score;
        text.fontSize = 44;
        text.transform = {1, 0, 0, 1, 0, 540};
        frame.commands.push_back(text);
        text.text = combo;
        text.fontSize = 36;
        text.transform.ty = 480;
        frame.commands.push_back(text);

        platform->Present(frame);
        ++tick;
    }
    state.SetItemsProcessed(state.iterations());   // frames
    state.SetLabel(platform->RendererName() + ", " + std::to_string(platform->ScreenWidth()) + "x" +
                   std::to_string(platform->ScreenHeight()));
}
BENCHMARK(PlayScene)->Arg(1)->Arg(0)->ArgName("software")->Unit(benchmark::kMillisecond)->UseRealTime();

// Pacing alone: empty frames at 60 a second, so the processor time per frame is what waiting
// for the next frame costs, and the spread of the frame times is the pacing's own.
void PacedFrames(benchmark::State& state) {
    auto platform = bench::OpenWindow(state);
    if (!platform) return;
    platform->SetFramePacing(60, false);
    engine::DrawList frame;
    platform->Present(frame);   // the schedule starts here
    // Made after the first Present, so that opening the window counts neither as a frame interval
    // nor as processor time. Room for every interval is reserved now, to keep the list from
    // growing during the run.
    bench::FrameStats stats(platform->Now(), static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        platform->Present(frame);
        stats.FrameEnded(platform->Now());
    }
    stats.Report(state);
    state.SetLabel(platform->RendererName() + (platform->VsyncActive() ? ", vsync" : ", clock pacing"));
}
// The count is fixed at 300, about five seconds at 60 a second.
BENCHMARK(PacedFrames)->Arg(1)->Arg(0)->ArgName("software")->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunUnderXvfb(argc, argv, "sdl_bench"); }
